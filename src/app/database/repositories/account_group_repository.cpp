/*
 * Two company-scoped lookups of account groups, built on the base repository's selects. Neither
 * query text adds a condition on deleted rows.
 */
#include "app/database/repositories/account_group_repository.h"

namespace orv {

std::optional<AccountGroup> AccountGroupRepository::get_by_name(std::int64_t company_id,
                                                                const QString& name) const {
    // Duplicate names resolve to the lowest id.
    return find_first("WHERE company_id = ? AND name = ? ORDER BY id LIMIT 1", {company_id, name});
}

std::vector<AccountGroup> AccountGroupRepository::get_root_groups(std::int64_t company_id) const {
    return find_where("WHERE company_id = ? AND parent_id IS NULL ORDER BY id", {company_id});
}

}  // namespace orv
