#include "app/services/google_drive_backup_service.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include "app/config/settings.h"
#include "app/services/audit_trail.h"
#include "app/services/google_client_config.h"
#include "app/services/security_vault.h"
#include "app/utils/logger.h"

namespace orv {
namespace fs = std::filesystem;

namespace {

constexpr qint64 DOWNLOAD_CHUNK = 1048576;
const QString NOT_CONNECTED = QStringLiteral("Google Drive is not connected.");

QString text(const fs::path& p) {
    return QString::fromStdString(p.string());
}

QJsonObject default_config() {
    return QJsonObject{{"enabled", false},
                       {"auto_backup_enabled", true},
                       {"frequency", "Daily"},
                       {"preferred_time", "02:00"},
                       {"keep_backups", 30},
                       {"custom_client_config_path", ""},
                       {"last_backup_time", QJsonValue::Null},
                       {"last_backup_status", QJsonValue::Null},
                       {"last_backup_file", QJsonValue::Null},
                       {"connected_account_email", QJsonValue::Null},
                       {"connected_account_name", QJsonValue::Null}};
}

QJsonObject json_object(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    return doc.isObject() ? doc.object() : QJsonObject{};
}

// Drive query literals are single-quoted; a quote or backslash inside is escaped.
QString quoted(QString value) {
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

bool transient(const DriveHttpResponse& r) {
    if (!r.answered()) return !r.aborted;
    return r.status == 429 || r.status == 500 || r.status == 502 || r.status == 503 ||
           r.status == 504;
}

// "Google Drive API error: {reason}": Google's own explanation when the body
// carries one (e.g. the storage quota), else the HTTP reason phrase.
QString api_error(const DriveHttpResponse& r) {
    if (!r.answered()) return r.network_error;
    const QJsonObject body = json_object(r.body);
    QString reason = body.value("error").toObject().value("message").toString();
    if (reason.isEmpty()) reason = QString::fromLatin1(r.reason);
    if (reason.isEmpty()) reason = QStringLiteral("HTTP %1").arg(r.status);
    return QStringLiteral("Google Drive API error: ") + reason;
}

QByteArray form(const std::vector<std::pair<QString, QString>>& fields) {
    QByteArray out;
    for (const auto& [k, v] : fields) {
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    return out;
}

QString property_text(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// The server's "Range: bytes=0-N" after a partial upload: the next offset (0 without one).
std::optional<qint64> next_offset(const DriveHttpResponse& r) {
    const auto range = r.header("Range");
    if (!range) return 0;
    const int dash = range->lastIndexOf('-');
    bool ok = false;
    const qint64 last = range->mid(dash + 1).trimmed().toLongLong(&ok);
    if (dash < 0 || !ok || last < 0) return std::nullopt;
    return last + 1;
}

}  // namespace

struct GoogleDriveBackupService::Answer {
    DriveHttpResponse response;
    std::optional<QString> error;

    bool ok() const { return !error; }
    QJsonObject json() const { return json_object(response.body); }
};

GoogleDriveBackupService::Options GoogleDriveBackupService::Options::from_settings() {
    const Settings& s = get_settings();
    Options o;
    o.api_url = s.GOOGLE_DRIVE_API_URL;
    o.upload_url = s.GOOGLE_DRIVE_UPLOAD_URL;
    o.token_url = s.GOOGLE_OAUTH_TOKEN_URL;
    o.config_file = s.BASE_DIR / CONFIG_FILE;
    return o;
}

GoogleDriveBackupService::GoogleDriveBackupService(SecurityVault* vault, DriveAuthorizer authorizer,
                                                   Options options)
    : vault_(vault), authorizer_(std::move(authorizer)), options_(std::move(options)) {}

SecurityVault& GoogleDriveBackupService::vault() const {
    return vault_ ? *vault_ : orv::vault();
}

// ---- configuration ------------------------------------------------------------

QJsonObject GoogleDriveBackupService::get_config() const {
    QJsonObject config = default_config();
    QFile file(text(options_.config_file));
    if (!file.exists()) return config;
    if (!file.open(QIODevice::ReadOnly)) {
        ORV_LOG_ERROR("Failed to read GDrive config: {}", file.errorString());
        return config;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        ORV_LOG_ERROR("Failed to read GDrive config: {}",
                      error.error != QJsonParseError::NoError
                          ? error.errorString()
                          : QStringLiteral("not a JSON object"));
        return config;
    }
    const QJsonObject stored = doc.object();
    for (auto it = stored.begin(); it != stored.end(); ++it) config.insert(it.key(), it.value());
    return config;
}

void GoogleDriveBackupService::save_config(const QJsonObject& config) const {
    fs::create_directories(options_.config_file.parent_path());
    // Written whole or not at all: a half-written file would lose the schedule.
    QSaveFile file(text(options_.config_file));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(config).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        throw std::runtime_error("Could not write " + options_.config_file.string() + ": " +
                                 file.errorString().toStdString());
    }
}

void GoogleDriveBackupService::update_config(
    const std::function<void(QJsonObject&)>& change) const {
    QJsonObject config = get_config();
    change(config);
    save_config(config);
}

QJsonObject GoogleDriveBackupService::get_client_config() const {
    const QString custom_path =
        get_config().value("custom_client_config_path").toString().trimmed();
    if (!custom_path.isEmpty() && QFile::exists(custom_path)) {
        QFile file(custom_path);
        QString e;
        if (file.open(QIODevice::ReadOnly)) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            if (doc.isObject()) return doc.object();
            e = error.error != QJsonParseError::NoError ? error.errorString()
                                                        : QStringLiteral("not a JSON object");
        } else {
            e = file.errorString();
        }
        ORV_LOG_WARNING("Could not load custom client config from {}: {}", custom_path, e);
    }
    return default_google_client_config();
}

// ---- HTTP ----------------------------------------------------------------------

QUrl GoogleDriveBackupService::api(const QString& path, const Query& query) const {
    QUrl url(options_.api_url + path);
    QByteArray encoded;
    for (const auto& [k, v] : query) {
        if (!encoded.isEmpty()) encoded += '&';
        encoded += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    if (!encoded.isEmpty()) url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

QUrl GoogleDriveBackupService::upload_api(const QString& path, const Query& query) const {
    QUrl url = api(path, query);
    const QUrl base(options_.upload_url + path);
    url.setScheme(base.scheme());
    url.setAuthority(base.authority());
    url.setPath(base.path());
    return url;
}

std::chrono::milliseconds GoogleDriveBackupService::backoff(int attempt) const {
    auto wait = options_.backoff * (1LL << std::min(attempt, 16));
    return std::min<std::chrono::milliseconds>(wait, options_.max_backoff);
}

DriveHttpResponse GoogleDriveBackupService::exchange(const DriveHttpRequest& request,
                                                     const DriveHttpClient::Sink& sink,
                                                     const std::function<void()>& restart) const {
    const DriveHttpClient client(options_.timeout);
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0 && restart) restart();
        DriveHttpResponse r = client.send(request, sink);
        if (!transient(r) || attempt >= options_.max_retries) return r;
        ORV_LOG_WARNING("Google Drive request {} {} failed ({}); retrying.",
                        QString::fromLatin1(request.method), request.url.path(),
                        r.answered() ? QString::number(r.status) : r.network_error);
        std::this_thread::sleep_for(backoff(attempt));
    }
}

GoogleDriveBackupService::Answer GoogleDriveBackupService::call(
    DriveCredentials& credentials, DriveHttpRequest request, const DriveHttpClient::Sink& sink,
    const std::function<void()>& restart) {
    request.headers.emplace_back("Authorization", QByteArray());
    bool refreshed = false;
    for (;;) {
        request.headers.back().second = "Bearer " + credentials.access_token.toUtf8();
        DriveHttpResponse r = exchange(request, sink, restart);
        // An access token that lapsed (or was revoked) gets one refresh and one retry.
        if (r.status == 401 && !refreshed && !credentials.refresh_token.isEmpty()) {
            refreshed = true;
            if (const auto error = refresh(credentials)) {
                ORV_LOG_WARNING("Failed to refresh Google Drive token: {}", *error);
                QString refused = api_error(r);
                return {std::move(r), std::move(refused)};
            }
            if (restart) restart();
            continue;
        }
        Answer a{std::move(r), std::nullopt};
        if (a.response.aborted) {
            a.error = QStringLiteral("The transfer from Google Drive was stopped.");
        } else if (a.response.status < 200 || a.response.status >= 300) {
            a.error = api_error(a.response);
        }
        return a;
    }
}

std::optional<QString> GoogleDriveBackupService::refresh(DriveCredentials& credentials) {
    if (credentials.refresh_token.isEmpty()) return QStringLiteral("no refresh token is stored");
    const QString endpoint =
        credentials.token_uri.isEmpty() ? options_.token_url : credentials.token_uri;
    DriveHttpRequest request;
    request.method = "POST";
    request.url = QUrl(endpoint);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = form({{"grant_type", "refresh_token"},
                         {"refresh_token", credentials.refresh_token},
                         {"client_id", credentials.client_id},
                         {"client_secret", credentials.client_secret}});
    const DriveHttpResponse r = exchange(request);
    if (!r.answered()) return r.network_error;
    const QJsonObject body = json_object(r.body);
    if (r.status != 200) {
        // OAuth's own error code ("invalid_grant"), never anything we sent.
        QString reason = body.value("error").toString();
        if (reason.isEmpty()) reason = QString::fromLatin1(r.reason);
        return QStringLiteral("the token endpoint answered %1 (%2)").arg(r.status).arg(reason);
    }
    const QString access = body.value("access_token").toString();
    if (access.isEmpty()) return QStringLiteral("the token endpoint gave no access token");
    DriveCredentials renewed = credentials;
    renewed.access_token = access;
    if (body.contains("refresh_token"))
        renewed.refresh_token = body.value("refresh_token").toString();
    const int lifetime = body.value("expires_in").toInt(0);
    renewed.expiry = lifetime > 0 ? QDateTime::currentDateTimeUtc().addSecs(lifetime) : QDateTime();
    vault().set_gdrive_token(QString::fromUtf8(renewed.to_json_text()));
    credentials = renewed;
    ORV_LOG_INFO("Google Drive access token refreshed.");
    return std::nullopt;
}

// ---- connection ------------------------------------------------------------------

std::optional<DriveCredentials> GoogleDriveBackupService::get_credentials() {
    const std::optional<QString> stored = vault().get_gdrive_token();
    if (!stored || stored->trimmed().isEmpty()) return std::nullopt;
    QString error;
    std::optional<DriveCredentials> credentials =
        DriveCredentials::from_json_text(stored->toUtf8(), &error);
    if (!credentials) {
        ORV_LOG_ERROR("Failed to parse stored Google Drive credentials: {}", error);
        return std::nullopt;
    }
    if (credentials->expired(QDateTime::currentDateTimeUtc()) &&
        !credentials->refresh_token.isEmpty()) {
        if (const auto ref_err = refresh(*credentials)) {
            ORV_LOG_WARNING("Failed to refresh Google Drive token: {}", *ref_err);
        }
    }
    return credentials;
}

bool GoogleDriveBackupService::is_connected() {
    const auto credentials = get_credentials();
    return credentials && credentials->valid(QDateTime::currentDateTimeUtc());
}

std::optional<QJsonObject> GoogleDriveBackupService::about(DriveCredentials& credentials,
                                                           const QString& fields, QString* error) {
    const Answer a = call(credentials, {"GET", api("/about", {{"fields", fields}}), {}, {}});
    if (!a.ok()) {
        if (error) *error = *a.error;
        return std::nullopt;
    }
    return a.json();
}

GoogleDriveBackupService::Outcome GoogleDriveBackupService::connect(
    const std::optional<QJsonObject>& client_config, quint16 port) {
    try {
        if (!authorizer_) {
            const QString e = QStringLiteral("Google sign-in is not available in this program.");
            ORV_LOG_ERROR("Google Drive OAuth connection failed: {}", e);
            return {false, e};
        }
        const QJsonObject client = client_config ? *client_config : get_client_config();
        AuthorizationOutcome outcome = authorizer_(client, port);
        if (!outcome.credentials) {
            if (!outcome.error.isEmpty()) {
                ORV_LOG_ERROR("Google Drive OAuth connection failed: {}", outcome.error);
                return {false, outcome.error};
            }
            return {false,
                    QStringLiteral("Authorization was cancelled or returned no credentials.")};
        }
        DriveCredentials credentials = *outcome.credentials;
        vault().set_gdrive_token(QString::fromUtf8(credentials.to_json_text()));

        QString error;
        const auto user =
            about(credentials, QStringLiteral("user(emailAddress,displayName)"), &error);
        if (!user) throw std::runtime_error(error.toStdString());
        const QJsonObject u = user->value("user").toObject();
        QString email = u.value("emailAddress").toString();
        if (email.isEmpty()) email = QStringLiteral("Unknown");
        QString name = u.value("displayName").toString();
        if (name.isEmpty()) name = QStringLiteral("User");

        update_config([&](QJsonObject& c) {
            c.insert("enabled", true);
            c.insert("connected_account_email", email);
            c.insert("connected_account_name", name);
        });
        log_audit_in_thread_session(
            {.action = QStringLiteral("GDriveConnect"),
             .module = QStringLiteral("CloudBackup"),
             .record_id = email,
             .details = QStringLiteral("Customer connected Google Drive account: ") + email,
             .user = QStringLiteral("Current_User")});
        return {true,
                QStringLiteral("Successfully connected Google Drive account (%1)!").arg(email)};
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Google Drive OAuth connection failed: {}", e.what());
        return {false, QString::fromUtf8(e.what())};
    }
}

GoogleDriveBackupService::Outcome GoogleDriveBackupService::disconnect(
    bool delete_cloud_backups, const std::optional<QString>& company_code) {
    try {
        if (delete_cloud_backups && company_code && is_connected()) {
            try {
                for (const CloudBackup& b : list_backups(*company_code)) delete_backup(b.id);
            } catch (const std::exception& e) {
                ORV_LOG_WARNING("Could not purge cloud backups during disconnect: {}", e.what());
            }
        }
        vault().delete_gdrive_token();
        update_config([](QJsonObject& c) {
            c.insert("enabled", false);
            c.insert("connected_account_email", QJsonValue::Null);
            c.insert("connected_account_name", QJsonValue::Null);
        });
        log_audit_in_thread_session(
            {.action = QStringLiteral("GDriveDisconnect"),
             .module = QStringLiteral("CloudBackup"),
             .record_id = QStringLiteral("GoogleDrive"),
             .details = QStringLiteral("Customer disconnected Google Drive cloud backup."),
             .user = QStringLiteral("Current_User")});
        return {true, QStringLiteral("Google Drive disconnected successfully.")};
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Failed to disconnect Google Drive: {}", e.what());
        return {false, QString::fromUtf8(e.what())};
    }
}

std::optional<GoogleDriveBackupService::Account> GoogleDriveBackupService::get_connected_account() {
    auto credentials = get_credentials();
    if (!credentials) return std::nullopt;
    QString error;
    if (const auto user =
            about(*credentials, QStringLiteral("user(emailAddress,displayName)"), &error)) {
        const QJsonObject u = user->value("user").toObject();
        return Account{u.value("emailAddress").toString(), u.value("displayName").toString()};
    }
    ORV_LOG_ERROR("Failed to fetch Google Drive user details: {}", error);
    const QJsonObject config = get_config();
    const QString email = config.value("connected_account_email").toString();
    if (email.isEmpty()) return std::nullopt;
    return Account{email, config.value("connected_account_name").toString()};
}

GoogleDriveBackupService::Outcome GoogleDriveBackupService::test_connection() {
    auto credentials = get_credentials();
    if (!credentials) {
        return {false, QStringLiteral(
                           "Google Drive is not connected. Please connect your Google account.")};
    }
    QString error;
    const auto answer =
        about(*credentials, QStringLiteral("user(emailAddress,displayName),storageQuota"), &error);
    if (!answer) return {false, QStringLiteral("Google Drive connection test failed: ") + error};
    QString email = answer->value("user").toObject().value("emailAddress").toString();
    if (email.isEmpty()) email = QStringLiteral("Unknown");
    return {true, QStringLiteral("Google Drive API connection verified! Connected as: ") + email};
}

// ---- folders ---------------------------------------------------------------------

QString GoogleDriveBackupService::company_folder_name(const QString& company_code) {
    QString cleaned;
    for (const QChar c : company_code) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') ||
            c == QLatin1Char(' ')) {
            cleaned += c;
        }
    }
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty()) return QStringLiteral("Company-001");
    if (cleaned.startsWith(QLatin1String("Company-"))) return cleaned;
    return QStringLiteral("Company-") + cleaned;
}

