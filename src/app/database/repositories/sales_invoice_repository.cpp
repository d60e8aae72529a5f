#include "app/database/repositories/sales_invoice_repository.h"

namespace orv {

std::optional<SalesInvoice> SalesInvoiceRepository::get_by_invoice_number(
    std::int64_t company_id, const QString& invoice_number) const {
    return find_first(
        "WHERE company_id = ? AND is_deleted = 0 AND invoice_number = ? ORDER BY id LIMIT 1",
        {company_id, invoice_number});
}

std::vector<SalesInvoice> SalesInvoiceRepository::get_by_date_range(std::int64_t company_id,
                                                                    const Date& start_date,
                                                                    const Date& end_date) const {
    return find_where(
        "WHERE company_id = ? AND is_deleted = 0 AND invoice_date >= ? AND invoice_date <= ? "
        "ORDER BY invoice_date DESC, id DESC",
        {company_id, start_date.to_qstring(), end_date.to_qstring()});
}

std::vector<SalesInvoice> SalesInvoiceRepository::get_outstanding_by_customer(
    std::int64_t company_id, std::int64_t customer_id) const {
    return find_where(std::string("WHERE company_id = ? AND customer_id = ? AND ") +
                          OPEN_DOCUMENT_CONDITION + " ORDER BY invoice_date ASC, id ASC",
                      {company_id, customer_id});
}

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
