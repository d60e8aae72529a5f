#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <QString>

#include "app/services/credential_store.h"
#include "app/utils/fernet.h"

namespace orv {

// Keeps the backup subsystem's secrets (the customer's backup key and the
// Google Drive token) in the system credential store under SERVICE_NAME, out
// of the database and out of files.
//
// When the store refuses a write, the value is kept in this object's memory
// for the rest of the run: never in the process environment, which child
// processes (the browser of a Google sign-in) would inherit. Values given by
// the user through the environment are still read.
class SecurityVault {
public:
    static constexpr const char* SERVICE_NAME = "Orvessa_ERP";
    static constexpr const char* BACKUP_KEY_NAME = "gdrive_backup_encryption_key";
    static constexpr const char* GDRIVE_TOKEN_NAME = "gdrive_oauth_token";

    // The backup key and whether it outlives this process. A key generated in
    // this run that no store accepted is not durable: an archive made with it
    // could never be restored once the program has closed.
    struct BackupKey {
        QString key;
        bool durable = false;
    };

    // `keygen_lock_database`: the database beside whose lock file first-time key
    // generation is made exclusive across processes (none: only across threads).
    explicit SecurityVault(std::shared_ptr<CredentialStore> store,
                           std::filesystem::path keygen_lock_database = {});

    // True when the credential store accepted the value; otherwise it is kept
    // in memory for this run and false is returned.
    bool set_secret(const QString& key_name, const QString& secret_value);
    // The store's value; else the environment variable `key_name` when set and
    // not empty; else a value kept in memory after a failed write; else the
    // variable "VAULT_" + upper-cased `key_name` when set; else `default_value`.
    std::optional<QString> get_secret(const QString& key_name,
                                      const std::optional<QString>& default_value = std::nullopt);
    // Removes the store's entry; false on any error, a missing entry included.
    bool delete_secret(const QString& key_name);

    std::optional<QString> get_gdrive_token();
    bool set_gdrive_token(const QString& token_json_str);
    bool delete_gdrive_token();

    // The backup key, generated on first need (32 random bytes, URL-safe Base64).
    QString get_backup_encryption_key();
    BackupKey backup_key();
    // The backup key if one is kept (store, environment or memory); never
    // generates one, as reading an archive with a new key can only fail.
    std::optional<QString> stored_backup_key();
    // Stores a key after trimming blanks; false when it is not a valid Fernet
    // key (nothing changes) or when the store refused it (kept in memory, and
    // as the user's own key it still counts as durable).
    bool set_backup_encryption_key(const QString& key_str);
    // A cipher on `custom_key` when given, else on the backup key. Throws
    // std::invalid_argument for a malformed custom key.
    Fernet get_backup_fernet(const QString& custom_key = {});

    // Replaces the credential store and forgets every value kept in memory.
    void use_store(std::shared_ptr<CredentialStore> store);

private:
    enum class Source { NONE, STORE, ENVIRONMENT, MEMORY };
    struct Lookup {
        std::optional<QString> value;
        Source source = Source::NONE;
        bool user_supplied = false;
        bool store_failed = false;
    };
    struct Remembered {
        QString value;
        bool user_supplied = false;
    };

    Lookup lookup(const QString& key_name);
    bool store_secret(const QString& key_name, const QString& value, bool user_supplied);
    std::shared_ptr<CredentialStore> store();

    std::mutex mutex_;  // guards store_ and remembered_
    std::shared_ptr<CredentialStore> store_;
    std::map<QString, Remembered> remembered_;
    std::mutex key_generation_mutex_;
    std::filesystem::path keygen_lock_database_;
};

// The process's vault over the system credential store, created on first use.
SecurityVault& vault();

}  // namespace orv
