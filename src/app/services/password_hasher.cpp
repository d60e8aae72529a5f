/*
 * Produces and checks Argon2id password hashes in the library's encoded string form. hash_password
 * reads the cost settings, raises each to a minimum, draws a fresh random salt from OpenSSL and
 * lets libargon2 write the encoded string. verify_password hands the stored string to libargon2,
 * which reads the salt and costs back from it.
 */
#include "app/services/password_hasher.h"

#include <stdexcept>
#include <vector>

#include <argon2.h>
#include <openssl/rand.h>

#include "app/config/settings.h"

namespace orv {
namespace {
constexpr size_t SALT_LEN = 16;
constexpr size_t HASH_LEN = 32;
}  // namespace

QString PasswordHasher::hash_password(const QString& password) {
    const Settings& s = get_settings();
    // Each cost is floored so that a zero or negative setting still gives usable parameters: time
    // and parallelism at least 1, memory at least 8 KiB.
    const auto t = uint32_t(std::max(1, s.ARGON2_TIME_COST));
    const auto m = uint32_t(std::max(8, s.ARGON2_MEMORY_KIB));
    const auto p = uint32_t(std::max(1, s.ARGON2_PARALLELISM));
    unsigned char salt[SALT_LEN];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw std::runtime_error("No random source for the salt");
    const QByteArray pwd = password.toUtf8();
    const size_t encoded_len = argon2_encodedlen(t, m, p, SALT_LEN, HASH_LEN, Argon2_id);
    std::vector<char> encoded(encoded_len);
    const int rc = argon2id_hash_encoded(t, m, p, pwd.constData(), size_t(pwd.size()), salt,
                                         SALT_LEN, HASH_LEN, encoded.data(), encoded.size());
    if (rc != ARGON2_OK) {
        throw std::runtime_error(std::string("Password hashing failed: ") +
                                 argon2_error_message(rc));
    }
    return QString::fromLatin1(encoded.data());
}

bool PasswordHasher::verify_password(const QString& password, const QString& password_hash) {
    // A string without the Argon2id prefix, including an empty one, is refused without calling the
    // library.
    if (!password_hash.startsWith(QLatin1String("$argon2id$"))) return false;
    const QByteArray encoded = password_hash.toLatin1();
    const QByteArray pwd = password.toUtf8();
    try {
        return argon2id_verify(encoded.constData(), pwd.constData(), size_t(pwd.size())) ==
               ARGON2_OK;
    } catch (...) {
        return false;
    }
}

}  // namespace orv
