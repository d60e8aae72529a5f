#pragma once

#include "app/database/models/account.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class AccountRepository : public BaseRepository<Account> {
public:
    using BaseRepository::BaseRepository;
    std::optional<Account> get_by_code(std::int64_t company_id, const QString& code) const;
    std::optional<Account> get_by_name(std::int64_t company_id, const QString& name) const;
    std::vector<Account> get_accounts_by_group(std::int64_t company_id,
                                               std::int64_t group_id) const;
    // The nature ("Asset", "Liability", ...) of the account's group; none without a group.
    std::optional<QString> nature_of(const Account& account) const;
    // Adds to the running totals in one statement.
    void add_to_totals(std::int64_t account_id, const Decimal& debit, const Decimal& credit);
};

}  // namespace orv
