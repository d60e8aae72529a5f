#include "app/config/settings.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <vector>

#include <unistd.h>

extern char** environ;

namespace orv {
namespace {

std::filesystem::path ensure_dir(const std::filesystem::path& p) {
    std::filesystem::create_directories(p);  // throws filesystem_error with the OS reason
    return p;
}

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

int to_int(const std::string& key, const std::string& value) {
    const std::string v = trim(value);
    try {
        size_t used = 0;
        const long long n = std::stoll(v, &used, 10);
        if (used != v.size() || n < INT32_MIN || n > INT32_MAX) throw std::invalid_argument(v);
        return static_cast<int>(n);
    } catch (const std::exception&) {
        throw SettingsError("Invalid value for setting " + key + ": '" + value +
                            "' is not an integer");
    }
}

bool to_bool(const std::string& key, const std::string& value) {
    std::string v = trim(value);
    for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
    if (v == "false" || v == "no" || v == "off" || v == "0") return false;
    throw SettingsError("Invalid value for setting " + key + ": '" + value + "' is not a boolean");
}

using Setter = std::function<void(Settings&, const std::string& key, const std::string& value)>;

const std::map<std::string, Setter>& setters() {
    static const std::map<std::string, Setter> table = [] {
        std::map<std::string, Setter> t;
        auto text = [](QString Settings::*m) {
            return [m](Settings& s, const std::string&, const std::string& v) {
                s.*m = QString::fromStdString(v);
            };
        };
        auto integer = [](int Settings::*m) {
            return [m](Settings& s, const std::string& k, const std::string& v) {
                s.*m = to_int(k, v);
            };
        };
        t["APP_NAME"] = text(&Settings::APP_NAME);
        t["APP_VERSION"] = text(&Settings::APP_VERSION);
        t["APP_AUTHOR"] = text(&Settings::APP_AUTHOR);
        t["BASE_DIR"] = [](Settings& s, const std::string&, const std::string& v) {
            s.BASE_DIR = std::filesystem::path(v);
        };
        t["DB_FILENAME"] = text(&Settings::DB_FILENAME);
        t["PASSWORD_HASH_SCHEME"] = text(&Settings::PASSWORD_HASH_SCHEME);
        t["SESSION_TIMEOUT_MINUTES"] = [](Settings& s, const std::string& k, const std::string& v) {
            // Below a minute every session would end at once, on every page.
            const int minutes = to_int(k, v);
            if (minutes < 1) {
                throw SettingsError("Invalid value for setting " + k + ": '" + v +
                                    "' is less than 1 minute");
            }
            s.SESSION_TIMEOUT_MINUTES = minutes;
        };
        t["DEFAULT_CURRENCY_SYMBOL"] = text(&Settings::DEFAULT_CURRENCY_SYMBOL);
        t["DEFAULT_CURRENCY_CODE"] = text(&Settings::DEFAULT_CURRENCY_CODE);
        t["DEFAULT_DECIMAL_PLACES"] = integer(&Settings::DEFAULT_DECIMAL_PLACES);
        t["DEFAULT_QTY_DECIMAL_PLACES"] = integer(&Settings::DEFAULT_QTY_DECIMAL_PLACES);
        t["DEFAULT_THEME"] = text(&Settings::DEFAULT_THEME);
        t["AUTO_BACKUP_ON_EXIT"] = [](Settings& s, const std::string& k, const std::string& v) {
            s.AUTO_BACKUP_ON_EXIT = to_bool(k, v);
        };
        t["MAX_BACKUP_RETENTION"] = integer(&Settings::MAX_BACKUP_RETENTION);
        t["ARGON2_TIME_COST"] = integer(&Settings::ARGON2_TIME_COST);
        t["ARGON2_MEMORY_KIB"] = integer(&Settings::ARGON2_MEMORY_KIB);
        t["ARGON2_PARALLELISM"] = integer(&Settings::ARGON2_PARALLELISM);
        t["GOOGLE_DRIVE_API_URL"] = text(&Settings::GOOGLE_DRIVE_API_URL);
        t["GOOGLE_DRIVE_UPLOAD_URL"] = text(&Settings::GOOGLE_DRIVE_UPLOAD_URL);
        t["GOOGLE_OAUTH_AUTH_URL"] = text(&Settings::GOOGLE_OAUTH_AUTH_URL);
        t["GOOGLE_OAUTH_TOKEN_URL"] = text(&Settings::GOOGLE_OAUTH_TOKEN_URL);
        return t;
    }();
    return table;
}

void apply(Settings& s, const EnvironmentMap& values) {
    for (const auto& [key, value] : values) {
        const auto it = setters().find(upper(key));
        if (it != setters().end()) it->second(s, it->first, value);
    }
}

}  // namespace

std::filesystem::path Settings::DATA_DIR() const {
    return ensure_dir(BASE_DIR / "data");
}
std::filesystem::path Settings::BACKUP_DIR() const {
    return ensure_dir(BASE_DIR / "backups");
}
std::filesystem::path Settings::LOG_DIR() const {
    return ensure_dir(BASE_DIR / "logs");
}
std::filesystem::path Settings::ATTACHMENT_DIR() const {
    return ensure_dir(DATA_DIR() / "attachments");
}
std::filesystem::path Settings::DB_PATH() const {
    return DATA_DIR() / DB_FILENAME.toStdString();
}

QString Settings::DATABASE_URI() const {
    QString path = QString::fromStdString(DB_PATH().string());
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral("sqlite:///") + path;
}

std::filesystem::path application_root_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) return exe.parent_path();
    return std::filesystem::current_path();
}

EnvironmentMap parse_env_file(const std::string& contents) {
    EnvironmentMap out;
    std::istringstream in(contents);
    std::string line;
    while (std::getline(in, line)) {
        std::string l = trim(line);
        if (l.empty() || l[0] == '#') continue;
        if (l.rfind("export ", 0) == 0) l = trim(l.substr(7));
        const auto eq = l.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(l.substr(0, eq));
        std::string value = trim(l.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        } else if (const auto hash = value.find(" #"); hash != std::string::npos) {
            value = trim(value.substr(0, hash));  // an unquoted value may carry a comment
        }
        if (!key.empty()) out[key] = value;
    }
    return out;
}

Settings load_settings(const EnvironmentMap& env_file, const EnvironmentMap& environment,
                       const std::filesystem::path& default_base_dir) {
    Settings s;
    s.BASE_DIR = default_base_dir;
    apply(s, env_file);
    apply(s, environment);
    return s;
}

Settings load_settings_from_process() {
    EnvironmentMap file_values;
    std::ifstream in(".env", std::ios::binary);
    if (in) {
        std::ostringstream buf;
        buf << in.rdbuf();
        file_values = parse_env_file(buf.str());
    }
    EnvironmentMap env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = entry.substr(0, eq);
        if (setters().count(upper(key)) != 0) env[key] = entry.substr(eq + 1);
    }
    return load_settings(file_values, env, application_root_dir());
}

const Settings& get_settings() {
    static const Settings settings = load_settings_from_process();
    return settings;
}

}  // namespace orv
