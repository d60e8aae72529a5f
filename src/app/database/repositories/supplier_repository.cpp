/*
 * Looks up a company's suppliers that are not soft-deleted, either by exact code or by a substring
 * match over name, code, phone and email. It also measures how much a supplier is in use: its open
 * purchase invoices and the distinct journal entries on its account. The lookups use the inherited
 * find_first and find_where helpers, and the counts go through session_.scalar.
 */
#include "app/database/repositories/supplier_repository.h"

#include "app/database/column_types.h"
#include "app/database/models/purchase.h"

namespace orv {

std::optional<Supplier> SupplierRepository::get_by_code(std::int64_t company_id,
                                                        const QString& code) const {
    return find_first(
        "WHERE company_id = ? AND is_deleted = 0 AND supplier_code = ? ORDER BY id LIMIT 1",
        {company_id, code});
}

std::vector<Supplier> SupplierRepository::search(std::int64_t company_id,
                                                 const QString& query_text) const {
    // The numbered parameter ?2 appears in all four LIKE clauses but binds once, so exactly two
    // values match the statement's parameter count. The text is wrapped in %, so "ab" becomes
    // "%ab%".
    return find_where(
        "WHERE company_id = ?1 AND is_deleted = 0 AND (name LIKE ?2 OR supplier_code LIKE ?2 OR "
        "phone LIKE ?2 OR email LIKE ?2) ORDER BY id",
        {company_id, QStringLiteral("%") + query_text + QStringLiteral("%")});
}

PartyUsage SupplierRepository::usage(const Supplier& supplier) const {
    PartyUsage u;
    // An empty or null scalar result becomes 0.
    u.open_documents =
        value_as_int(
            session_.scalar(
                "SELECT (SELECT count(*) FROM purchase_invoices WHERE supplier_id = ?1 AND " +
                    std::string(OPEN_BILL_CONDITION) + ")",
                {supplier.id}))
            .value_or(0);
    // Without a linked account, vouchers stays as PartyUsage initialises it. DISTINCT counts each
    // journal entry once, even when it has several lines on this account.
    if (supplier.account_id) {
        u.vouchers =
            value_as_int(session_.scalar("SELECT count(DISTINCT entry_id) FROM journal_lines WHERE "
                                         "account_id = ?",
                                         {*supplier.account_id}))
                .value_or(0);
    }
    return u;
}

}  // namespace orv
