/*
 * Computes the dashboard's figures for one company, mostly by building SQL text and reading back
 * one scalar. Money is summed exactly by exact_sum_sql as integer ten-thousandths and turned back
 * into a Decimal by decimal_from_e4, so no double rounding enters a total. The base queries end in
 * a WHERE on company_id and is_deleted = 0, and each caller appends " AND ..." conditions, binding
 * their values after the company id. Only the recent-invoices list reads rows, one per invoice,
 * through the session's callback.
 */
#include "app/database/queries/dashboard_queries.h"

#include <string>

#include "app/database/column_types.h"
#include "app/database/exact_sum.h"
#include "app/database/models/purchase.h"
#include "app/database/models/sales.h"

namespace orv {
namespace {

Decimal sum_of(Session& session, const std::string& sql, const DbParams& params) {
    // The scalar is the exact sum in ten-thousandths, not a Decimal.
    return decimal_from_e4(session.scalar(sql, params));
}

std::int64_t count_of(Session& session, const std::string& sql, const DbParams& params) {
    // A scalar that is not an integer (for example NULL) counts as zero through value_or(0).
    return value_as_int(session.scalar(sql, params)).value_or(0);
}

std::string sales_sum() {
    // Leaves the company id as the only placeholder, so appended conditions must add their
    // parameters in order after it.
    return "SELECT " + exact_sum_sql("total_amount") +
           " FROM sales_invoices WHERE company_id = ? AND is_deleted = 0";
}

std::string purchase_sum() {
    return "SELECT " + exact_sum_sql("total_amount") +
           " FROM purchase_invoices WHERE company_id = ? AND is_deleted = 0";
}

std::string pay_sum() {
    return "SELECT " + exact_sum_sql("amount") +
           " FROM payments WHERE company_id = ? AND is_deleted = 0";
}

// Summed per party first, so the database reads the open documents' own index.
std::string open_balance_sum(const char* table, const char* party_column,
                             const char* open_condition) {
    // The inner query gives one exact sum per party, and the outer SUM adds those. The table,
    // column and condition are pasted into the SQL text rather than bound as parameters.
    return "SELECT SUM(t) FROM (SELECT " + exact_sum_sql("balance_due") + " AS t FROM " + table +
           " WHERE company_id = ? AND " + open_condition + " GROUP BY " + party_column + ")";
}

}  // namespace

Decimal sales_total_on(Session& session, std::int64_t company_id, const Date& day) {
    return sum_of(session, sales_sum() + " AND invoice_date = ?", {company_id, day.to_qstring()});
}

Decimal sales_total_between(Session& session, std::int64_t company_id, const Date& from,
                            const Date& to) {
    // Both bounds are inclusive, so a range whose from and to are the same day gives the same
    // total as sales_total_on for that day.
    return sum_of(session, sales_sum() + " AND invoice_date >= ? AND invoice_date <= ?",
                  {company_id, from.to_qstring(), to.to_qstring()});
}

Decimal purchases_total_on(Session& session, std::int64_t company_id, const Date& day) {
    return sum_of(session, purchase_sum() + " AND bill_date = ?", {company_id, day.to_qstring()});
}

Decimal purchases_total_between(Session& session, std::int64_t company_id, const Date& from,
                                const Date& to) {
    return sum_of(session, purchase_sum() + " AND bill_date >= ? AND bill_date <= ?",
                  {company_id, from.to_qstring(), to.to_qstring()});
}

Decimal receipts_total_on(Session& session, std::int64_t company_id, const Date& day) {
    // Receipts and payments share the payments table and differ only by payment_type.
    return sum_of(session, pay_sum() + " AND payment_type = 'Receipt' AND payment_date = ?",
                  {company_id, day.to_qstring()});
}

Decimal payments_total_on(Session& session, std::int64_t company_id, const Date& day) {
    return sum_of(session, pay_sum() + " AND payment_type = 'Payment' AND payment_date = ?",
                  {company_id, day.to_qstring()});
}

Decimal open_sales_balance(Session& session, std::int64_t company_id) {
    return sum_of(session,
                  open_balance_sum("sales_invoices", "customer_id", OPEN_DOCUMENT_CONDITION),
                  {company_id});
}

Decimal open_purchase_balance(Session& session, std::int64_t company_id) {
    return sum_of(session,
                  open_balance_sum("purchase_invoices", "supplier_id", OPEN_BILL_CONDITION),
                  {company_id});
}

Decimal bank_balance_total(Session& session, std::int64_t company_id) {
    return sum_of(session,
                  "SELECT " + exact_sum_sql("current_balance") +
                      " FROM bank_accounts WHERE company_id = ? AND is_deleted = 0",
                  {company_id});
}

std::int64_t overdue_sales_invoice_count(Session& session, std::int64_t company_id,
                                         const Date& today) {
    // The due date must be strictly before today, so an invoice due today is not yet counted as
    // overdue.
    return count_of(session,
                    "SELECT count(*) FROM sales_invoices WHERE company_id = ? AND is_deleted = 0 "
                    "AND balance_due > 0 AND due_date < ?",
                    {company_id, today.to_qstring()});
}

std::int64_t unpaid_bill_count(Session& session, std::int64_t company_id) {
    // Every bill has a due date: the range on it steers the database to the
    // unpaid bills' own index instead of a scan of all bills.
    return count_of(session,
                    "SELECT count(*) FROM purchase_invoices WHERE company_id = ? AND is_deleted = "
                    "0 AND balance_due > 0 AND due_date >= ''",
                    {company_id});
}

std::vector<RecentInvoiceRow> recent_sales_invoice_rows(Session& session, std::int64_t company_id,
                                                        std::int64_t limit) {
    std::vector<RecentInvoiceRow> out;
    // The LEFT JOIN keeps invoices whose customer row is gone. Ties on the invoice date fall back
    // to the higher id, and limit is bound as the LIMIT parameter.
    session.for_each(
        "SELECT i.id, i.invoice_number, c.name, i.total_amount, i.payment_status FROM "
        "sales_invoices i LEFT JOIN customers c ON c.id = i.customer_id WHERE i.company_id = ? AND "
        "i.is_deleted = 0 ORDER BY i.invoice_date DESC, i.id DESC LIMIT ?",
        {company_id, limit}, [&out](const DbRow& r) {
            // Fields go in the order of RecentInvoiceRow's members, with the total read as a
            // Decimal.
            out.push_back(
                {r.int_at(0), r.text_at(1), r.text_at(2), decimal_from_db(r[3], 4), r.text_at(4)});
            return true;
        });
    return out;
}

}  // namespace orv
