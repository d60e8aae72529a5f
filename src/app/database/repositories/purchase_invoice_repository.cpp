#include "app/database/repositories/purchase_invoice_repository.h"

namespace orv {

std::vector<PurchaseInvoiceItem> PurchaseInvoiceRepository::get_items(
    std::int64_t invoice_id) const {
    return select_records<PurchaseInvoiceItem>(session_, "WHERE invoice_id = ? ORDER BY id",
                                               {invoice_id});
}

void PurchaseInvoiceRepository::set_journal_entry(std::int64_t bill_id,
                                                  std::int64_t journal_entry_id) {
    session_.execute("UPDATE purchase_invoices SET journal_entry_id = ? WHERE id = ?",
                     {journal_entry_id, bill_id});
}

void PurchaseInvoiceRepository::mark_cancelled(std::int64_t bill_id, const DateTime& now) {
    session_.execute(
        "UPDATE purchase_invoices SET status = 'Cancelled', is_deleted = 1, updated_at = ? WHERE "
        "id = ?",
        {now.to_qstring(), bill_id});
}

std::optional<PurchaseInvoice> PurchaseInvoiceRepository::find_by_vendor_invoice(
    std::int64_t company_id, std::int64_t supplier_id, std::int64_t financial_year_id,
    const QString& vendor_invoice_number) const {
    // Read through the supplier's index (the "+" keeps the planner off the
    // company's and the flag's): only that supplier's bills are looked at.
    return find_first(
        "WHERE +company_id = ? AND supplier_id = ? AND +financial_year_id = ? AND "
        "+is_deleted = 0 AND UPPER(TRIM(vendor_invoice_number)) = UPPER(?) "
        "ORDER BY bill_date, id LIMIT 1",
        {company_id, supplier_id, financial_year_id, vendor_invoice_number.trimmed()});
}

}  // namespace orv
