#include "app/database/queries/notification_queries.h"

#include "app/database/column_types.h"

namespace orv {

std::vector<OverdueInvoice> overdue_sales_invoices(Session& session, std::int64_t company_id,
                                                   const Date& today) {
    std::vector<OverdueInvoice> out;
    session.for_each(
        "SELECT i.id, i.invoice_number, c.name, i.due_date, i.balance_due FROM sales_invoices i "
        "LEFT JOIN customers c ON c.id = i.customer_id WHERE i.company_id = ? AND i.is_deleted = 0 "
        "AND i.balance_due > 0 AND i.due_date < ? ORDER BY i.id",
        {company_id, today.to_qstring()}, [&out](const DbRow& r) {
            out.push_back({r.int_at(0), r.text_at(1), r.text_at(2), Date::parse_iso(r.text_at(3)),
                           decimal_from_db(r[4], 4)});
            return true;
        });
    return out;
}

}  // namespace orv
