#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"

namespace orv {

// A person who may log in.
struct User : TimestampMixin, SoftDeleteMixin {
    static constexpr const char* TABLE = "users";

    std::int64_t id = 0;
    QString username;
    QString email;
    QString full_name;
    QString password_hash;  // Argon2id encoded string
    std::optional<QString> phone;
    std::optional<QString> avatar_path;
    bool is_active = true;
    bool is_superuser = false;
    std::optional<DateTime> last_login;  // UTC

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(username, Col("username", "VARCHAR(80)").index().unique());
        v(email, Col("email", "VARCHAR(120)").index().unique());
        v(full_name, Col("full_name", "VARCHAR(150)"));
        v(password_hash, Col("password_hash", "VARCHAR(255)"));
        v(phone, Col("phone", "VARCHAR(50)"));
        v(avatar_path, Col("avatar_path", "VARCHAR(255)"));
        v(is_active, Col("is_active"));
        v(is_superuser, Col("is_superuser"));
        v(last_login, Col("last_login"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
};

struct Permission {
    static constexpr const char* TABLE = "permissions";

    std::int64_t id = 0;
    QString code;  // e.g. "sales.view"
    QString name;
    QString module;
    std::optional<QString> description;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(code, Col("code", "VARCHAR(80)").index().unique());
        v(name, Col("name", "VARCHAR(120)"));
        v(module, Col("module", "VARCHAR(60)").index());
        v(description, Col("description", "VARCHAR(255)"));
    }
};

struct Role : TimestampMixin {
    static constexpr const char* TABLE = "roles";

    std::int64_t id = 0;
    QString name;
    std::optional<QString> description;
    bool is_system = false;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(name, Col("name", "VARCHAR(80)").index().unique());
        v(description, Col("description", "VARCHAR(255)"));
        v(is_system, Col("is_system"));
        visit_timestamps(v);
    }
};

struct RolePermission {
    static constexpr const char* TABLE = "role_permissions";

    std::int64_t role_id = 0;
    std::int64_t permission_id = 0;

    template <class V>
    void visit(V& v) {
        v(role_id, Col("role_id").primary_key().references("roles", "CASCADE"));
        v(permission_id, Col("permission_id").primary_key().references("permissions", "CASCADE"));
    }
};

struct UserRole {
    static constexpr const char* TABLE = "user_roles";

    std::int64_t user_id = 0;
    std::int64_t role_id = 0;

    template <class V>
    void visit(V& v) {
        v(user_id, Col("user_id").primary_key().references("users", "CASCADE"));
        v(role_id, Col("role_id").primary_key().references("roles", "CASCADE"));
    }
};

// One login. The token itself is never stored: session_token holds its SHA-256.
struct UserSession {
    static constexpr const char* TABLE = "user_sessions";

    std::int64_t id = 0;
    std::int64_t user_id = 0;
    QString session_token;
    DateTime login_time;
    DateTime last_active;
    std::optional<QString> ip_address;
    bool is_active = true;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(user_id, Col("user_id").index().references("users", "CASCADE"));
        v(session_token, Col("session_token", "VARCHAR(128)").index().unique());
        v(login_time, Col("login_time"));
        v(last_active, Col("last_active"));
        v(ip_address, Col("ip_address", "VARCHAR(45)"));
        v(is_active, Col("is_active"));
    }
};

// Failed sign-ins under one user name as typed (lower-cased, whether or not
// such a user exists), so that repeated guesses wait longer each time, also
// after a restart. A successful sign-in under the name removes the row.
struct LoginFailure {
    static constexpr const char* TABLE = "login_failures";

    std::int64_t id = 0;
    QString user_name;
    std::int64_t failure_count = 0;
    DateTime last_failure;   // UTC
    DateTime blocked_until;  // UTC: no password is checked for the name before this

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(user_name, Col("user_name", "VARCHAR(150)").index().unique());
        v(failure_count, Col("failure_count"));
        v(last_failure, Col("last_failure"));
        v(blocked_until, Col("blocked_until"));
    }
};

}  // namespace orv
