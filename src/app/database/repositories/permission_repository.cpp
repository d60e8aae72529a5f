#include "app/database/repositories/permission_repository.h"

namespace orv {

std::optional<Permission> PermissionRepository::get_by_code(const QString& code) const {
    return find_first("WHERE code = ? ORDER BY id LIMIT 1", {code});
}

}  // namespace orv
