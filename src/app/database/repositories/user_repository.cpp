/*
 * Finds users that are not soft-deleted by username or email, and lists them by name. It reads a
 * user's roles, and the permission codes those roles grant, by joining user_roles with roles,
 * role_permissions and permissions. It counts super users, finds login sessions by token digest,
 * and rewrites a user's role links. set_roles runs its delete and inserts through execute, which
 * joins the open transaction or opens one the caller must end.
 */
#include "app/database/repositories/user_repository.h"

namespace orv {

std::optional<User> UserRepository::get_by_username(const QString& username) const {
    // ORDER BY id LIMIT 1 returns the oldest live row when a name occurs more than once.
    return find_first("WHERE is_deleted = 0 AND username = ? ORDER BY id LIMIT 1", {username});
}

std::optional<User> UserRepository::get_by_email(const QString& email) const {
    return find_first("WHERE is_deleted = 0 AND email = ? ORDER BY id LIMIT 1", {email});
}

std::vector<std::int64_t> UserRepository::role_ids(std::int64_t user_id) const {
    std::vector<std::int64_t> out;
    for (const auto& r : session_.query(
             "SELECT role_id FROM user_roles WHERE user_id = ? ORDER BY role_id", {user_id})) {
        // Column 0 is role_id, the only column selected.
        out.push_back(r.int_at(0));
    }
    return out;
}

QStringList UserRepository::role_names(std::int64_t user_id) const {
    QStringList out;
    for (const auto& r : session_.query(
             "SELECT roles.name FROM user_roles JOIN roles ON roles.id = user_roles.role_id "
             "WHERE user_roles.user_id = ? ORDER BY roles.name",
             {user_id})) {
        out << r.text_at(0);
    }
    return out;
}

QStringList UserRepository::permission_codes(std::int64_t user_id) const {
    QStringList out;
    // DISTINCT collapses a code granted by more than one of the user's roles.
    for (const auto& r :
         session_.query("SELECT DISTINCT permissions.code FROM user_roles "
                        "JOIN role_permissions ON role_permissions.role_id = user_roles.role_id "
                        "JOIN permissions ON permissions.id = role_permissions.permission_id "
                        "WHERE user_roles.user_id = ? ORDER BY permissions.code",
                        {user_id})) {
        out << r.text_at(0);
    }
    return out;
}

void UserRepository::set_roles(std::int64_t user_id, const std::vector<std::int64_t>& role_ids) {
    // Deleting first makes the call a full replacement, so an empty role_ids leaves the user with
    // no roles.
    session_.execute("DELETE FROM user_roles WHERE user_id = ?", {user_id});
    for (const auto role_id : role_ids) {
        // The SELECT yields no row for an id missing from roles, so that id is skipped. OR IGNORE
        // turns a constraint conflict into a skipped row instead of an error.
        session_.execute(
            "INSERT OR IGNORE INTO user_roles (user_id, role_id) "
            "SELECT ?, id FROM roles WHERE id = ?",
            {user_id, role_id});
    }
}

std::vector<User> UserRepository::list_by_username() const {
    return find_where("WHERE is_deleted = 0 ORDER BY username ASC");
}

std::int64_t UserRepository::count_superusers() const {
    return value_as_int(session_.scalar("SELECT count(*) FROM users WHERE is_deleted = 0 "
                                        "AND is_superuser = 1"))
        .value_or(0);
}

std::int64_t UserRepository::count_active_superusers_except(std::int64_t excluding) const {
    // The result is 0 when the excluded user is the only active, non-deleted super user.
    return value_as_int(session_.scalar("SELECT count(*) FROM users WHERE is_deleted = 0 AND "
                                        "is_active = 1 AND is_superuser = 1 AND id <> ?",
                                        {excluding}))
        .value_or(0);
}

std::optional<UserSession> UserRepository::find_session(const QString& token_digest,
                                                        bool active_only) const {
    // Without active_only, an inactive session with this digest can be returned as well. Either
    // way, the lowest id wins.
    return active_only
               ? select_first<UserSession>(
                     session_, "WHERE session_token = ? AND is_active = 1 ORDER BY id LIMIT 1",
                     {token_digest})
               : select_first<UserSession>(session_, "WHERE session_token = ? ORDER BY id LIMIT 1",
                                           {token_digest});
}

std::optional<QString> UserRepository::username_of(std::int64_t user_id) const {
    // Deleted users are read too. When no row matches, scalar returns DbNull.
    return value_as_text(session_.scalar("SELECT username FROM users WHERE id = ?", {user_id}));
}

}  // namespace orv
