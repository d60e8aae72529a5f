#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/database/models/user.h"
#include "app/database/repositories/permission_repository.h"
#include "app/database/repositories/role_repository.h"
#include "app/database/repositories/user_repository.h"
#include "app/database/session.h"

namespace orv {

struct AuthResult {
    bool success = false;
    std::optional<User> user;
    std::optional<QString> token;  // handed to the caller only; the table keeps its SHA-256
    std::optional<QString> error;
    // After a failure: how long the user name must wait before the next try.
    int retry_after_seconds = 0;
};

struct NewUser {
    QString username;
    QString email;
    QString password;
    QString full_name;
    std::optional<QString> phone;
    std::optional<std::vector<std::int64_t>> role_ids;
    bool is_superuser = false;
    bool is_active = true;
};

struct UserChanges {
    QString full_name;
    QString email;
    std::optional<QString> phone;
    std::optional<std::vector<std::int64_t>> role_ids;  // none keeps the roles
    bool is_superuser = false;
    bool is_active = true;
    std::optional<QString> new_password;
};

// The rule a new password of one's own is held to (the first administrator's,
// a changed one), in words to show next to the field.
QString password_rule_text();
// What is wrong with `password` under that rule, naming it as `what`
// ("New password must be at least 6 characters."); empty when it keeps the rule.
QString password_rule_problem(const QString& password,
                              const QString& what = QStringLiteral("Password"));

// Users, roles, permissions and login sessions. Operations flush but do not
// commit, except the first administrator, a login, session validation and
// logout, which commit when no unit of work was open (inside one they join it).
// `acting_user` left out is the logged-in user of the audit context.
class AuthService {
public:
    explicit AuthService(Session& session)
        : session_(session), users_(session), roles_(session), permissions_(session) {}

    static QString hash_password(const QString& password);
    static bool verify_password(const QString& password, const QString& password_hash);

    // The permission catalogue and the built-in roles with their permission sets.
    void seed_permissions();
    User create_super_admin(const QString& username, const QString& email, const QString& password,
                            const QString& full_name);

    // A failure is recorded (an audit row, a log line) and makes the next try
    // under the same user name wait: 1 s, 2 s, 4 s... at most MAX_LOGIN_WAIT_SECONDS.
    // A try during the wait is refused without checking the password.
    AuthResult authenticate(const QString& username, const QString& password);
    static constexpr int MAX_LOGIN_WAIT_SECONDS = 30;
    // The wait after the `failures`-th failure in a row.
    static int login_wait_seconds(std::int64_t failures);
    std::optional<User> validate_session(const QString& session_token);
    void logout(const QString& session_token);

    std::vector<User> list_users();
    // The user as stored now; none when unknown or deleted.
    std::optional<User> get_user(std::int64_t user_id);
    std::vector<Role> list_roles();
    QStringList role_names(std::int64_t user_id);

    User create_user(const NewUser& data, const std::optional<QString>& acting_user = std::nullopt);
    User update_user(std::int64_t user_id, const UserChanges& changes,
                     const std::optional<QString>& acting_user = std::nullopt);
    User toggle_user_status(std::int64_t user_id, bool is_active,
                            const std::optional<QString>& acting_user = std::nullopt);
    bool delete_user(std::int64_t user_id,
                     const std::optional<QString>& acting_user = std::nullopt);
    User update_my_profile(std::int64_t user_id, const QString& full_name, const QString& email,
                           const std::optional<QString>& phone = std::nullopt,
                           const std::optional<QString>& avatar_path = std::nullopt);
    bool change_my_password(std::int64_t user_id, const QString& current_password,
                            const QString& new_password);

    // Superusers and holders of the "Super Admin" role pass every check.
    bool has_permission(const User& user, const QString& permission_code);

    // The stored form of a session token.
    static QString token_digest(const QString& token);

private:
    User require_user(std::int64_t user_id);
    AuthResult refuse_login(const QString& typed_name, const std::optional<User>& user,
                            const QString& reason, const QString& message);
    // Active, not deleted superusers other than `excluding`.
    std::int64_t other_active_superusers(std::int64_t excluding);

    Session& session_;
    UserRepository users_;
    RoleRepository roles_;
    PermissionRepository permissions_;
};

}  // namespace orv
