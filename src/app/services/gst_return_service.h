#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/database/session.h"
#include "app/services/gst_set_off.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

// A return's tax period: a calendar month, or a quarter of the financial year
// (Q1 is April to June, Q4 January to March of the next calendar year).
struct ReturnPeriod {
    enum class Kind { MONTH, QUARTER };
    Kind kind = Kind::MONTH;
    int year = 0;    // the month's year; for a quarter, the year its financial year starts
    int number = 0;  // month 1-12, or quarter 1-4
    Date from;
    Date to;

    static ReturnPeriod month(int year, int month);
    static ReturnPeriod quarter(int financial_year_start, int quarter);
    // "2026-11" (a month) or "2026-Q3" (a quarter, "q3" too); none for anything else.
    static std::optional<ReturnPeriod> parse(const QString& text);
    // The quarter of the financial year that holds `day`.
    static ReturnPeriod quarter_of(const Date& day);

    QString code() const;   // "2026-11", "2026-Q3"
    QString label() const;  // "November 2026", "Q3 2026-27 (Oct-Dec 2026)"
    // The return's period as the portal writes it: MMYYYY of its last month.
    QString filing_period() const;
};

// Taxable value and tax, rounded to the paisa after summing the stored lines.
struct ReturnAmounts {
    Decimal taxable_value;
    Decimal igst;
    Decimal cgst;
    Decimal sgst;
    Decimal cess;

    ReturnAmounts& operator+=(const ReturnAmounts& other);
    ReturnAmounts rounded() const;
    Decimal tax() const { return igst + cgst + sgst + cess; }
};

struct ReturnRateLine {
    Decimal rate;  // the GST rate in percent, cess apart
    ReturnAmounts amounts;
};

// An invoice as B2B and B2CL list it: its lines summed by rate.
struct ReturnInvoice {
    QString number;
    Date date;
    Decimal value;  // the invoice total, tax included
    QString place_of_supply;
    QString customer_name;
    std::vector<ReturnRateLine> items;  // by rate
};

struct B2bRecipient {
    QString gstin;
    QString name;
    std::vector<ReturnInvoice> invoices;  // by date, then number
};

struct B2clState {
    QString place_of_supply;
    std::vector<ReturnInvoice> invoices;
};

struct B2csRow {
    QString supply_type;  // "INTRA" or "INTER"
    QString place_of_supply;
    Decimal rate;
    ReturnAmounts amounts;
};

struct HsnRow {
    QString hsn;  // HSN or SAC code
    QString description;
    QString uqc;       // GST unit quantity code; "NA" for services
    Decimal quantity;  // 0 for services
    Decimal rate;
    ReturnAmounts amounts;
    Decimal total_value() const { return amounts.taxable_value + amounts.tax(); }
};

// One numbering series of the invoices dated in the period.
struct DocumentSeries {
    QString from;
    QString to;
    std::int64_t total = 0;
    std::int64_t cancelled = 0;
    std::int64_t net() const { return total - cancelled; }
};

struct Gstr1Return {
    ReturnPeriod period;
    QString gstin;
    QString company_name;
    QString company_state_code;
    std::vector<B2bRecipient> b2b;
    std::vector<B2clState> b2cl;
    std::vector<B2csRow> b2cs;
    // From May 2025 the HSN summary is split into supplies to registered and
    // to unregistered buyers; before, all of it is in `hsn_b2b`.
    bool hsn_split = false;
    std::vector<HsnRow> hsn_b2b;
    std::vector<HsnRow> hsn_b2c;
    std::vector<DocumentSeries> documents;
    QStringList warnings;
};

// The B2CL limit in force on an invoice date: an inter-state invoice to an
// unregistered buyer is listed on its own only above it.
Decimal b2cl_limit(const Date& invoice_date);

// The GST unit quantity code a unit is reported under, from its symbol or name
// ("Pieces"/"PCS" → "PCS", "Kilograms"/"KG" → "KGS"); none for an unknown unit.
std::optional<QString> uqc_for_unit(const QString& symbol, const QString& name);

