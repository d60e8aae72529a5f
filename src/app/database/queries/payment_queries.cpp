#include "app/database/queries/payment_queries.h"

#include <string>

#include "app/database/column_types.h"
#include "app/database/models/purchase.h"
#include "app/database/models/sales.h"
#include "app/database/session.h"

namespace orv {
namespace {

struct DocumentTable {
    const char* table;
    const char* number_column;
    const char* date_column;
    const char* party_column;
    const char* open_condition;
};

const DocumentTable& documents_of(PartyKind kind) {
    static const DocumentTable invoices{"sales_invoices", "invoice_number", "invoice_date",
                                        "customer_id", OPEN_DOCUMENT_CONDITION};
    static const DocumentTable bills{"purchase_invoices", "bill_number", "bill_date", "supplier_id",
                                     OPEN_BILL_CONDITION};
    return kind == PartyKind::CUSTOMER ? invoices : bills;
}

// The stored date (a date-time keeps its date); an unreadable one sorts first
// rather than failing the payment.
Date date_from_db(const DbValue& v) {
    const auto text = value_as_text(v);
    const auto date = text ? Date::parse_iso(text->left(10)) : std::nullopt;
    return date.value_or(Date());
}

}  // namespace

std::vector<OpenDocument> PaymentQueries::open_documents(PartyKind kind, std::int64_t company_id,
                                                         std::int64_t party_id) const {
    const DocumentTable& d = documents_of(kind);
    std::vector<OpenDocument> out;
    session_.for_each(std::string("SELECT id, ") + d.number_column + ", " + d.date_column +
                          ", balance_due, paid_amount FROM " + d.table +
                          " WHERE company_id = ? AND " + d.party_column + " = ? AND " +
                          d.open_condition + " ORDER BY " + d.date_column + " ASC, id ASC",
                      {company_id, party_id}, [&out](const DbRow& row) {
                          out.push_back({row.int_at(0), row.text_at(1), date_from_db(row[2]),
                                         decimal_from_db(row[3], 4), decimal_from_db(row[4], 4)});
                          return true;
                      });
    return out;
}

std::optional<PaymentQueries::DocumentToSettle> PaymentQueries::document(
    PartyKind kind, std::int64_t document_id) const {
    const DocumentTable& d = documents_of(kind);
    const auto row =
        session_.query_one(std::string("SELECT id, ") + d.number_column + ", " + d.date_column +
                               ", balance_due, paid_amount, company_id, " + d.party_column + ", (" +
                               d.open_condition + ") FROM " + d.table + " WHERE id = ?",
                           {document_id});
    if (!row) return std::nullopt;
    return DocumentToSettle{{row->int_at(0), row->text_at(1), date_from_db((*row)[2]),
                             decimal_from_db((*row)[3], 4), decimal_from_db((*row)[4], 4)},
                            row->int_at(5),
                            row->int_at(6),
                            row->int_at(7) != 0};
}

void PaymentQueries::record_settlement(PartyKind kind, std::int64_t document_id,
                                       const Decimal& paid_amount, const Decimal& balance_due,
                                       bool settled, const DateTime& now) {
    session_.execute(std::string("UPDATE ") + documents_of(kind).table +
                         " SET paid_amount = ?, balance_due = ?, payment_status = ?, status = "
                         "CASE WHEN ? THEN 'Paid' ELSE status END, updated_at = ? WHERE id = ?",
                     {decimal_to_db(paid_amount), decimal_to_db(balance_due),
                      settled ? QStringLiteral("Paid") : QStringLiteral("Partially Paid"),
                      std::int64_t(settled ? 1 : 0), now.to_qstring(), document_id});
}

std::vector<PaymentQueries::SettledDocument> PaymentQueries::settled_documents(
    PartyKind kind, std::int64_t payment_id) const {
    const DocumentTable& d = documents_of(kind);
    const std::string column =
        kind == PartyKind::CUSTOMER ? "a.sales_invoice_id" : "a.purchase_invoice_id";
    std::vector<SettledDocument> out;
    session_.for_each(
        std::string("SELECT a.id, d.id, d.") + d.number_column + ", d." + d.date_column +
            ", d.total_amount, a.allocated_amount FROM "
            "payment_allocations a JOIN " +
            d.table + " d ON d.id = " + column + " WHERE a.payment_id = ? ORDER BY a.id",
        {payment_id}, [&out](const DbRow& row) {
            out.push_back({row.int_at(0), row.int_at(1), row.text_at(2), date_from_db(row[3]),
                           decimal_from_db(row[4], 4), decimal_from_db(row[5], 4)});
            return true;
        });
    return out;
}

void PaymentQueries::release_settlement(PartyKind kind, std::int64_t document_id,
                                        const Decimal& paid_amount, const Decimal& balance_due,
                                        const DateTime& now) {
    session_.execute(
        std::string("UPDATE ") + documents_of(kind).table +
            " SET paid_amount = ?, balance_due = ?, payment_status = ?, status = "
            "CASE WHEN status = 'Paid' THEN 'Confirmed' ELSE status END, "
            "updated_at = ? WHERE id = ?",
        {decimal_to_db(paid_amount), decimal_to_db(balance_due),
         paid_amount.sign() > 0 ? QStringLiteral("Partially Paid") : QStringLiteral("Unpaid"),
         now.to_qstring(), document_id});
}

void PaymentQueries::delete_allocations(std::int64_t payment_id) {
    session_.execute("DELETE FROM payment_allocations WHERE payment_id = ?", {payment_id});
}

std::vector<PaymentQueries::RegisterRow> PaymentQueries::register_rows(
    std::int64_t company_id, const RegisterFilter& filter) const {
    std::string sql =
        "SELECT p.id, p.payment_number, p.payment_date, p.payment_type, "
        "COALESCE(c.name, s.name, ''), p.payment_method, "
        "COALESCE(b.bank_name, ''), COALESCE(b.account_number, ''), "
        "p.amount, p.unallocated_amount, p.reference_number, p.is_deleted FROM payments p "
        "LEFT JOIN customers c ON c.id = p.customer_id "
        "LEFT JOIN suppliers s ON s.id = p.supplier_id "
        "LEFT JOIN bank_accounts b ON b.id = p.bank_account_id WHERE p.company_id = ?";
    DbParams params{company_id};
    if (!filter.include_cancelled) sql += " AND p.is_deleted = 0";
    if (filter.payment_type) {
        sql += " AND p.payment_type = ?";
        params.push_back(*filter.payment_type);
    }
    if (filter.customer_id) {
        sql += " AND p.customer_id = ?";
        params.push_back(*filter.customer_id);
    }
    if (filter.supplier_id) {
        sql += " AND p.supplier_id = ?";
        params.push_back(*filter.supplier_id);
    }
    sql += " ORDER BY p.payment_date DESC, p.id DESC LIMIT ?";
    params.push_back(filter.limit);
    std::vector<RegisterRow> out;
    session_.for_each(sql, params, [&out](const DbRow& row) {
        RegisterRow r;
        r.id = row.int_at(0);
        r.payment_number = row.text_at(1);
        r.payment_date = date_from_db(row[2]);
        r.payment_type = row.text_at(3);
        r.party_name = row.text_at(4);
        r.payment_method = row.text_at(5);
        r.bank_name = row.text_at(6);
        r.account_number = row.text_at(7);
        r.amount = decimal_from_db(row[8], 4);
        r.unallocated_amount = decimal_from_db(row[9], 4);
        r.reference_number = value_as_text(row[10]);
        r.cancelled = row.int_at(11) != 0;
        out.push_back(std::move(r));
        return true;
    });
    return out;
}

void PaymentQueries::set_bank_balance(std::int64_t bank_account_id, const Decimal& current_balance,
                                      const DateTime& now) {
    session_.execute("UPDATE bank_accounts SET current_balance = ?, updated_at = ? WHERE id = ?",
                     {decimal_to_db(current_balance), now.to_qstring(), bank_account_id});
}

void PaymentQueries::clear_default_bank(std::int64_t company_id, const DateTime& now) {
    session_.execute(
        "UPDATE bank_accounts SET is_default = 0, updated_at = ? WHERE "
        "company_id = ? AND is_default = 1",
        {now.to_qstring(), company_id});
}

}  // namespace orv
