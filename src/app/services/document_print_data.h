#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

class Session;
struct Company;
struct SalesInvoice;
struct Quotation;

// Everything a printed invoice or quotation shows, read before any painting
// starts. Texts are as stored: the renderer trims them and puts its
// placeholders in for the empty ones.

struct PrintedCompany {
    QString name;
    std::optional<QString> trade_name;
    std::optional<QString> address_line1;
    std::optional<QString> address_line2;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> postal_code;
    std::optional<QString> tax_identifier;  // the GSTIN
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> authorized_signatory;
    QString currency_symbol = QStringLiteral("₹");
    // Pictures; one that cannot be read is left out of the page.
    std::optional<QString> logo_path;
    std::optional<QString> stamp_path;
    std::optional<QString> signature_path;
};

// What a printed document shows of its company.
PrintedCompany printed_company(const Company& company);

// The customer; every field is empty when the customer can no longer be found.
struct PrintedBuyer {
    std::optional<QString> name;
    std::optional<QString> billing_address;
    std::optional<QString> shipping_address;
    std::optional<QString> tax_number;
    std::optional<QString> state;
    std::optional<QString> phone;
};

struct PrintedLine {
    std::optional<QString> product_name;  // empty: the product is gone
    std::optional<QString> description;
    std::optional<QString> hsn_code;     // the line's own, else the product's
    std::optional<QString> unit_symbol;  // empty: no unit to name
    Decimal quantity;
    Decimal unit_price;
    Decimal discount_percent;
    Decimal taxable_amount;
    Decimal total_amount;
    // The GST rate charged (cess apart) and its parts. A quotation's lines
    // carry the rate only.
    Decimal tax_rate_percent;
    Decimal cgst_percent;
    Decimal cgst_amount;
    Decimal sgst_percent;
    Decimal sgst_amount;
    Decimal igst_percent;
    Decimal igst_amount;
    Decimal cess_percent;
    Decimal cess_amount;
};

// One row of an invoice's tax summary: the lines of one HSN/SAC code taxed at
// the same rates, added up.
struct PrintedTaxRow {
    QString hsn_code;  // "-" for lines without one
    Decimal taxable_amount;
    Decimal cgst_percent;
    Decimal cgst_amount;
    Decimal sgst_percent;
    Decimal sgst_amount;
    Decimal igst_percent;
    Decimal igst_amount;
    Decimal cess_percent;
    Decimal cess_amount;
    Decimal total_tax() const { return cgst_amount + sgst_amount + igst_amount + cess_amount; }
};

// The tax summary's rows, ordered by HSN/SAC code and then by rate.
std::vector<PrintedTaxRow> tax_summary_rows(const std::vector<PrintedLine>& lines);

// The document's figures. A quotation fills only the taxable value (the sum of
// its lines'), the total tax, the round-off and the total.
struct PrintedTotals {
    Decimal taxable_amount;
    Decimal cgst_amount;
    Decimal sgst_amount;
    Decimal igst_amount;
    Decimal cess_amount;
    Decimal total_tax;
    Decimal round_off;
    Decimal total_amount;
};

struct PrintedBank {
    QString bank_name;
    QString account_number;
    std::optional<QString> branch;
    std::optional<QString> ifsc_swift_code;
};

enum class PrintedDocumentKind { TAX_INVOICE, QUOTATION };

struct DocumentPrintData {
    PrintedDocumentKind kind = PrintedDocumentKind::TAX_INVOICE;
    PrintedCompany company;
    PrintedBuyer buyer;
    QString number;
    Date date;
    // A tax invoice's own.
    Date due_date;
    std::optional<QString> reference_number;  // the customer's order
    std::optional<QString> quotation_number;  // the quotation it was raised from
    bool is_interstate = false;
    std::optional<QString> place_of_supply;  // the stored state code
    std::optional<PrintedBank> bank;         // empty: dashes in the bank block
    // A quotation's own.
    std::optional<Date> valid_until;
    QString status;
    std::optional<QString> terms_conditions;

    std::vector<PrintedLine> lines;
    PrintedTotals totals;
};

// Reads what the invoice prints: its customer, items with their products and
// units, and the company's default bank account, else its first active one.
// Nothing is changed.
DocumentPrintData load_invoice_print_data(Session& session, const SalesInvoice& invoice,
                                          const Company& company);
// Reads what the quotation prints: its customer and items with their products
// and units. Nothing is changed.
DocumentPrintData load_quotation_print_data(Session& session, const Quotation& quotation,
                                            const Company& company);

}  // namespace orv
