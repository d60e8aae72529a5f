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

std::vector<Account> AccountRepository::get_accounts_by_group(std::int64_t company_id,
                                                              std::int64_t group_id) const {
    return find_where("WHERE company_id = ? AND is_deleted = 0 AND group_id = ? ORDER BY id",
                      {company_id, group_id});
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
    if (!row) return;
    const Decimal new_debit = decimal_from_db((*row)[0], 4) + debit;
    const Decimal new_credit = decimal_from_db((*row)[1], 4) + credit;
    session_.execute("UPDATE accounts SET current_debit = ?, current_credit = ? WHERE id = ?",
                     {decimal_to_db(new_debit), decimal_to_db(new_credit), account_id});
}

}  // namespace orv
