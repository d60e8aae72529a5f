#pragma once

#include "app/database/models/user.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class RoleRepository : public BaseRepository<Role> {
public:
    using BaseRepository::BaseRepository;
    std::optional<Role> get_by_name(const QString& name) const;
    QStringList permission_codes(std::int64_t role_id) const;
    void add_permission(std::int64_t role_id, std::int64_t permission_id);
    // Gives the role every permission in the catalogue (those it holds stay).
    void add_every_permission(std::int64_t role_id);
    // Every role, by name.
    std::vector<Role> list_by_name() const;
};

}  // namespace orv
