#include "app/database/queries/party_queries.h"

#include <string>

#include "app/database/column_types.h"
#include "app/database/exact_sum.h"
#include "app/database/models/purchase.h"
#include "app/database/models/sales.h"
#include "app/database/session.h"

namespace orv {
namespace {

bool is_customer(PartyKind kind) {
    return kind == PartyKind::CUSTOMER;
}

const char* party_table(PartyKind kind) {
    return is_customer(kind) ? "customers" : "suppliers";
}

const char* party_column(PartyKind kind) {
    return is_customer(kind) ? "customer_id" : "supplier_id";
}

const char* document_table(PartyKind kind) {
    return is_customer(kind) ? "sales_invoices" : "purchase_invoices";
}

const char* open_condition(PartyKind kind) {
    return is_customer(kind) ? OPEN_DOCUMENT_CONDITION : OPEN_BILL_CONDITION;
}

}  // namespace

std::optional<PartyQueries::CodeHolder> PartyQueries::code_holder(PartyKind kind,
                                                                  std::int64_t company_id,
                                                                  const QString& code,
                                                                  std::int64_t except_id) const {
    const auto row = session_.query_one(
        is_customer(kind) ? "SELECT name, is_deleted FROM customers WHERE company_id = ? AND "
                            "customer_code = ? AND id <> ? LIMIT 1"
                          : "SELECT name, is_deleted FROM suppliers WHERE company_id = ? AND "
                            "supplier_code = ? AND id <> ? LIMIT 1",
        {company_id, code, except_id});
    if (!row) return std::nullopt;
    return CodeHolder{row->text_at(0), row->int_at(1) != 0};
}

void PartyQueries::set_account(PartyKind kind, std::int64_t party_id, std::int64_t account_id) {
    session_.execute(
        std::string("UPDATE ") + party_table(kind) + " SET account_id = ? WHERE id = ?",
        {account_id, party_id});
}

Decimal PartyQueries::open_balance(PartyKind kind, std::int64_t company_id,
                                   std::int64_t party_id) const {
    return decimal_from_e4(session_.scalar(
        "SELECT " + exact_sum_sql("balance_due") + " FROM " + document_table(kind) +
            " WHERE company_id = ? AND " + party_column(kind) + " = ? AND " + open_condition(kind),
        {company_id, party_id}));
}

std::map<std::int64_t, Decimal> PartyQueries::open_balances(PartyKind kind,
                                                            std::int64_t company_id) const {
    std::map<std::int64_t, Decimal> out;
    const std::string column = party_column(kind);
    session_.for_each("SELECT " + column + ", " + exact_sum_sql("balance_due") + " FROM " +
                          document_table(kind) + " WHERE company_id = ? AND " +
                          open_condition(kind) + " GROUP BY " + column,
                      {company_id}, [&out](const DbRow& row) {
                          out[row.int_at(0)] = decimal_from_e4(row[1]);
                          return true;
                      });
    return out;
}

std::map<std::int64_t, Decimal> PartyQueries::unallocated_by_party(PartyKind kind,
                                                                   std::int64_t company_id) const {
    // Few rows, read through their own partial index (ix_payments_unallocated).
    std::map<std::int64_t, Decimal> out;
    const std::string column = party_column(kind);
    session_.for_each(
        "SELECT " + column + ", " + exact_sum_sql("unallocated_amount") +
            " FROM payments WHERE company_id = ? AND payment_type = ? AND "
            "is_deleted = 0 AND unallocated_amount > 0 AND " +
            column + " IS NOT NULL GROUP BY " + column,
        {company_id, is_customer(kind) ? QStringLiteral("Receipt") : QStringLiteral("Payment")},
        [&out](const DbRow& row) {
            out[row.int_at(0)] = decimal_from_e4(row[1]);
            return true;
        });
    return out;
}

std::vector<PartyQueries::LedgerTotals> PartyQueries::ledger_totals(PartyKind kind,
                                                                    std::int64_t company_id) const {
    std::vector<LedgerTotals> out;
    session_.for_each(
        std::string("SELECT p.id, a.opening_debit, a.opening_credit, a.current_debit, "
                    "a.current_credit FROM ") +
            party_table(kind) +
            " p JOIN accounts a ON a.id = p.account_id WHERE p.company_id = ? AND p.is_deleted = 0",
        {company_id}, [&out](const DbRow& row) {
            out.push_back({row.int_at(0), decimal_from_db(row[1], 4), decimal_from_db(row[2], 4),
                           decimal_from_db(row[3], 4), decimal_from_db(row[4], 4)});
            return true;
        });
    return out;
}

std::map<std::int64_t, PartyQueries::CustomerOpenAgeing> PartyQueries::customer_open_ageing(
    std::int64_t company_id, const Date& as_of) const {
    // Buckets summed by the database in whole ten-thousandths: exact, and one
    // row per customer instead of one per open invoice.
    std::map<std::int64_t, CustomerOpenAgeing> out;
    const std::string e4 = "CAST(ROUND(balance_due * 10000) AS INTEGER)";
    const std::string days = "(julianday(?1) - julianday(coalesce(due_date, invoice_date)))";
    session_.for_each(
        "SELECT customer_id, SUM(" + e4 + "), SUM(CASE WHEN " + days + " <= 30 THEN " + e4 +
            " ELSE 0 END), SUM(CASE WHEN " + days + " > 30 AND " + days + " <= 60 THEN " + e4 +
            " ELSE 0 END), SUM(CASE WHEN " + days + " > 60 AND " + days + " <= 90 THEN " + e4 +
            " ELSE 0 END), SUM(CASE WHEN " + days + " > 90 THEN " + e4 +
            " ELSE 0 END) FROM sales_invoices WHERE company_id = ?2 AND " +
            OPEN_DOCUMENT_CONDITION + " GROUP BY customer_id",
        {as_of.to_qstring(), company_id}, [&out](const DbRow& row) {
            out[row.int_at(0)] = {decimal_from_e4(row[1]), decimal_from_e4(row[2]),
                                  decimal_from_e4(row[3]), decimal_from_e4(row[4]),
                                  decimal_from_e4(row[5])};
            return true;
        });
    return out;
}

std::map<std::int64_t, QString> PartyQueries::customer_names(std::int64_t company_id) const {
    std::map<std::int64_t, QString> out;
    session_.for_each("SELECT id, name FROM customers WHERE company_id = ?", {company_id},
                      [&out](const DbRow& row) {
                          out[row.int_at(0)] = row.text_at(1);
                          return true;
                      });
    return out;
}

std::optional<QString> PartyQueries::customer_name(std::int64_t customer_id) const {
    return value_as_text(session_.scalar("SELECT name FROM customers WHERE id = ?", {customer_id}));
}

std::map<std::int64_t, QString> PartyQueries::supplier_names(std::int64_t company_id) const {
    std::map<std::int64_t, QString> out;
    session_.for_each("SELECT id, name FROM suppliers WHERE company_id = ?", {company_id},
                      [&out](const DbRow& row) {
                          out[row.int_at(0)] = row.text_at(1);
                          return true;
                      });
    return out;
}

}  // namespace orv
