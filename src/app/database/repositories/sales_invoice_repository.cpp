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

std::vector<InvoiceWithoutPlaceOfSupply> SalesInvoiceRepository::without_place_of_supply() const {
    std::vector<InvoiceWithoutPlaceOfSupply> out;
    session_.for_each(
        "SELECT id, company_id, customer_id, is_interstate FROM sales_invoices "
        "WHERE place_of_supply IS NULL OR trim(place_of_supply) = '' ORDER BY id",
        {}, [&out](const DbRow& row) {
            out.push_back({.id = row.int_at(0),
                           .company_id = row.int_at(1),
                           .customer_id = row.int_at(2),
                           .is_interstate = row.int_at(3) != 0});
            return true;
        });
    return out;
}

void SalesInvoiceRepository::set_place_of_supply(std::int64_t invoice_id, const QString& code) {
    session_.execute("UPDATE sales_invoices SET place_of_supply = ? WHERE id = ?",
                     {code, invoice_id});
}

}  // namespace orv
