#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QJsonObject>
#include <QString>

#include "app/services/backup_uploader.h"
#include "app/services/drive_credentials.h"
#include "app/services/drive_http_client.h"

namespace orv {

class SecurityVault;

// Backups in the customer's own Google Drive (Drive v3 over its REST
// interface, scope drive.file): the connection, a per-company folder tree,
// resumable uploads, listing, downloads, deletion and retention. Settings that
// are not secret live in a small JSON file under BASE_DIR; the OAuth token only
// in the vault. Stateless apart from those two: callers create their own
// instance per thread. Nothing is thrown to callers; every network request has
// a time-out and comes back as an error text.
class GoogleDriveBackupService : public BackupUploader {
public:
    static constexpr const char* CONFIG_FILE = "data/gdrive_backup_config.json";
    static constexpr const char* ROOT_FOLDER = "Orv Accounting";
    static constexpr const char* BACKUPS_FOLDER = "Backups";
    static constexpr const char* FOLDER_MIME = "application/vnd.google-apps.folder";

    // Where Google is and how patiently it is asked. Tests point the addresses
    // at a loopback server and shorten the waits.
    struct Options {
        QString api_url;
        QString upload_url;
        QString token_url;  // used when the credentials name no token endpoint
        std::filesystem::path config_file;
        std::chrono::milliseconds timeout = std::chrono::seconds(60);
        int max_retries = 4;  // for dropped connections and 5xx answers
        std::chrono::milliseconds backoff = std::chrono::milliseconds(500);
        std::chrono::milliseconds max_backoff = std::chrono::seconds(8);
        qint64 chunk_size = 8 * 1024 * 1024;  // a multiple of 256 KiB, as Drive requires

        static Options from_settings();
    };

    struct Outcome {
        bool success = false;
        QString message;
    };
    struct FolderResult {
        std::optional<QString> folder_id;
        std::optional<QString> error;
    };
    struct OperationResult {
        bool success = false;
        std::optional<QString> error;
    };
    struct RetentionResult {
        int deleted = 0;
        std::optional<QString> error;
    };
    struct Account {
        QString email;
        QString name;
    };
    struct CloudBackup {
        QString id;
        QString google_file_id;
        QString filename;
        QString file_name;
        std::int64_t size_bytes = 0;
        double size_mb = 0;
        QString created_at;
        QString checksum;
        QString company_code;
        QString schema_version;
        QString application_version;
    };

    // `vault` defaults to the process's vault; `authorizer` runs the browser
    // sign-in for `connect` (without one, connecting is refused).
    explicit GoogleDriveBackupService(SecurityVault* vault = nullptr,
                                      DriveAuthorizer authorizer = {},
                                      Options options = Options::from_settings());

    void set_authorizer(DriveAuthorizer authorizer) { authorizer_ = std::move(authorizer); }

    QJsonObject get_config() const;
    // Throws std::runtime_error when the file cannot be written.
    void save_config(const QJsonObject& config) const;
    QJsonObject get_client_config() const;

    std::optional<DriveCredentials> get_credentials();
    bool is_connected() override;
    Outcome connect(const std::optional<QJsonObject>& client_config = std::nullopt,
                    quint16 port = 0);
    Outcome disconnect(bool delete_cloud_backups = false,
                       const std::optional<QString>& company_code = std::nullopt);
    std::optional<Account> get_connected_account();
    Outcome test_connection();

    FolderResult get_or_create_backup_folder(const QString& company_code = "Company-001");
    Result upload_backup(const std::filesystem::path& backup_file, const QString& company_code,
                         const QJsonObject& metadata_extra,
                         const BackupProgress& progress) override;
    std::vector<CloudBackup> list_backups(const QString& company_code = "Company-001");
    OperationResult download_backup(const QString& google_file_id,
                                    const std::filesystem::path& dest_path,
                                    const BackupProgress& progress = {});
    OperationResult delete_backup(const QString& google_file_id);
    RetentionResult enforce_retention(const QString& company_code = "Company-001",
                                      int keep_count = 30);

    // The company's folder name: letters, digits, "-", "_" and spaces of the
    // code, trimmed, prefixed "Company-" unless it already is.
    static QString company_folder_name(const QString& company_code);
    // A Drive file id may go into a URL or a file name only when it is made of
    // letters, digits, "-" and "_".
    static bool is_valid_file_id(const QString& id);

private:
    using Query = std::vector<std::pair<QString, QString>>;
    struct Answer;

    DriveHttpResponse exchange(const DriveHttpRequest& request,
                               const DriveHttpClient::Sink& sink = {},
                               const std::function<void()>& restart = {}) const;
    Answer call(DriveCredentials& credentials, DriveHttpRequest request,
                const DriveHttpClient::Sink& sink = {}, const std::function<void()>& restart = {});
    std::optional<QString> refresh(DriveCredentials& credentials);
    std::optional<QString> find_or_create_subfolder(DriveCredentials& credentials,
                                                    const QString& folder_name,
                                                    const QString& parent_id, QString* error);
    FolderResult backup_folder(DriveCredentials& credentials, const QString& company_code);
    std::optional<std::vector<CloudBackup>> list_in(DriveCredentials& credentials,
                                                    const QString& company_code, QString* error);
    Result upload(DriveCredentials& credentials, const std::filesystem::path& file,
                  const QString& folder_id, const QString& company_code,
                  const QJsonObject& metadata_extra, const BackupProgress& progress);
    std::optional<QJsonObject> about(DriveCredentials& credentials, const QString& fields,
                                     QString* error);
    void update_config(const std::function<void(QJsonObject&)>& change) const;
    QUrl api(const QString& path, const Query& query = {}) const;
    QUrl upload_api(const QString& path, const Query& query) const;
    std::chrono::milliseconds backoff(int attempt) const;
    SecurityVault& vault() const;

    SecurityVault* vault_;
    DriveAuthorizer authorizer_;
    Options options_;
};

}  // namespace orv
