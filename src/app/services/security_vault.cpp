/*
 * Reads and writes the backup secrets through a replaceable CredentialStore. When the store
 * refuses a write, it falls back to environment variables and to a map kept in memory. lookup is
 * the single read path and fixes the priority order; store_secret is the single write path and
 * keeps remembered_ in line with each write's outcome. mutex_ guards the store pointer and the
 * map, while key_generation_mutex_ and an optional file lock serialise first-time backup-key
 * creation. vault() gives the process-wide instance, built over the system keychain and the
 * settings' database path.
 */
#include "app/services/security_vault.h"

#include <cstdlib>

#include "app/config/settings.h"
#include "app/database/database_file_lock.h"
#include "app/services/keychain_credential_store.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

// Returns nullopt only when the variable is unset; a variable that is set but empty comes back as
// an empty string, which the callers treat differently.
std::optional<QString> environment(const QString& name) {
    const char* v = std::getenv(name.toLocal8Bit().constData());
    if (v == nullptr) return std::nullopt;
    return QString::fromLocal8Bit(v);
}

// For example, "gdrive_oauth_token" gives "VAULT_GDRIVE_OAUTH_TOKEN".
QString fallback_variable(const QString& key_name) {
    return QStringLiteral("VAULT_") + key_name.toUpper();
}

constexpr auto KEYGEN_LOCK_WAIT = std::chrono::seconds(30);

}  // namespace

SecurityVault::SecurityVault(std::shared_ptr<CredentialStore> store,
                             std::filesystem::path keygen_lock_database)
    : store_(std::move(store)), keygen_lock_database_(std::move(keygen_lock_database)) {}

// Returns a copy of the shared pointer taken under the lock, so a concurrent use_store cannot drop
// the store while a caller is still using it. The caller's store call then runs without mutex_
// held.
std::shared_ptr<CredentialStore> SecurityVault::store() {
    std::lock_guard lock(mutex_);
    return store_;
}

void SecurityVault::use_store(std::shared_ptr<CredentialStore> store) {
    std::lock_guard lock(mutex_);
    store_ = std::move(store);
    // Values kept in memory were recorded against the old store's refusals, so they are dropped
    // together with it.
    remembered_.clear();
}

SecurityVault::Lookup SecurityVault::lookup(const QString& key_name) {
    Lookup out;
    // The store is asked first, without mutex_ held; a value it returns wins over every fallback.
    const auto reply = store()->read(QString::fromLatin1(SERVICE_NAME), key_name);
    if (reply.ok()) {
        out.value = reply.value;
        out.source = Source::STORE;
        return out;
    }
    // Only a FAILED status marks the read as failed; any other non-ok status simply moves on to
    // the fallbacks.
    if (reply.status == CredentialStore::Status::FAILED) {
        out.store_failed = true;
        ORV_LOG_DEBUG("Could not read '{}' from the system credential store: {}", key_name,
                      reply.error);
    }
    // The plain variable counts only when it is non-empty, whereas the VAULT_ form below counts
    // even when empty.
    if (auto v = environment(key_name); v && !v->isEmpty()) {
        out.value = v;
        out.source = Source::ENVIRONMENT;
        return out;
    }
    {
        std::lock_guard lock(mutex_);
        // Memory ranks after the plain variable and before the VAULT_ one, and it carries whether
        // the user supplied the value.
        if (auto it = remembered_.find(key_name); it != remembered_.end()) {
            out.value = it->second.value;
            out.source = Source::MEMORY;
            out.user_supplied = it->second.user_supplied;
            return out;
        }
    }
    // When nothing matches, value stays empty and source stays NONE, while store_failed still
    // reports a failed store read.
    if (auto v = environment(fallback_variable(key_name))) {
        out.value = v;
        out.source = Source::ENVIRONMENT;
    }
    return out;
}

bool SecurityVault::store_secret(const QString& key_name, const QString& value,
                                 bool user_supplied) {
    // The write runs before mutex_ is taken; the lock is held only to update remembered_ with the
    // outcome.
    const auto reply = store()->write(QString::fromLatin1(SERVICE_NAME), key_name, value);
    std::lock_guard lock(mutex_);
    if (reply.ok()) {
        remembered_.erase(key_name);  // the store's value is the one in force now
        return true;
    }
    ORV_LOG_WARNING(
        "Could not store '{}' in the system credential store ({}); it is kept in memory until "
        "the program closes.",
        key_name, reply.error);
    // Replaces any earlier remembered value for the name, so the latest refused write is the one
    // in force for this run.
    remembered_[key_name] = Remembered{value, user_supplied};
    return false;
}

bool SecurityVault::set_secret(const QString& key_name, const QString& secret_value) {
    return store_secret(key_name, secret_value, true);
}

std::optional<QString> SecurityVault::get_secret(const QString& key_name,
                                                 const std::optional<QString>& default_value) {
    auto found = lookup(key_name);
    // A value from any source, even an empty string from the VAULT_ variable, is returned in
    // preference to default_value.
    return found.value ? found.value : default_value;
}

bool SecurityVault::delete_secret(const QString& key_name) {
    const auto reply = store()->remove(QString::fromLatin1(SERVICE_NAME), key_name);
    if (!reply.ok()) {
        ORV_LOG_DEBUG("Could not delete '{}' from the system credential store: {}", key_name,
                      reply.error);
    }
    // A failure is only logged at debug level; the caller learns of it through the return value.
    return reply.ok();
}

