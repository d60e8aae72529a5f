#pragma once

#include <QStringList>

#include "app/database/models/user.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class UserRepository : public BaseRepository<User> {
public:
    using BaseRepository::BaseRepository;
    std::optional<User> get_by_username(const QString& username) const;
    std::optional<User> get_by_email(const QString& email) const;
    std::vector<std::int64_t> role_ids(std::int64_t user_id) const;
    QStringList role_names(std::int64_t user_id) const;
    // The codes of every permission the user's roles hold.
    QStringList permission_codes(std::int64_t user_id) const;
    // Replaces the user's roles with `role_ids` (unknown ids are ignored).
    void set_roles(std::int64_t user_id, const std::vector<std::int64_t>& role_ids);
    // The users not deleted, by user name.
    std::vector<User> list_by_username() const;
    // How many users not deleted are super users.
    std::int64_t count_superusers() const;
    // How many active super users not deleted there are besides `excluding`.
    std::int64_t count_active_superusers_except(std::int64_t excluding) const;
    // The login session whose token has this digest (only an active one when
    // `active_only`).
    std::optional<UserSession> find_session(const QString& token_digest, bool active_only) const;
    // The user's name, deleted or not; none for an unknown id.
    std::optional<QString> username_of(std::int64_t user_id) const;
};

}  // namespace orv
