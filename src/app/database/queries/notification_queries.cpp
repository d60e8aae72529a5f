#include "app/database/queries/notification_queries.h"

#include <algorithm>
#include <string>

#include "app/database/column_types.h"

namespace orv {

namespace {

// An overdue invoice: the condition of the partial index ix_sales_invoices_unpaid_due
// and a due date before the bound one.
constexpr const char* OVERDUE =
    "i.company_id = ? AND i.is_deleted = 0 AND i.balance_due > 0 AND i.due_date < ?";

void read_overdue(Session& session, const std::string& sql, const DbParams& params,
                  std::vector<OverdueInvoice>& out) {
    session.for_each(sql, params, [&out](const DbRow& r) {
        out.push_back({r.int_at(0), r.text_at(1), r.text_at(2), Date::parse_iso(r.text_at(3)),
                       decimal_from_db(r[4], 4)});
        return true;
    });
}

constexpr const char* OVERDUE_BY_ID =
    "+i.company_id = ? AND +i.is_deleted = 0 AND +i.balance_due > 0 AND +i.due_date < ?";

const std::string OVERDUE_COLUMNS =
    "SELECT i.id, i.invoice_number, c.name, i.due_date, i.balance_due FROM sales_invoices i "
    "LEFT JOIN customers c ON c.id = i.customer_id WHERE ";

}  // namespace

std::vector<OverdueInvoice> overdue_sales_invoices(Session& session, std::int64_t company_id,
                                                   const Date& today) {
    std::vector<OverdueInvoice> out;
    read_overdue(session, OVERDUE_COLUMNS + OVERDUE + " ORDER BY i.id",
                 {company_id, today.to_qstring()}, out);
    return out;
}

std::vector<std::int64_t> overdue_sales_invoice_ids(Session& session, std::int64_t company_id,
                                                    const Date& today) {
    std::vector<std::int64_t> out;
    session.for_each(std::string("SELECT i.id FROM sales_invoices i WHERE ") + OVERDUE,
                     {company_id, today.to_qstring()}, [&out](const DbRow& r) {
                         out.push_back(r.int_at(0));
                         return true;
                     });
    return out;
}

std::vector<OverdueInvoice> overdue_sales_invoices(Session& session, std::int64_t company_id,
                                                   const Date& today,
                                                   const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    std::vector<OverdueInvoice> out;
    // In slices, under SQLite's limit on bound values.
    constexpr std::size_t SLICE = 500;
    for (std::size_t from = 0; from < sorted.size(); from += SLICE) {
        const std::size_t to = std::min(sorted.size(), from + SLICE);
        DbParams params{company_id, today.to_qstring()};
        std::string marks;
        for (std::size_t k = from; k < to; ++k) {
            marks += k == from ? "?" : ", ?";
            params.push_back(sorted[k]);
        }
        // The ids lead: each invoice is one seek (the unary + keeps the planner
        // from scanning the whole overdue range of the index for every slice).
        read_overdue(session,
                     OVERDUE_COLUMNS + OVERDUE_BY_ID + " AND i.id IN (" + marks + ") ORDER BY i.id",
                     params, out);
    }
    return out;
}

}  // namespace orv
