/*
 * Repository for account groups: it inherits every generic read and write from
 * BaseRepository<AccountGroup> and adds a lookup by name and a list of top-level groups.
 */
#pragma once

#include "app/database/models/account.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class AccountGroupRepository : public BaseRepository<AccountGroup> {
public:
    using BaseRepository::BaseRepository;
    std::optional<AccountGroup> get_by_name(std::int64_t company_id, const QString& name) const;
    std::vector<AccountGroup> get_root_groups(std::int64_t company_id) const;
};

}  // namespace orv
