#pragma once

#include "app/database/models/account.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class AccountRepository : public BaseRepository<Account> {
public:
    using BaseRepository::BaseRepository;
    std::optional<Account> get_by_code(std::int64_t company_id, const QString& code) const;
    std::optional<Account> get_by_name(std::int64_t company_id, const QString& name) const;
    // The nature ("Asset", "Liability", ...) of the account's group; none without a group.
    std::optional<QString> nature_of(const Account& account) const;
    // Adds to the running totals in one statement.
    void add_to_totals(std::int64_t account_id, const Decimal& debit, const Decimal& credit);

    // How many customers, suppliers and bank accounts keep their ledger on the account.
    std::int64_t count_owners(std::int64_t account_id) const;
    // What posting to an account depends on.
    struct PostingState {
        std::int64_t id = 0;
        std::int64_t company_id = 0;
        QString code;
        bool is_deleted = false;
        bool is_active = false;
    };
    // The states of the accounts with these ids (deleted ones included), in one
    // read; missing ids have none.
    std::vector<PostingState> posting_states(const std::vector<std::int64_t>& account_ids) const;
};

}  // namespace orv
