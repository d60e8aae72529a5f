#include "app/database/repositories/customer_repository.h"

#include "app/database/column_types.h"
#include "app/database/models/sales.h"

namespace orv {

std::optional<Customer> CustomerRepository::get_by_code(std::int64_t company_id,
                                                        const QString& code) const {
    return find_first(
        "WHERE company_id = ? AND is_deleted = 0 AND customer_code = ? ORDER BY id LIMIT 1",
        {company_id, code});
}

std::vector<Customer> CustomerRepository::search(std::int64_t company_id,
                                                 const QString& query_text) const {
    return find_where(
        "WHERE company_id = ?1 AND is_deleted = 0 AND (name LIKE ?2 OR customer_code LIKE ?2 OR "
        "phone LIKE ?2 OR email LIKE ?2) ORDER BY id",
        {company_id, QStringLiteral("%") + query_text + QStringLiteral("%")});
}

PartyUsage CustomerRepository::usage(const Customer& customer) const {
    PartyUsage u;
    u.open_documents =
        value_as_int(session_.scalar(
                         "SELECT (SELECT count(*) FROM sales_invoices WHERE customer_id = ?1 AND " +
                             std::string(OPEN_DOCUMENT_CONDITION) +
                             ") + (SELECT count(*) FROM quotations WHERE customer_id = ?1 AND " +
                             OPEN_QUOTATION_CONDITION + ")",
                         {customer.id}))
            .value_or(0);
    if (customer.account_id) {
        u.vouchers =
            value_as_int(session_.scalar("SELECT count(DISTINCT entry_id) FROM journal_lines WHERE "
                                         "account_id = ?",
                                         {*customer.account_id}))
                .value_or(0);
    }
    return u;
}

}  // namespace orv