std::optional<QString> SecurityVault::get_gdrive_token() {
    return get_secret(QString::fromLatin1(GDRIVE_TOKEN_NAME));
}

bool SecurityVault::set_gdrive_token(const QString& token_json_str) {
    return set_secret(QString::fromLatin1(GDRIVE_TOKEN_NAME), token_json_str);
}

bool SecurityVault::delete_gdrive_token() {
    return delete_secret(QString::fromLatin1(GDRIVE_TOKEN_NAME));
}

QString SecurityVault::get_backup_encryption_key() {
    return backup_key().key;
}

SecurityVault::BackupKey SecurityVault::backup_key() {
    const QString name = QString::fromLatin1(BACKUP_KEY_NAME);
    // A key counts as durable unless it lives only in memory as a generated key. A user's key kept
    // in memory still counts, as does any key from the store or the environment.
    auto durable_of = [](const Lookup& l) { return l.source != Source::MEMORY || l.user_supplied; };
    // Generation is exclusive across threads and processes, so that two first
    // backups never encrypt with two keys of which only one stays stored.
    std::lock_guard generation(key_generation_mutex_);
    // Fast path: an existing non-empty key is returned without taking the file lock.
    if (auto found = lookup(name); found.value && !found.value->isEmpty()) {
        return {*found.value, durable_of(found)};
    }
    std::unique_ptr<DatabaseFileLock> file_lock;
    if (!keygen_lock_database_.empty()) {
        file_lock = std::make_unique<DatabaseFileLock>(keygen_lock_database_,
                                                       DatabaseFileLock::Region::KEY_GENERATION);
        // If the file lock is not obtained within 30 seconds, generation still goes ahead,
        // serialised only among this process's threads.
        if (!file_lock->lock(DatabaseFileLock::Mode::EXCLUSIVE, KEYGEN_LOCK_WAIT)) {
            ORV_LOG_WARNING("Could not lock backup key generation: {}", file_lock->error());
        }
    }
    // This second lookup runs under both locks, so a key stored meanwhile by another thread or
    // process is used instead of a new one.
    const auto found = lookup(name);  // another program may have stored one meanwhile
    if (found.value && !found.value->isEmpty()) return {*found.value, durable_of(found)};

    QString key = QString::fromLatin1(Fernet::generate_key());
    // store_failed comes from the second lookup. The new key is then kept only in memory, not as
    // user-supplied, so it is reported as not durable now and on later lookups.
    if (found.store_failed) {
        // The store may hold a key that it could not give us just now; writing
        // over it would orphan every archive made with it.
        std::lock_guard lock(mutex_);
        remembered_[name] = Remembered{key, false};
        ORV_LOG_WARNING(
            "Generated a new customer backup encryption key, but the system credential store "
            "could not be read, so it was not stored.");
        return {key, false};
    }
    // On refusal, store_secret keeps the key in memory with user_supplied false, so durable_of
    // also treats later lookups of it as not durable.
    if (!store_secret(name, key, false)) {
        ORV_LOG_WARNING(
            "Generated a new customer backup encryption key; it could not be stored durably.");
        return {key, false};
    }
    // Read back what the store holds now, in case a program without the lock wrote too.
    const auto check = store()->read(QString::fromLatin1(SERVICE_NAME), name);
    // If the read-back fails or comes back empty, the generated key is kept. Otherwise the store's
    // value replaces it, so the caller encrypts with the key that later lookups will find.
    if (check.ok() && !check.value.isEmpty()) key = check.value;
    ORV_LOG_INFO(
        "Generated and stored a new customer backup encryption key in the system "
        "credential store.");
    return {key, true};
}

std::optional<QString> SecurityVault::stored_backup_key() {
    auto found = lookup(QString::fromLatin1(BACKUP_KEY_NAME));
    // An empty value, such as an empty VAULT_ variable, counts as no key.
    if (found.value && !found.value->isEmpty()) return found.value;
    return std::nullopt;
}

bool SecurityVault::set_backup_encryption_key(const QString& key_str) {
    const QString key = key_str.trimmed();
    // The check runs before the generation lock is taken, so an invalid key returns false without
    // touching the store or memory.
    if (!Fernet::is_valid_key(key.toLatin1())) {
        ORV_LOG_ERROR("Invalid Fernet encryption key format: {}",
                      "Fernet key must be 32 url-safe base64-encoded bytes.");
        return false;
    }
    // Holding the generation lock keeps a user's key from landing between a first-time
    // generation's lookup and its write.
    std::lock_guard generation(key_generation_mutex_);
    return store_secret(QString::fromLatin1(BACKUP_KEY_NAME), key, true);
}

Fernet SecurityVault::get_backup_fernet(const QString& custom_key) {
    // A non-empty custom key bypasses the vault entirely. An empty one falls back to the kept key,
    // which may generate and store a new one.
    if (!custom_key.isEmpty()) return Fernet(custom_key.toLatin1());
    return Fernet(get_backup_encryption_key().toLatin1());
}

// Created on the first call; C++ makes the initialisation of this static local thread-safe.
SecurityVault& vault() {
    // Never destroyed: the credential store's thread must not be torn down
    // during static destruction, after Qt has gone.
    static SecurityVault* instance =
        new SecurityVault(std::make_shared<KeychainCredentialStore>(), get_settings().DB_PATH());
    return *instance;
}

}  // namespace orv
