/*
 * Picks a single bank account for a company: either the flagged default or the earliest active
 * one, with deleted rows excluded in both cases.
 */
#include "app/database/repositories/bank_account_repository.h"

namespace orv {

std::optional<BankAccount> BankAccountRepository::get_default_bank(std::int64_t company_id) const {
    // When several accounts are flagged as default, the lowest id wins.
    return find_first(
        "WHERE company_id = ? AND is_deleted = 0 AND is_default = 1 ORDER BY id LIMIT 1",
        {company_id});
}

std::optional<BankAccount> BankAccountRepository::get_first_active(std::int64_t company_id) const {
    return find_first(
        "WHERE company_id = ? AND is_deleted = 0 AND is_active = 1 ORDER BY id LIMIT 1",
        {company_id});
}

}  // namespace orv
