#include "app/services/auth_service.h"

#include <algorithm>
#include <chrono>

#include <QCryptographicHash>
#include <QUuid>

#include "app/config/enums.h"
#include "app/config/permissions.h"
#include "app/config/settings.h"
#include "app/database/record_mapping.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/login_failure_repository.h"
#include "app/database/session.h"
#include "app/services/audit_trail.h"
#include "app/services/password_hasher.h"
#include "app/services/validation_error.h"
#include "app/utils/audit_context.h"
#include "app/utils/clock.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

const QString SUPER_ADMIN = QStringLiteral("Super Admin");

// The built-in roles besides "Super Admin", with what each may do.
const std::vector<std::pair<QString, QStringList>>& builtin_roles() {
    static const std::vector<std::pair<QString, QStringList>> roles = [] {
        QStringList all;
        for (const auto& p : ALL_PERMISSIONS)
            all << QString::fromUtf8(p.code.data(), qsizetype(p.code.size()));
        return std::vector<std::pair<QString, QStringList>>{
            {"Administrator", all},
            {"Accountant",
             {"sales.view", "purchase.view", "inventory.view", "accounting.view",
              "accounting.journal.create", "accounting.journal.edit", "party.manage",
              "banking.manage", "reports.view", "reports.export", "audit.view"}},
            {"Sales Manager",
             {"sales.view", "sales.create", "sales.edit", "sales.delete", "inventory.view",
              "party.manage", "reports.view", "reports.export"}},
            {"Purchase Manager",
             {"purchase.view", "purchase.create", "purchase.edit", "purchase.delete",
              "inventory.view", "party.manage", "reports.view", "reports.export"}},
            {"Inventory Manager",
             {"inventory.view", "inventory.manage", "inventory.adjust", "sales.view",
              "purchase.view", "reports.view"}},
            {"Cashier", {"sales.view", "sales.create", "party.manage"}},
            {"Viewer",
             {"sales.view", "purchase.view", "inventory.view", "accounting.view", "reports.view"}},
        };
    }();
    return roles;
}

// Failures are counted per user name as typed, whatever its letter case.
QString throttle_key(const QString& typed_name) {
    return typed_name.trimmed().toLower().left(150);
}

// A typed user name as the logs may show it: one line, not too long.
QString printable_name(const QString& typed_name) {
    QString out;
    for (const QChar ch : typed_name.trimmed().left(80)) {
        out += ch.category() == QChar::Other_Control ? QLatin1Char('?') : ch;
    }
    return out;
}

QString who(const std::optional<QString>& acting_user) {
    if (acting_user) return *acting_user;
    const auto actor = AuditContext::current();
    return actor && !actor->user_name.isEmpty() ? actor->user_name : QStringLiteral("System");
}

}  // namespace

QString AuthService::hash_password(const QString& password) {
    return PasswordHasher::hash_password(password);
}

bool AuthService::verify_password(const QString& password, const QString& password_hash) {
    return PasswordHasher::verify_password(password, password_hash);
}

