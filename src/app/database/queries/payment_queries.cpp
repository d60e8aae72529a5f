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