bool GoogleDriveBackupService::is_valid_file_id(const QString& id) {
    if (id.isEmpty() || id.size() > 256) return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok) return false;
    }
    return true;
}

std::optional<QString> GoogleDriveBackupService::find_or_create_subfolder(
    DriveCredentials& credentials, const QString& folder_name, const QString& parent_id,
    QString* error) {
    const bool root = parent_id == QLatin1String("root");
    QString q = QStringLiteral("name = %1 and mimeType = '%2' and trashed = false")
                    .arg(quoted(folder_name), QString::fromLatin1(FOLDER_MIME));
    q += root ? QStringLiteral(" and 'root' in parents")
              : QStringLiteral(" and %1 in parents").arg(quoted(parent_id));
    const Answer found = call(
        credentials, {"GET",
                      api("/files", {{"q", q}, {"spaces", "drive"}, {"fields", "files(id, name)"}}),
                      {},
                      {}});
    if (!found.ok()) {
        *error = *found.error;
        return std::nullopt;
    }
    const QJsonArray files = found.json().value("files").toArray();
    if (!files.isEmpty()) {
        const QString id = files.first().toObject().value("id").toString();
        if (!is_valid_file_id(id)) {
            *error = QStringLiteral("Google Drive gave a folder id that is not valid.");
            return std::nullopt;
        }
        return id;
    }
    QJsonObject metadata{{"name", folder_name}, {"mimeType", QString::fromLatin1(FOLDER_MIME)}};
    if (!root) metadata.insert("parents", QJsonArray{parent_id});
    const Answer created =
        call(credentials, {"POST",
                           api("/files", {{"fields", "id"}}),
                           {{"Content-Type", "application/json; charset=UTF-8"}},
                           QJsonDocument(metadata).toJson(QJsonDocument::Compact)});
    if (!created.ok()) {
        *error = *created.error;
        return std::nullopt;
    }
    const QString id = created.json().value("id").toString();
    if (!is_valid_file_id(id)) {
        *error = QStringLiteral("Google Drive gave a folder id that is not valid.");
        return std::nullopt;
    }
    ORV_LOG_INFO("Created Google Drive folder '{}'.", folder_name);
    return id;
}

