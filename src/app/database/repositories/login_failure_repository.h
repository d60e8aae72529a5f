#pragma once

#include "app/database/models/user.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class LoginFailureRepository : public BaseRepository<LoginFailure> {
public:
    using BaseRepository::BaseRepository;
    // `user_name` in the stored form (lower-cased).
    std::optional<LoginFailure> get_by_user_name(const QString& user_name) const;
    void remove(const QString& user_name);
};

}  // namespace orv
