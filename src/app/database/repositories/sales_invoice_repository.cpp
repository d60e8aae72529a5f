#include "app/database/repositories/sales_invoice_repository.h"

namespace orv {

std::vector<SalesInvoiceItem> SalesInvoiceRepository::get_items(std::int64_t invoice_id) const {
    return select_records<SalesInvoiceItem>(session_, "WHERE invoice_id = ? ORDER BY id",
                                            {invoice_id});
}

void SalesInvoiceRepository::set_journal_entry(std::int64_t invoice_id,
                                               std::int64_t journal_entry_id) {
    session_.execute("UPDATE sales_invoices SET journal_entry_id = ? WHERE id = ?",
                     {journal_entry_id, invoice_id});
}

void SalesInvoiceRepository::mark_cancelled(std::int64_t invoice_id, const DateTime& now) {
    session_.execute(
        "UPDATE sales_invoices SET status = 'Cancelled', is_deleted = 1, updated_at = ? WHERE id = "
        "?",
        {now.to_qstring(), invoice_id});
}

}  // namespace orv
