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

}  // namespace orv