// Whether a document dated in a period counts in that period's return: unless
// it was cancelled by the period's end. A return already filed cannot change,
// so a later cancellation leaves the document in it.
bool counts_in_return(bool cancelled, const std::optional<Date>& cancelled_on,
                      const ReturnPeriod& period);

// The tax per head of a GSTR-1, summed from its rounded figures.
HeadAmounts gstr1_tax(const Gstr1Return& ret);

// Inter-state supplies to unregistered persons in one place of supply.
struct Gstr3bPlaceRow {
    QString place_of_supply;
    Decimal taxable_value;
    Decimal igst;
};

// The summary return (GSTR-3B) of a period: the outward supplies as GSTR-1
// reports them, the input credit of the purchase bills, and the tax to pay
// after setting that credit off.
struct Gstr3bReturn {
    ReturnPeriod period;
    QString gstin;
    QString company_name;
    ReturnAmounts outward_taxable;  // 3.1(a): outward taxable supplies
    ReturnAmounts nil_exempt;       // 3.1(c): nil-rated and exempt (taxable value only)
    // 3.2: the part of 3.1(a) supplied inter-state to unregistered persons.
    std::vector<Gstr3bPlaceRow> unregistered_interstate;
    ReturnAmounts itc_other;  // 4(A)(5): all other ITC, from the purchase bills
    HeadAmounts net_itc;      // 4(C): 4(A) less 4(B)
    std::int64_t bills = 0;   // the purchase bills that give the credit
    TaxSetOff set_off;        // 6.1: the tax paid through credit and in cash
    QStringList warnings;
};

// What the summary return leaves to the owner, one line each.
QStringList gstr3b_not_covered();

// Which ledger a tie-out item belongs to.
enum class TieOutSide { OUTPUT, INPUT };

// One document's or voucher's share of the difference between a return and
// the tax accounts, on one head: what the books hold beyond the return.
struct TieOutItem {
    TieOutSide side = TieOutSide::OUTPUT;
    QString document;  // the invoice or bill, or the voucher when it is no document's
    Date date;         // the document's date (the voucher's when it is none)
    QString voucher;   // the voucher that carries the amount; empty when none does
    TaxHead head = TaxHead::IGST;
    Decimal amount;
    QString reason;
};

// The returns of a period against the tax accounts: GSTR-1's tax against the
// output accounts' net credit, GSTR-3B's input credit against the input
// accounts' net debit, over the vouchers dated in the period.
struct GstTieOut {
    ReturnPeriod period;
    HeadAmounts output_return;
    HeadAmounts output_ledger;
    HeadAmounts input_return;
    HeadAmounts input_ledger;
    // Explained differences: documents of other periods cancelled in this one,
    // and the rounding of the return's figures to the paisa.
    std::vector<TieOutItem> reconciling;
    // Differences the returns cannot explain, with the vouchers that cause them.
    std::vector<TieOutItem> errors;

    bool agrees() const { return errors.empty(); }
};

// A tie-out amount as money; a fraction of a paisa (rounding) is shown whole.
QString tie_out_amount(const Decimal& amount);

class GstReturnService {
public:
    explicit GstReturnService(Session& session) : session_(session) {}

    // The outward supplies of a period (GSTR-1): what the portal's offline tool
    // takes, from the invoices dated in the period. Reads only.
    Gstr1Return gstr1(std::int64_t company_id, const ReturnPeriod& period);
    // The summary return of a period (GSTR-3B). Reads only.
    Gstr3bReturn gstr3b(std::int64_t company_id, const ReturnPeriod& period);
    // Both returns of a period against the ledger's tax accounts. Reads only.
    GstTieOut tie_out(std::int64_t company_id, const ReturnPeriod& period);
    // The same from the period's GSTR-1 already read (it is their outward side).
    Gstr3bReturn gstr3b(std::int64_t company_id, const Gstr1Return& outward);
    GstTieOut tie_out(std::int64_t company_id, const Gstr1Return& outward);

private:
    Session& session_;
};

}  // namespace orv
