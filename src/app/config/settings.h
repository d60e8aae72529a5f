#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <QString>

namespace orv {

// A setting whose value cannot be converted to its type; the message names the key.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The installation's configuration, read once per process from the defaults,
// a ".env" file in the working directory and the environment.
class Settings {
public:
    QString APP_NAME = QStringLiteral("Enterprise Accounting & Inventory");
    QString APP_VERSION = QStringLiteral("1.0.0");
    QString APP_AUTHOR = QStringLiteral("Enterprise Suite");
    std::filesystem::path BASE_DIR;
    QString DB_FILENAME = QStringLiteral("enterprise_accounting.db");
    QString PASSWORD_HASH_SCHEME = QStringLiteral("argon2");
    int SESSION_TIMEOUT_MINUTES = 120;
    QString DEFAULT_CURRENCY_SYMBOL = QStringLiteral("₹");
    QString DEFAULT_CURRENCY_CODE = QStringLiteral("INR");
    int DEFAULT_DECIMAL_PLACES = 2;
    int DEFAULT_QTY_DECIMAL_PLACES = 2;
    QString DEFAULT_THEME = QStringLiteral("dark");
    bool AUTO_BACKUP_ON_EXIT = true;
    int MAX_BACKUP_RETENTION = 30;
    // Cost of new Argon2id password hashes (stored hashes carry their own).
    int ARGON2_TIME_COST = 3;
    int ARGON2_MEMORY_KIB = 65536;
    int ARGON2_PARALLELISM = 4;
    // Google's endpoints for the cloud backup; tests point them at a loopback server.
    QString GOOGLE_DRIVE_API_URL = QStringLiteral("https://www.googleapis.com/drive/v3");
    QString GOOGLE_DRIVE_UPLOAD_URL = QStringLiteral("https://www.googleapis.com/upload/drive/v3");
    QString GOOGLE_OAUTH_AUTH_URL = QStringLiteral("https://accounts.google.com/o/oauth2/auth");
    QString GOOGLE_OAUTH_TOKEN_URL = QStringLiteral("https://oauth2.googleapis.com/token");

    // Derived paths; each directory is created (with its parents) when asked for.
    std::filesystem::path DATA_DIR() const;
    std::filesystem::path BACKUP_DIR() const;
    std::filesystem::path LOG_DIR() const;
    std::filesystem::path ATTACHMENT_DIR() const;
    std::filesystem::path DB_PATH() const;
    QString DATABASE_URI() const;
};

using EnvironmentMap = std::map<std::string, std::string>;

// The directory that holds the program's own installed files (the executable's directory).
std::filesystem::path application_root_dir();

// Parses the common environment-file form: KEY=VALUE per line, blank lines and
// lines starting with '#' ignored, values optionally quoted, optional "export ".
EnvironmentMap parse_env_file(const std::string& contents);

// Builds settings from the defaults, then `env_file` entries, then `environment`
// entries (keys matched without regard to letter case; the environment wins).
// Throws SettingsError naming the key when a value does not convert.
Settings load_settings(const EnvironmentMap& env_file, const EnvironmentMap& environment,
                       const std::filesystem::path& default_base_dir);

// The same from the real sources: ".env" in the current directory and the process environment.
Settings load_settings_from_process();

// The process's one settings object, built on first use.
const Settings& get_settings();

}  // namespace orv