QString AuthService::token_digest(const QString& token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void AuthService::seed_permissions() {
    WriteUnit unit(session_);
    for (const auto& p : ALL_PERMISSIONS) {
        const QString code = QString::fromUtf8(p.code.data(), qsizetype(p.code.size()));
        if (permissions_.get_by_code(code)) continue;
        Permission row;
        row.code = code;
        row.name = QString::fromUtf8(p.description.data(), qsizetype(p.description.size()));
        row.module = QString::fromUtf8(p.group.data(), qsizetype(p.group.size()));
        permissions_.add(row);
    }
    for (const auto& [name, codes] : builtin_roles()) {
        if (roles_.get_by_name(name)) continue;  // created once; later edits are the owner's
        Role role;
        role.name = name;
        role.is_system = true;
        roles_.add(role);
        for (const auto& code : codes) {
            if (const auto perm = permissions_.get_by_code(code)) {
                roles_.add_permission(role.id, perm->id);
            }
        }
    }
    unit.commit();
}

namespace {
constexpr int MIN_PASSWORD_LENGTH = 6;
}  // namespace

QString password_rule_text() {
    return QStringLiteral("At least %1 characters.").arg(MIN_PASSWORD_LENGTH);
}

QString password_rule_problem(const QString& password, const QString& what) {
    if (password.size() >= MIN_PASSWORD_LENGTH) return {};
    return QStringLiteral("%1 must be at least %2 characters.").arg(what).arg(MIN_PASSWORD_LENGTH);
}

User AuthService::create_super_admin(const QString& username, const QString& email,
                                     const QString& password, const QString& full_name) {
    if (const QString problem = password_rule_problem(password); !problem.isEmpty()) {
        throw ValidationError(problem);
    }
    WriteUnit unit(session_);
    seed_permissions();
    auto role = roles_.get_by_name(SUPER_ADMIN);
    if (!role) {
        Role r;
        r.name = SUPER_ADMIN;
        r.description = QStringLiteral("Full system access");
        r.is_system = true;
        roles_.add(r);
        roles_.add_every_permission(r.id);
        role = r;
    }
    User user;
    user.username = username;
    user.email = email;
    user.full_name = full_name;
    user.password_hash = hash_password(password);
    user.is_superuser = true;
    user.is_active = true;
    users_.add(user);
    users_.set_roles(user.id, {role->id});
    log_audit(session_, {.action = "Create",
                         .module = "Users",
                         .record_id = QString::number(user.id),
                         .details = QStringLiteral("Super Admin Created"),
                         .user = username});
    unit.commit();
    return user;
}

int AuthService::login_wait_seconds(std::int64_t failures) {
    if (failures <= 0) return 0;
    if (failures > 5) return MAX_LOGIN_WAIT_SECONDS;  // 2^5 is past the cap already
    return std::min(MAX_LOGIN_WAIT_SECONDS, 1 << (failures - 1));
}

AuthResult AuthService::refuse_login(const QString& typed_name, const std::optional<User>& user,
                                     const QString& reason, const QString& message) {
    const QString name = printable_name(typed_name);
    const DateTime now = Clock::current()->now_utc();
    WriteUnit unit(session_);
    LoginFailureRepository failures(session_);
    LoginFailure row = failures.get_by_user_name(throttle_key(typed_name)).value_or(LoginFailure{});
    row.user_name = throttle_key(typed_name);
    row.failure_count += 1;
    row.last_failure = now;
    const int wait = login_wait_seconds(row.failure_count);
    row.blocked_until = now.add_seconds(wait);
    failures.update(row);
    log_audit(session_, {.action = "Login Failed",
                         .module = "Auth",
                         .record_id = user ? QString::number(user->id) : QString(),
                         .details = QStringLiteral("Failed Login: %1 (failure %2 in a row)")
                                        .arg(reason)
                                        .arg(row.failure_count),
                         .user = name});
    unit.commit();
    ORV_LOG_WARNING("Failed sign-in for user name '{}': {} (failure {} in a row; next try in {} s)",
                    name, reason, row.failure_count, wait);
    AuthResult result;
    result.error = message;
    result.retry_after_seconds = wait;
    return result;
}

AuthResult AuthService::authenticate(const QString& username, const QString& password) {
    AuthResult result;
    const DateTime started = Clock::current()->now_utc();
    if (const auto blocked =
            LoginFailureRepository(session_).get_by_user_name(throttle_key(username));
        blocked && started < blocked->blocked_until) {
        const auto left = std::chrono::ceil<std::chrono::seconds>(
            blocked->blocked_until.time_point() - started.time_point());
        result.retry_after_seconds = int(std::max<long long>(1, left.count()));
        result.error = QStringLiteral("Too many failed sign-ins. Try again in %1 s.")
                           .arg(result.retry_after_seconds);
        ORV_LOG_WARNING("Sign-in for user name '{}' refused: {} s of its wait are left.",
                        printable_name(username), result.retry_after_seconds);
        return result;
    }
    auto user = users_.get_by_username(username);
    if (!user) user = users_.get_by_email(username);
    if (!user) {
        return refuse_login(username, std::nullopt, QStringLiteral("unknown user name"),
                            QStringLiteral("Invalid username or password."));
    }
    if (!user->is_active) {
        return refuse_login(username, user, QStringLiteral("account disabled"),
                            QStringLiteral("Account is disabled. Please contact administrator."));
    }
    if (!verify_password(password, user->password_hash)) {
        return refuse_login(username, user, QStringLiteral("wrong password"),
                            QStringLiteral("Invalid username or password."));
    }
    WriteUnit unit(session_);
    LoginFailureRepository(session_).remove(throttle_key(username));
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const DateTime now = Clock::current()->now_utc();
    UserSession row;
    row.user_id = user->id;
    row.session_token = token_digest(token);
    row.login_time = now;
    row.last_active = now;
    row.is_active = true;
    insert_record(session_, row);
    user->last_login = now;
    users_.update(*user);
    log_audit(session_, {.action = "Login",
                         .module = "Auth",
                         .record_id = QString::number(user->id),
                         .details = QStringLiteral("Successful Login"),
                         .user = user->username});
    unit.commit();

    // From here on the audit trail names this person, in the company the program opens.
    const auto company = CompanyRepository(session_).get_first_active();
    AuditContext::set({user->username, user->id,
                       company ? std::optional<std::int64_t>(company->id) : std::nullopt});
    result.success = true;
    result.user = user;
    result.token = token;
    return result;
}

std::optional<User> AuthService::validate_session(const QString& session_token) {
    if (session_token.isEmpty()) return std::nullopt;
    WriteUnit unit(session_);
    auto row = users_.find_session(token_digest(session_token), true);
    if (!row) return std::nullopt;
    const DateTime now = Clock::current()->now_utc();
    const auto idle = now.time_point() - row->last_active.time_point();
    const auto timeout = std::chrono::minutes(get_settings().SESSION_TIMEOUT_MINUTES);
    auto user = users_.get_by_id(row->user_id);
    // A session of a user who has since been disabled or removed ends too.
    if (idle > timeout || !user || !user->is_active) {
        row->is_active = false;
        update_record(session_, *row);
        unit.commit();
        return std::nullopt;
    }
    row->last_active = now;
    update_record(session_, *row);
    unit.commit();
    return user;
}

void AuthService::logout(const QString& session_token) {
    WriteUnit unit(session_);
    auto row = users_.find_session(token_digest(session_token), false);
    if (!row) return;
    row->is_active = false;
    update_record(session_, *row);
    if (const auto user = users_.get_by_id(row->user_id)) {
        log_audit(session_, {.action = "Logout",
                             .module = "Auth",
                             .record_id = QString::number(user->id),
                             .user = user->username});
    }
    unit.commit();
    const auto actor = AuditContext::current();
    if (actor && actor->user_id == row->user_id) AuditContext::clear();
}

std::vector<User> AuthService::list_users() {
    return users_.list_by_username();
}

std::optional<User> AuthService::get_user(std::int64_t user_id) {
    return users_.get_by_id(user_id);
}

std::vector<Role> AuthService::list_roles() {
    return roles_.list_by_name();
}

QStringList AuthService::role_names(std::int64_t user_id) {
    return users_.role_names(user_id);
}

User AuthService::require_user(std::int64_t user_id) {
    auto user = users_.get_by_id(user_id);
    if (!user) throw ValidationError("User not found.");
    return *user;
}

std::int64_t AuthService::other_active_superusers(std::int64_t excluding) {
    return users_.count_active_superusers_except(excluding);
}

User AuthService::create_user(const NewUser& data, const std::optional<QString>& acting_user) {
    WriteUnit unit(session_);
    if (users_.get_by_username(data.username)) {
        throw ValidationError(QStringLiteral("Username '%1' already exists.").arg(data.username));
    }
    if (users_.get_by_email(data.email)) {
        throw ValidationError(QStringLiteral("Email '%1' is already registered.").arg(data.email));
    }
    User user;
    user.username = data.username;
    user.email = data.email;
    user.full_name = data.full_name;
    user.phone = data.phone;
    user.password_hash = hash_password(data.password);
    user.is_superuser = data.is_superuser;
    user.is_active = data.is_active;
    users_.add(user);
    if (data.role_ids && !data.role_ids->empty()) {
        users_.set_roles(user.id, *data.role_ids);
    } else if (const auto accountant = roles_.get_by_name(QStringLiteral("Accountant"))) {
        users_.set_roles(user.id, {accountant->id});
    }
    log_audit(session_, {.action = "Create",
                         .module = "Users",
                         .record_id = QString::number(user.id),
                         .details = QStringLiteral("Created User '%1' (Superuser: %2)")
                                        .arg(user.username, user.is_superuser ? "True" : "False"),
                         .user = who(acting_user)});
    unit.commit();
    return user;
}

User AuthService::update_user(std::int64_t user_id, const UserChanges& changes,
                              const std::optional<QString>& acting_user) {
    WriteUnit unit(session_);
    User user = require_user(user_id);
    const bool last_admin =
        user.is_superuser && user.is_active && other_active_superusers(user.id) == 0;
    if (last_admin && !changes.is_superuser) {
        throw ValidationError("Cannot remove Super Admin rights from the only active Super Admin.");
    }
    if (last_admin && !changes.is_active) {
        throw ValidationError("Cannot deactivate the only active Super Admin.");
    }
    user.full_name = changes.full_name;
    user.email = changes.email;
    user.phone = changes.phone;
    user.is_superuser = changes.is_superuser;
    user.is_active = changes.is_active;
    if (changes.new_password && !changes.new_password->trimmed().isEmpty()) {
        user.password_hash = hash_password(changes.new_password->trimmed());
    }
    users_.update(user);
    if (changes.role_ids) users_.set_roles(user.id, *changes.role_ids);
    log_audit(session_, {.action = "Update",
                         .module = "Users",
                         .record_id = QString::number(user.id),
                         .details = QStringLiteral("Updated User '%1'").arg(user.username),
                         .user = who(acting_user)});
    unit.commit();
    return user;
}

User AuthService::toggle_user_status(std::int64_t user_id, bool is_active,
                                     const std::optional<QString>& acting_user) {
    WriteUnit unit(session_);
    User user = require_user(user_id);
    if (!is_active && user.is_superuser && user.is_active &&
        other_active_superusers(user.id) == 0) {
        throw ValidationError("Cannot deactivate the only active Super Admin.");
    }
    user.is_active = is_active;
    users_.update(user);
    const QString action = is_active ? QStringLiteral("Activate") : QStringLiteral("Deactivate");
    log_audit(session_, {.action = action,
                         .module = "Users",
                         .record_id = QString::number(user.id),
                         .details = QStringLiteral("%1d User '%2'").arg(action, user.username),
                         .user = who(acting_user)});
    unit.commit();
    return user;
}

bool AuthService::delete_user(std::int64_t user_id, const std::optional<QString>& acting_user) {
    WriteUnit unit(session_);
    const User user = require_user(user_id);
    if (user.is_superuser) {
        const auto superusers = users_.count_superusers();
        const bool last_active = user.is_active && other_active_superusers(user.id) == 0;
        if (superusers <= 1 || last_active) {
            throw ValidationError("Cannot delete the only Super Admin in the system.");
        }
    }
    users_.soft_delete(user.id);
    log_audit(session_, {.action = "Delete",
                         .module = "Users",
                         .record_id = QString::number(user.id),
                         .details = QStringLiteral("Deleted User '%1'").arg(user.username),
                         .user = who(acting_user)});
    unit.commit();
    return true;
}

User AuthService::update_my_profile(std::int64_t user_id, const QString& full_name,
                                    const QString& email, const std::optional<QString>& phone,
                                    const std::optional<QString>& avatar_path) {
    WriteUnit unit(session_);
    User user = require_user(user_id);
    const QString wanted = email.trimmed();
    if (const auto other = users_.get_by_email(wanted); other && other->id != user.id) {
        throw ValidationError(
            QStringLiteral("Email '%1' is already in use by another user.").arg(wanted));
    }
    user.full_name = full_name.trimmed();
    user.email = wanted;
    const QString p = phone.value_or(QString()).trimmed();
    user.phone = p.isEmpty() ? std::nullopt : std::optional<QString>(p);
    user.avatar_path = avatar_path;
    users_.update(user);
    log_audit(session_, {.action = "UpdateProfile",
                         .module = "Users",
                         .record_id = QString::number(user.id),
                         .details = QStringLiteral("User updated profile details"),
                         .user = user.username});
    unit.commit();
    return user;
}

bool AuthService::change_my_password(std::int64_t user_id, const QString& current_password,
                                     const QString& new_password) {
    WriteUnit unit(session_);
    User user = require_user(user_id);
    if (!verify_password(current_password, user.password_hash)) {
        throw ValidationError("Current password is incorrect.");
    }
    if (const QString problem = password_rule_problem(new_password, QStringLiteral("New password"));
        !problem.isEmpty()) {
        throw ValidationError(problem);
    }
    user.password_hash = hash_password(new_password);
    users_.update(user);
    log_audit(session_, {.action = "ChangePassword",
                         .module = "Users",
                         .record_id = QString::number(user.id),
                         .details = QStringLiteral("User changed password"),
                         .user = user.username});
    unit.commit();
    return true;
}

bool AuthService::has_permission(const User& user, const QString& permission_code) {
    if (user.is_superuser) return true;
    if (users_.role_names(user.id).contains(SUPER_ADMIN)) return true;
    return users_.permission_codes(user.id).contains(permission_code);
}

}  // namespace orv
