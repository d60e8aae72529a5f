#include "app/database/repositories/purchase_invoice_repository.h"

namespace orv {

std::optional<PurchaseInvoice> PurchaseInvoiceRepository::get_by_bill_number(
    std::int64_t company_id, const QString& bill_number) const {
    return find_first(
        "WHERE company_id = ? AND is_deleted = 0 AND bill_number = ? ORDER BY id LIMIT 1",
        {company_id, bill_number});
}

std::vector<PurchaseInvoice> PurchaseInvoiceRepository::get_by_date_range(
    std::int64_t company_id, const Date& start_date, const Date& end_date) const {
    return find_where(
        "WHERE company_id = ? AND is_deleted = 0 AND bill_date >= ? AND bill_date <= ? "
        "ORDER BY bill_date DESC, id DESC",
        {company_id, start_date.to_qstring(), end_date.to_qstring()});
}

std::vector<PurchaseInvoice> PurchaseInvoiceRepository::get_outstanding_by_supplier(
    std::int64_t company_id, std::int64_t supplier_id) const {
    return find_where(std::string("WHERE company_id = ? AND supplier_id = ? AND ") +
                          OPEN_BILL_CONDITION + " ORDER BY bill_date ASC, id ASC",
                      {company_id, supplier_id});
}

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

}  // namespace orv
