/*
 * Sums the taxable amount, the three GST parts and the total tax over one company's counting sales
 * invoices or purchase bills dated within an inclusive range, in a single aggregate query. The two
 * public functions differ only in the table and date column they pass to one shared helper.
 */
#include "app/database/queries/tax_queries.h"

#include <string>

#include "app/database/exact_sum.h"

namespace orv {
namespace {

TaxTotals tax_totals(Session& session, const std::string& table, const std::string& date_column,
                     std::int64_t company_id, const Date& from, const Date& to) {
    const std::string sql =
        "SELECT " + exact_sum_sql("taxable_amount") + ", " + exact_sum_sql("cgst_amount") + ", " +
        exact_sum_sql("sgst_amount") + ", " + exact_sum_sql("igst_amount") + ", " +
        exact_sum_sql("total_tax") + " FROM " + table + " WHERE company_id = ? AND " + date_column +
        " >= ? AND " + date_column + " <= ? AND " + TAXABLE_DOCUMENT_CONDITION;
    // Values bind in placeholder order: company, first date, last date. The dates are bound as
    // text from to_qstring.
    const auto row = session.query_one(sql, {company_id, from.to_qstring(), to.to_qstring()});
    // No row gives a value-initialised TaxTotals.
    if (!row) return {};
    const DbRow& r = *row;
    return {decimal_from_e4(r[0]), decimal_from_e4(r[1]), decimal_from_e4(r[2]),
            decimal_from_e4(r[3]), decimal_from_e4(r[4])};
}

}  // namespace

TaxTotals sales_tax_totals(Session& session, std::int64_t company_id, const Date& from,
                           const Date& to) {
    return tax_totals(session, "sales_invoices", "invoice_date", company_id, from, to);
}

TaxTotals purchase_tax_totals(Session& session, std::int64_t company_id, const Date& from,
                              const Date& to) {
    return tax_totals(session, "purchase_invoices", "bill_date", company_id, from, to);
}

}  // namespace orv
