#pragma once

#include "app/database/models/user.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class PermissionRepository : public BaseRepository<Permission> {
public:
    using BaseRepository::BaseRepository;
    std::optional<Permission> get_by_code(const QString& code) const;
};

}  // namespace orv
