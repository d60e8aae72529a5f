#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/account.h"
#include "app/database/models/company.h"
#include "app/database/session.h"
#include "app/services/accounting_service.h"
#include "app/services/document_calculator.h"
#include "app/services/inventory_service.h"

namespace orv {

// A document line resolved against its product and computed.
struct BuiltLine {
    Product product;
    QString description;
    ComputedLine line;
};

// Copies a computed line onto an invoice or bill item (their tax columns are alike).
template <class Item>
void fill_item(Item& item, const BuiltLine& b) {
    item.product_id = b.product.id;
    item.description = b.description;
    item.hsn_code = b.product.hsn_code;
    item.quantity = b.line.quantity;
    item.unit_price = b.line.unit_price;
    item.discount_percent = b.line.discount_percent;
    item.discount_amount = b.line.discount_amount;
    item.taxable_amount = b.line.taxable;
    item.tax_rate_percent = b.line.tax.tax_rate_percent;
    item.cgst_percent = b.line.tax.cgst_percent;
    item.cgst_amount = b.line.tax.cgst_amount;
    item.sgst_percent = b.line.tax.sgst_percent;
    item.sgst_amount = b.line.tax.sgst_amount;
    item.igst_percent = b.line.tax.igst_percent;
    item.igst_amount = b.line.tax.igst_amount;
    item.cess_percent = b.line.tax.cess_percent;
    item.cess_amount = b.line.tax.cess_amount;
    item.tax_amount = b.line.tax.total_tax;
    item.total_amount = b.line.total;
}

// Copies the document totals onto an invoice or bill header.
template <class Doc>
void fill_totals(Doc& doc, const DocumentTotals& t) {
    doc.subtotal = t.subtotal;
    doc.discount_amount = t.discount_amount;
    doc.taxable_amount = t.taxable_amount;
    doc.cgst_amount = t.cgst_amount;
    doc.sgst_amount = t.sgst_amount;
    doc.igst_amount = t.igst_amount;
    doc.cess_amount = t.cess_amount;
    doc.total_tax = t.total_tax;
    doc.round_off = t.round_off;
    doc.total_amount = t.total_amount;
    doc.paid_amount = Decimal::parse("0.0000");
    doc.balance_due = t.total_amount;
}

// The tax and round-off accounts a document's voucher needs: on the output
// side for sales (credited), the input side for purchases (debited).
struct TaxAccounts {
    bool output = true;
    std::optional<Account> cgst, sgst, igst, cess, round;
};

// What sales, purchases and payments share: the checks of the year and date,
// the standard accounts by code, and the cancellation of a posted document.
class DocumentSupport {
public:
    explicit DocumentSupport(Session& session)
        : session_(session), accounting_(session), inventory_(session) {}

    // The company's year, refusing a foreign one, a date outside it or a closed year.
    FinancialYear require_year(std::int64_t company_id, std::int64_t financial_year_id,
                               const Date& date);
    // The company's year that holds the date, refusing a closed one: what a
    // posting dated that day (a cancellation's reversal) goes into.
    FinancialYear year_containing(std::int64_t company_id, const Date& date);

    // A standard account by code; a clear error when the chart lacks it.
    Account standard_account(std::int64_t company_id, const QString& code);
    // "Output Cess" / "Input Cess" under "Duties & Taxes", created on first use.
    Account cess_account(std::int64_t company_id, bool output);

    // The standard GST and round-off accounts the totals need (only reads: done
    // before the unit takes the write lock). The cess account, which may have
    // to be created, is added by add_cess_account inside the unit.
    TaxAccounts tax_accounts(std::int64_t company_id, const DocumentTotals& t, bool output);
    void add_cess_account(TaxAccounts& accounts, std::int64_t company_id, const DocumentTotals& t);
    // The CGST, SGST, IGST and cess lines of a voucher ("Output CGST on INV-…").
    static void append_tax_lines(std::vector<JournalLineInput>& lines, const TaxAccounts& accounts,
                                 const DocumentTotals& t, const QString& number);
    // The round-off line, when there is one: a positive round-off on the tax side.
    static void append_round_off(std::vector<JournalLineInput>& lines, const TaxAccounts& accounts,
                                 const DocumentTotals& t, const QString& number);

    // Posts the mirror image of a voucher (every debit a credit and back) under
    // `voucher_type`, numbered from that type's series in the year of `date`.
    JournalEntry post_reversal(std::int64_t company_id, std::int64_t entry_id, const Date& date,
                               const QString& voucher_type, const QString& reference,
                               const QString& narration);

    // Records the opposite of every stock movement of a document.
    void reverse_stock(std::int64_t company_id, const QString& voucher_type,
                       std::int64_t voucher_id, std::int64_t financial_year_id, const Date& date,
                       const QString& transaction_type, const QString& new_voucher_type,
                       const QString& reference, const QString& narration,
                       std::optional<std::int64_t> user_id);

    // Resolves every line's product (the company's, not deleted) and tax rate and
    // computes it; `default_price` gives the price of a line that names none.
    std::vector<BuiltLine> build_lines(std::int64_t company_id, const std::vector<LineInput>& items,
                                       bool is_interstate,
                                       Decimal (*default_price)(const Product&));

    // The user's name for the audit trail; none when no user is given.
    std::optional<QString> user_name(std::optional<std::int64_t> user_id);

    AccountingService& accounting() { return accounting_; }
    InventoryService& inventory() { return inventory_; }

private:
    Session& session_;
    AccountingService accounting_;
    InventoryService inventory_;
};

}  // namespace orv
