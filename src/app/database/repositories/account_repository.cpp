/*
 * Account queries beyond the generic repository, each written as SQL on the inherited session_.
 * Lookups skip deleted accounts and settle duplicates by the lowest id. The totals update reads
 * both running columns, adds in Decimal and writes them back. The posting-state read gathers many
 * ids in one statement.
 */
#include "app/database/repositories/account_repository.h"

namespace orv {

std::optional<Account> AccountRepository::get_by_code(std::int64_t company_id,
                                                      const QString& code) const {
    return find_first("WHERE company_id = ? AND is_deleted = 0 AND code = ? ORDER BY id LIMIT 1",
                      {company_id, code});
}

std::optional<Account> AccountRepository::get_by_name(std::int64_t company_id,
                                                      const QString& name) const {
    return find_first("WHERE company_id = ? AND is_deleted = 0 AND name = ? ORDER BY id LIMIT 1",
                      {company_id, name});
}

std::optional<QString> AccountRepository::nature_of(const Account& account) const {
    return value_as_text(
        session_.scalar("SELECT nature FROM account_groups WHERE id = ?", {account.group_id}));
}

void AccountRepository::add_to_totals(std::int64_t account_id, const Decimal& debit,
                                      const Decimal& credit) {
    // Read and write back through Decimal so that the stored value is the exact
    // sum, not a sum of doubles.
    const auto row = session_.query_one(
        "SELECT current_debit, current_credit FROM accounts WHERE id = ?", {account_id});
    // An unknown account id changes nothing and reports nothing.
    if (!row) return;
    // Stored values are read at scale 4. For example, a stored 10.5 plus a debit of 2.25 gives
    // 12.75.
    const Decimal new_debit = decimal_from_db((*row)[0], 4) + debit;
    const Decimal new_credit = decimal_from_db((*row)[1], 4) + credit;
    session_.execute("UPDATE accounts SET current_debit = ?, current_credit = ? WHERE id = ?",
                     {decimal_to_db(new_debit), decimal_to_db(new_credit), account_id});
}

std::int64_t AccountRepository::count_owners(std::int64_t account_id) const {
    // All three subqueries use the numbered parameter ?1, so one bound id serves them all. An
    // empty result counts as 0.
    return value_as_int(
               session_.scalar("SELECT (SELECT count(*) FROM customers WHERE account_id = ?1) + "
                               "(SELECT count(*) FROM suppliers WHERE account_id = ?1) + "
                               "(SELECT count(*) FROM bank_accounts WHERE ledger_account_id = ?1)",
                               {account_id}))
        .value_or(0);
}

std::vector<AccountRepository::PostingState> AccountRepository::posting_states(
    const std::vector<std::int64_t>& account_ids) const {
    std::vector<PostingState> out;
    // No ids, no query.
    if (account_ids.empty()) return out;
    std::string sql =
        "SELECT id, company_id, code, is_deleted, is_active FROM accounts WHERE id IN (";
    DbParams params;
    for (const auto id : account_ids) {
        // One placeholder per id. A repeated id still yields only one row for its account, and
        // rows come back in the database's order, not the order of the input.
        sql += params.empty() ? "?" : ", ?";
        params.push_back(id);
    }
    sql += ")";
    session_.for_each(sql, params, [&out](const DbRow& row) {
        out.push_back(
            {row.int_at(0), row.int_at(1), row.text_at(2), row.int_at(3) != 0, row.int_at(4) != 0});
        return true;
    });
    return out;
}

}  // namespace orv