GoogleDriveBackupService::FolderResult GoogleDriveBackupService::backup_folder(
    DriveCredentials& credentials, const QString& company_code) {
    QString error;
    const auto root = find_or_create_subfolder(credentials, QString::fromLatin1(ROOT_FOLDER),
                                               QStringLiteral("root"), &error);
    if (!root) {
        ORV_LOG_ERROR("Error creating Google Drive backup folder structure: {}", error);
        return {std::nullopt, QStringLiteral("Failed to create root 'Orv Accounting' folder.")};
    }
    const QString company_folder_name_ = company_folder_name(company_code);
    const auto company = find_or_create_subfolder(credentials, company_folder_name_, *root, &error);
    if (!company) {
        ORV_LOG_ERROR("Error creating Google Drive backup folder structure: {}", error);
        return {std::nullopt,
                QStringLiteral("Failed to create company folder '%1'.").arg(company_folder_name_)};
    }
    const auto backups = find_or_create_subfolder(credentials, QString::fromLatin1(BACKUPS_FOLDER),
                                                  *company, &error);
    if (!backups) {
        ORV_LOG_ERROR("Error creating Google Drive backup folder structure: {}", error);
        return {std::nullopt, QStringLiteral("Failed to create 'Backups' folder.")};
    }
    return {*backups, std::nullopt};
}

