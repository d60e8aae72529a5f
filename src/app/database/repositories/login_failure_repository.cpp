#include "app/database/repositories/login_failure_repository.h"

namespace orv {

std::optional<LoginFailure> LoginFailureRepository::get_by_user_name(
    const QString& user_name) const {
    return find_first("WHERE user_name = ? ORDER BY id LIMIT 1", {user_name});
}

void LoginFailureRepository::remove(const QString& user_name) {
    session().execute("DELETE FROM login_failures WHERE user_name = ?", {user_name});
}

}  // namespace orv
