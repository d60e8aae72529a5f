#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QJsonObject>
#include <QString>

#include "app/services/backup_uploader.h"
#include "app/services/live_database_replacer.h"
#include "app/utils/date_time.h"

namespace orv {

class SecurityVault;
class SqliteConnection;

// Encrypted, checksummed backup archives (".orvbackup") of the live database:
// making them, listing and verifying them, and restoring one over the live
// database with a safety snapshot. Runs on worker threads and opens its own
// connections and sessions; never throws to its callers.
class BackupService {
public:
    static constexpr const char* CURRENT_FORMAT_VERSION = "1.0.0";
    static constexpr const char* CURRENT_APP_VERSION = "1.0.0";
    static constexpr const char* ARCHIVE_MEMBER = "accounting.db";
    // Where size stops paying for time on real books: on a large book levels 6
    // and 9 give an archive 0.2 % and 0.8 % smaller for 1.6 and 3.5 times the
    // time, level 1 one 9 % larger for 0.7 times the time.
    static constexpr int DEFLATE_LEVEL = 5;

    struct BackupResult {
        bool success = false;
        QString archive_path;
        std::optional<QString> message;  // success: a cloud warning; failure: the error
    };
    struct CheckResult {
        bool valid = false;
        std::optional<QString> error;
        // The book check's findings on the backup's books (a verify with a key,
        // or a restore refused because nobody accepted them).
        std::vector<QString> findings = {};
        // A verify without a key checked only the envelope and the encrypted checksum.
        bool envelope_only = false;
    };
    // Asked, on the restoring thread, when the backup's books have findings
    // from the book check; true restores them anyway.
    using AcceptFindings = std::function<bool(const std::vector<QString>& findings)>;
    struct MetadataResult {
        std::optional<QJsonObject> metadata;
        std::int64_t payload_offset = 0;  // the token is streamed from the file, not returned
        std::int64_t payload_size = 0;
        std::optional<QString> error;
    };
    struct LocalBackup {
        QString filename;
        QString file_name;
        QString path;
        std::int64_t size_bytes = 0;
        double size_mb = 0;
        DateTime created_at;  // the file's modification time, local
    };

    // `vault` and `uploader` default to the process's vault and to no uploader
    // (every backup local).
    explicit BackupService(std::optional<std::filesystem::path> backup_dir = std::nullopt,
                           SecurityVault* vault = nullptr,
                           std::shared_ptr<BackupUploader> uploader = nullptr);

    std::filesystem::path effective_backup_dir() const;
    // The code a company's archives carry: "Company-" and its id in three digits.
    static QString company_code_for(std::int64_t company_id);

    BackupResult create_backup(
        const std::optional<std::filesystem::path>& custom_source_db = std::nullopt,
        const std::optional<std::filesystem::path>& custom_dest_dir = std::nullopt,
        const QString& company_code = QStringLiteral("Company-001"),
        std::optional<std::int64_t> company_id = 1,
        const QString& user_name = QStringLiteral("System"), bool sync_to_cloud = true,
        const BackupProgress& progress = {});

    // With a key, an archive is decrypted and checked as a restore would check
    // it (without replacing anything); without one only its envelope is read.
    CheckResult verify_backup(const std::filesystem::path& path,
                              const std::optional<QString>& encryption_key = std::nullopt);
    static CheckResult verify_sqlite_integrity(const std::filesystem::path& path);
    MetadataResult read_backup_metadata(const std::filesystem::path& path);

    CheckResult restore_backup(const std::filesystem::path& backup_file,
                               const std::optional<std::filesystem::path>& target_db = std::nullopt,
                               const std::optional<QString>& expected_company_code = std::nullopt,
                               const QString& user_name = QStringLiteral("System"),
                               const std::optional<QString>& custom_encryption_key = std::nullopt,
                               const BackupProgress& progress = {},
                               const AcceptFindings& accept_findings = {});

    std::vector<LocalBackup> list_local_backups() const;

    // Removes the temporary files a killed backup or restore left in the
    // backup folder, when no backup or restore of any program is running.
    static void remove_stale_files();

    // Whether a backup or restore of any program holds the lock right now (a
    // new one would wait for it).
    static bool run_in_progress();

    // How long a backup waits for a running restore, and a restore for running
    // backups and jobs, before giving up.
    void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ = wait; }
    // Test seam for the restore (see LiveDatabaseReplacer), also called at
    // "archive_written" before a new archive is read back.
    void set_fault_hook(LiveDatabaseReplacer::FaultHook hook) { fault_hook_ = std::move(hook); }

private:
    BackupResult make_backup(const std::filesystem::path& source, const std::filesystem::path& dest,
                             const QString& company_code, std::optional<std::int64_t> company_id,
                             const QString& user_name, bool sync_to_cloud,
                             const BackupProgress& progress);
    CheckResult restore(const std::filesystem::path& backup_file, const std::filesystem::path& live,
                        const std::optional<QString>& expected_company_code,
                        const QString& user_name,
                        const std::optional<QString>& custom_encryption_key,
                        const BackupProgress& progress, const AcceptFindings& accept_findings);
    struct Unpacked;
    CheckResult unpack(const std::filesystem::path& backup_file,
                       const std::optional<QString>& expected_company_code,
                       const std::optional<QString>& custom_encryption_key,
                       const BackupProgress& progress, Unpacked& out);
    CheckResult check_books(const std::filesystem::path& extracted,
                            std::optional<std::int64_t> company_id);
    static std::optional<QString> not_books(SqliteConnection& connection,
                                            std::optional<std::int64_t> company_id);
    void record_history(std::optional<std::int64_t> company_id,
                        const std::optional<QString>& google_file_id, const QString& file_name,
                        std::int64_t file_size, const QString& checksum, const QString& status);
    SecurityVault& vault() const;

    std::optional<std::filesystem::path> backup_dir_;
    SecurityVault* vault_;
    std::shared_ptr<BackupUploader> uploader_;
    std::chrono::milliseconds lock_wait_ = std::chrono::minutes(10);
    LiveDatabaseReplacer::FaultHook fault_hook_;
};

}  // namespace orv
