#pragma once

#include <QString>

namespace orv {

// Argon2id password hashes in the standard encoded form
// ($argon2id$v=19$m=...,t=...,p=...$salt$hash). New hashes use the costs of the
// settings (16-byte salt, 32-byte hash); verification reads them from the string.
class PasswordHasher {
public:
    static QString hash_password(const QString& password);
    // False on a mismatch and on any malformed or foreign stored string.
    static bool verify_password(const QString& password, const QString& password_hash);
};

}  // namespace orv