GoogleDriveBackupService::FolderResult GoogleDriveBackupService::get_or_create_backup_folder(
    const QString& company_code) {
    auto credentials = get_credentials();
    if (!credentials) return {std::nullopt, QStringLiteral("Not authenticated with Google Drive.")};
    return backup_folder(*credentials, company_code);
}

// ---- upload ----------------------------------------------------------------------

BackupUploader::Result GoogleDriveBackupService::upload_backup(const fs::path& backup_file,
                                                               const QString& company_code,
                                                               const QJsonObject& metadata_extra,
                                                               const BackupProgress& progress) {
    std::error_code ec;
    if (!fs::is_regular_file(backup_file, ec)) {
        return {false, {}, QStringLiteral("Backup file does not exist at: ") + text(backup_file)};
    }
    auto credentials = get_credentials();
    if (!credentials) return {false, {}, NOT_CONNECTED};
    const FolderResult folder = backup_folder(*credentials, company_code);
    if (!folder.folder_id) {
        return {false,
                {},
                QStringLiteral("Could not access Google Drive backup folder: ") + *folder.error};
    }
    Result r = upload(*credentials, backup_file, *folder.folder_id, company_code, metadata_extra,
                      progress);
    if (!r.success) {
        ORV_LOG_ERROR("Google Drive upload failed: {}", r.error);
        return r;
    }
    ORV_LOG_INFO("Backup uploaded to Google Drive (file id {}).", r.file_id);
    int keep = 30;
    try {
        const QString name = QString::fromStdString(backup_file.filename().string());
        update_config([&](QJsonObject& c) {
            c.insert("last_backup_time",
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            c.insert("last_backup_status", "SUCCESS");
            c.insert("last_backup_file", name);
            keep = c.value("keep_backups").toInt(30);
        });
    } catch (const std::exception& e) {
        // The archive is in the cloud; only the "last backup" note is missing.
        ORV_LOG_WARNING("Could not record the last Google Drive backup: {}", e.what());
    }
    const RetentionResult retention = enforce_retention(company_code, keep);
    if (retention.error) ORV_LOG_WARNING("Retention enforcement notice: {}", *retention.error);
    return r;
}

BackupUploader::Result GoogleDriveBackupService::upload(DriveCredentials& credentials,
                                                        const fs::path& path,
                                                        const QString& folder_id,
                                                        const QString& company_code,
                                                        const QJsonObject& metadata_extra,
                                                        const BackupProgress& progress) {
    QFile file(text(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {false,
                {},
                QStringLiteral("Cannot read the backup file %1: %2")
                    .arg(text(path), file.errorString())};
    }
    const qint64 total = file.size();

    QJsonObject properties;
    for (auto it = metadata_extra.begin(); it != metadata_extra.end(); ++it)
        properties.insert(it.key(), property_text(it.value()));
    properties.insert("app", "Orvessa_ERP");
    properties.insert("company_code", company_code);
    const QJsonObject metadata{
        {"name", QString::fromStdString(path.filename().string())},
        {"parents", QJsonArray{folder_id}},
        {"description", QStringLiteral("Orvessa ERP Encrypted Cloud Backup for ") + company_code},
        {"mimeType", "application/octet-stream"},
        {"appProperties", properties}};

    const Answer opened =
        call(credentials, {"POST",
                           upload_api("/files", {{"uploadType", "resumable"},
                                                 {"fields", "id,name,size,md5Checksum"}}),
                           {{"Content-Type", "application/json; charset=UTF-8"},
                            {"X-Upload-Content-Type", "application/octet-stream"},
                            {"X-Upload-Content-Length", QByteArray::number(total)}},
                           QJsonDocument(metadata).toJson(QJsonDocument::Compact)});
    if (!opened.ok()) return {false, {}, *opened.error};
    const QUrl session(
        QString::fromLatin1(opened.response.header("Location").value_or(QByteArray())));
    if (!session.isValid() ||
        (session.scheme() != QLatin1String("https") && session.scheme() != QLatin1String("http"))) {
        return {false, {}, QStringLiteral("Google Drive did not open an upload session.")};
    }

    // The session address is the upload's credential: no token goes with the chunks.
    const DriveHttpClient client(options_.timeout);
    qint64 offset = 0;
    int failures = 0;
    bool ask_status = false;
    for (;;) {
        DriveHttpRequest put{"PUT", session, {{"Content-Type", "application/octet-stream"}}, {}};
        if (ask_status || total == 0) {
            put.headers.emplace_back("Content-Range", "bytes */" + QByteArray::number(total));
        } else {
            if (!file.seek(offset)) {
                return {false,
                        {},
                        QStringLiteral("Cannot read the backup file: ") + file.errorString()};
            }
            put.body = file.read(std::min(options_.chunk_size, total - offset));
            if (put.body.isEmpty()) {
                return {false,
                        {},
                        QStringLiteral("Cannot read the backup file: ") + file.errorString()};
            }
            put.headers.emplace_back("Content-Range",
                                     "bytes " + QByteArray::number(offset) + '-' +
                                         QByteArray::number(offset + put.body.size() - 1) + '/' +
                                         QByteArray::number(total));
        }
        const DriveHttpResponse r = client.send(put);
        if (r.status == 200 || r.status == 201) {
            const QString id = json_object(r.body).value("id").toString();
            if (!is_valid_file_id(id)) {
                return {
                    false, {}, QStringLiteral("Google Drive gave a file id that is not valid.")};
            }
            if (progress) progress(100, QStringLiteral("Uploading to Google Drive... 100%"));
            return {true, id, {}};
        }
        if (r.status == 308) {
            const auto next = next_offset(r);
            if (!next || *next > total) {
                return {false,
                        {},
                        QStringLiteral("Google Drive reported an upload range that "
                                       "does not fit the file.")};
            }
            // A chunk the server took nothing of counts as a failure, so this ends.
            if (!ask_status && *next <= offset && ++failures > options_.max_retries) {
                return {false, {}, QStringLiteral("Google Drive accepted no more of the upload.")};
            }
            offset = *next;
            ask_status = false;
            if (progress && total > 0) {
                const int percent = int(offset * 100 / total);
                progress(percent, QStringLiteral("Uploading to Google Drive... %1%").arg(percent));
            }
            continue;
        }
        if (transient(r) && failures < options_.max_retries) {
            ORV_LOG_WARNING("Google Drive upload interrupted at byte {} ({}); resuming.", offset,
                            r.answered() ? QString::number(r.status) : r.network_error);
            std::this_thread::sleep_for(backoff(failures));
            ++failures;
            // Ask how much arrived before sending more: the server may hold
            // part of the chunk that seemed lost.
            ask_status = true;
            continue;
        }
        return {false, {}, api_error(r)};
    }
}

// ---- list, download, delete, retention -------------------------------------------

std::optional<std::vector<GoogleDriveBackupService::CloudBackup>> GoogleDriveBackupService::list_in(
    DriveCredentials& credentials, const QString& company_code, QString* error) {
    const FolderResult folder = backup_folder(credentials, company_code);
    if (!folder.folder_id) {
        *error = *folder.error;
        return std::nullopt;
    }
    const QString q =
        QStringLiteral("%1 in parents and trashed = false").arg(quoted(*folder.folder_id));
    const Answer a =
        call(credentials,
             {"GET",
              api("/files",
                  {{"q", q},
                   {"spaces", "drive"},
                   {"fields",
                    "files(id, name, size, createdTime, description, appProperties, md5Checksum)"},
                   {"orderBy", "createdTime desc"},
                   {"pageSize", "100"}}),
              {},
              {}});
    if (!a.ok()) {
        *error = *a.error;
        return std::nullopt;
    }
    std::vector<CloudBackup> out;
    for (const QJsonValue& v : a.json().value("files").toArray()) {
        const QJsonObject f = v.toObject();
        const QJsonObject props = f.value("appProperties").toObject();
        CloudBackup b;
        b.id = b.google_file_id = f.value("id").toString();
        b.filename = b.file_name = f.value("name").toString();
        // Drive gives int64 values as text.
        const QJsonValue size = f.value("size");
        b.size_bytes = size.isString() ? size.toString().toLongLong() : size.toInteger(0);
        b.size_mb = std::round(double(b.size_bytes) / 1048576.0 * 100.0) / 100.0;
        b.created_at = f.value("createdTime").toString();
        b.checksum = props.value("checksum").toString(f.value("md5Checksum").toString());
        b.company_code = props.value("company_code").toString(company_code);
        b.schema_version = props.value("schema_version").toString("1.0.0");
        b.application_version = props.value("application_version").toString("1.0.0");
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<GoogleDriveBackupService::CloudBackup> GoogleDriveBackupService::list_backups(
    const QString& company_code) {
    auto credentials = get_credentials();
    if (!credentials) return {};
    QString error;
    auto list = list_in(*credentials, company_code, &error);
    if (!list) {
        ORV_LOG_ERROR("Failed to list Google Drive backups: {}", error);
        return {};
    }
    return *list;
}

GoogleDriveBackupService::OperationResult GoogleDriveBackupService::download_backup(
    const QString& google_file_id, const fs::path& dest_path, const BackupProgress& progress) {
    if (!is_valid_file_id(google_file_id)) {
        return {false,
                QStringLiteral("'%1' is not a Google Drive file id.").arg(google_file_id.left(80))};
    }
    auto credentials = get_credentials();
    if (!credentials) return {false, NOT_CONNECTED};

    QString failure;
    try {
        if (dest_path.has_parent_path()) fs::create_directories(dest_path.parent_path());
        // The content goes to a temporary file beside the destination and
        // replaces it only when complete, so a broken download leaves nothing.
        std::unique_ptr<QSaveFile> out;
        QByteArray pending;
        qint64 expected = 0;
        qint64 got = 0;
        QString write_error;
        const auto start = [&] {
            out = std::make_unique<QSaveFile>(text(dest_path));
            pending.clear();
            got = 0;
            if (!out->open(QIODevice::WriteOnly)) write_error = out->errorString();
        };
        const auto flush = [&](qint64 threshold) {
            while (!pending.isEmpty() && pending.size() >= threshold) {
                const QByteArray chunk = pending.left(DOWNLOAD_CHUNK);
                if (out->write(chunk) != chunk.size()) {
                    write_error = out->errorString();
                    return false;
                }
                pending.remove(0, chunk.size());
            }
            return true;
        };
        start();
        if (!write_error.isEmpty()) throw std::runtime_error(write_error.toStdString());
        const auto sink = [&](const QByteArray& data, qint64 received, qint64 total) {
            if (!write_error.isEmpty()) return false;
            pending += data;
            got = received;
            expected = total;
            if (!flush(DOWNLOAD_CHUNK)) return false;
            if (progress && total > 0) {
                const int percent = int(std::min<qint64>(received, total) * 100 / total);
                progress(percent,
                         QStringLiteral("Downloading from Google Drive... %1%").arg(percent));
            }
            return true;
        };
        const Answer a =
            call(*credentials, {"GET", api("/files/" + google_file_id, {{"alt", "media"}}), {}, {}},
                 sink, start);
        if (!write_error.isEmpty()) throw std::runtime_error(write_error.toStdString());
        if (!a.ok()) throw std::runtime_error(a.error->toStdString());
        if (!flush(1)) throw std::runtime_error(write_error.toStdString());
        if (expected > 0 && got != expected) {
            throw std::runtime_error("the download ended after " + std::to_string(got) + " of " +
                                     std::to_string(expected) + " bytes");
        }
        if (!out->commit()) throw std::runtime_error(out->errorString().toStdString());
        ORV_LOG_INFO("Downloaded Google Drive backup {} to {}", google_file_id, text(dest_path));
        return {true, std::nullopt};
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    ORV_LOG_ERROR("Failed to download Google Drive backup ({}): {}", google_file_id, failure);
    return {false, failure};
}

GoogleDriveBackupService::OperationResult GoogleDriveBackupService::delete_backup(
    const QString& google_file_id) {
    if (!is_valid_file_id(google_file_id)) {
        return {false,
                QStringLiteral("'%1' is not a Google Drive file id.").arg(google_file_id.left(80))};
    }
    auto credentials = get_credentials();
    if (!credentials) return {false, NOT_CONNECTED};
    const Answer a = call(*credentials, {"DELETE", api("/files/" + google_file_id), {}, {}});
    if (!a.ok()) {
        ORV_LOG_ERROR("Failed to delete Google Drive backup ({}): {}", google_file_id, *a.error);
        return {false, a.error};
    }
    ORV_LOG_INFO("Deleted Google Drive backup {}", google_file_id);
    return {true, std::nullopt};
}

GoogleDriveBackupService::RetentionResult GoogleDriveBackupService::enforce_retention(
    const QString& company_code, int keep_count) {
    if (keep_count <= 0) keep_count = 30;
    const std::vector<CloudBackup> backups = list_backups(company_code);
    if (int(backups.size()) <= keep_count) return {0, std::nullopt};
    int deleted_count = 0;
    for (std::size_t i = std::size_t(keep_count); i < backups.size(); ++i) {
        if (delete_backup(backups[i].id).success) ++deleted_count;
    }
    ORV_LOG_INFO("Retention policy applied: pruned {} old backups (keeping latest {}).",
                 deleted_count, keep_count);
    return {deleted_count, std::nullopt};
}

}  // namespace orv
