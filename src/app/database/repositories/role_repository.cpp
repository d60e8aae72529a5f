#include "app/database/repositories/role_repository.h"

#include <QStringList>

namespace orv {

std::optional<Role> RoleRepository::get_by_name(const QString& name) const {
    return find_first("WHERE name = ? ORDER BY id LIMIT 1", {name});
}

QStringList RoleRepository::permission_codes(std::int64_t role_id) const {
    QStringList out;
    for (const auto& r :
         session_.query("SELECT permissions.code FROM role_permissions JOIN permissions "
                        "ON permissions.id = role_permissions.permission_id WHERE "
                        "role_permissions.role_id = ? "
                        "ORDER BY permissions.id",
                        {role_id})) {
        out << r.text_at(0);
    }
    return out;
}

void RoleRepository::add_permission(std::int64_t role_id, std::int64_t permission_id) {
    session_.execute(
        "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) VALUES (?, ?)",
        {role_id, permission_id});
}

void RoleRepository::add_every_permission(std::int64_t role_id) {
    session_.execute(
        "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) "
        "SELECT ?, id FROM permissions",
        {role_id});
}

std::vector<Role> RoleRepository::list_by_name() const {
    return find_where("ORDER BY name ASC");
}

}  // namespace orv
