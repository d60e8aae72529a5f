/*
 * Runs backup, restore and Google Drive sign-in on QThread workers, each reporting through
 * progress and operation_finished signals. Every worker builds its services when constructed,
 * through make_backup_services. That function calls the factory installed by
 * set_backup_services_factory, if one is set, and otherwise wires a Drive service into a
 * BackupService. BackupProgressScale keeps the backup bar from moving back when the upload's own
 * percentages start again at zero. Any exception inside run becomes a failed operation_finished
 * carrying the exception's text. Each destructor waits for its thread to finish.
 */
#include "app/ui/workers/backup_workers.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>

#include "app/services/backup_service.h"
#include "app/services/google_drive_backup_service.h"
#include "app/ui/drive_sign_in.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Function-local statics are built on first use, and all threads share them.
std::mutex& factory_mutex() {
    static std::mutex mutex;
    return mutex;
}

BackupServicesFactory& factory() {
    static BackupServicesFactory f;
    return f;
}

BackupServices program_services(DriveAuthorizer authorizer) {
    BackupServices s;
    s.drive = std::make_shared<GoogleDriveBackupService>(nullptr, std::move(authorizer));
    s.backup = std::make_shared<BackupService>(std::nullopt, nullptr, s.drive);
    return s;
}

// Exceptions not derived from std::exception become "Unknown error".
QString what(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

// The factory is copied under the lock and called after it is released, so a factory that itself
// calls set_backup_services_factory does not deadlock on the non-recursive mutex.
BackupServices make_backup_services(DriveAuthorizer authorizer) {
    BackupServicesFactory f;
    {
        std::lock_guard lock(factory_mutex());
        f = factory();
    }
    // An empty std::function tests false, which selects the built-in services.
    return f ? f(std::move(authorizer)) : program_services(std::move(authorizer));
}

void set_backup_services_factory(BackupServicesFactory f) {
    std::lock_guard lock(factory_mutex());
    factory() = std::move(f);
}

// Before the upload, percentages pass through as they are. The first one from 85 to 99 switches to
// upload mode and shows 85. After that, "Uploading to Google Drive" messages are squeezed into
// 85–99, and other messages show their raw percent, though never below what was already shown.
int BackupProgressScale::map(int percent, const QString& message) {
    percent = std::clamp(percent, 0, 100);
    int value = percent;
    if (uploading_ && message.startsWith(QLatin1String("Uploading to Google Drive"))) {
        // Integer arithmetic: upload 50% gives 85 + 700/100 = 92, and 100% gives 99, which leaves
        // 100 for a plain 100 report.
        value = 85 + percent * 14 / 100;
    } else if (percent >= 85 && percent < 100 && !uploading_) {
        // From here on the upload reports its own percentages.
        uploading_ = true;
        value = 85;
    }
    // shown_ only grows, so the returned value never decreases across calls.
    shown_ = std::max(shown_, value);
    return shown_;
}

// ---- backup ---------------------------------------------------------------------

CloudBackupWorker::CloudBackupWorker(const QString& company_code, std::int64_t company_id,
                                     const QString& user_name, bool sync_to_cloud, QObject* parent)
    : QThread(parent),
      company_code_(company_code),
      company_id_(company_id),
      user_name_(user_name),
      sync_to_cloud_(sync_to_cloud),
      services_(make_backup_services()) {}

// Blocks until run returns, so the thread object is never destroyed while its thread still runs.
CloudBackupWorker::~CloudBackupWorker() {
    wait();
}

void CloudBackupWorker::run() {
    try {
        emit progress(5, QStringLiteral("Initializing backup process..."));
        BackupProgressScale scale;
        const auto result = services_.backup->create_backup(
            std::nullopt, std::nullopt, company_code_, company_id_, user_name_, sync_to_cloud_,
            [this, &scale](int percent, const QString& message) {
                // Emitted from the worker thread; Qt queues delivery to receivers living in the
                // GUI thread.
                emit progress(scale.map(percent, message), message);
            });
        if (result.success) {
            emit operation_finished(true, result.archive_path, result.message.value_or(QString()));
        } else {
            // A missing or empty message is replaced with a generic failure text.
            emit operation_finished(false, QString(),
                                    result.message.value_or(QString()).isEmpty()
                                        ? QStringLiteral("Backup operation failed.")
                                        : *result.message);
        }
    } catch (...) {
        const QString e = what(std::current_exception());
        ORV_LOG_ERROR("Backup worker exception: {}", e);
        emit operation_finished(false, QString(), e);
    }
}

// ---- restore --------------------------------------------------------------------

CloudRestoreWorker::CloudRestoreWorker(const std::optional<QString>& backup_path,
                                       const std::optional<QString>& google_file_id,
                                       const std::optional<QString>& expected_company_code,
                                       const std::optional<QString>& custom_encryption_key,
                                       const QString& user_name, QObject* parent)
    : QThread(parent),
      backup_path_(backup_path),
      google_file_id_(google_file_id),
      expected_company_code_(expected_company_code),
      custom_encryption_key_(custom_encryption_key),
      user_name_(user_name),
      services_(make_backup_services()) {}

CloudRestoreWorker::~CloudRestoreWorker() {
    wait();
}

void CloudRestoreWorker::run() {
    try {
        const auto relay = [this](int percent, const QString& message) {
            emit progress(percent, message);
        };
        std::optional<fs::path> file;
        // A non-empty local path wins over a Drive file id when both are given.
        if (backup_path_ && !backup_path_->isEmpty()) {
            file = fs::path(backup_path_->toStdString());
        } else if (google_file_id_ && !google_file_id_->isEmpty()) {
            emit progress(10, QStringLiteral("Connecting to Google Drive to download backup..."));
            // Downloads land in a "temp" folder under the effective backup directory, created if
            // missing.
            const fs::path temp = services_.backup->effective_backup_dir() / "temp";
            fs::create_directories(temp);
            // The id becomes part of a file name: only Drive's own alphabet may.
            if (!GoogleDriveBackupService::is_valid_file_id(*google_file_id_)) {
                emit operation_finished(
                    false, QStringLiteral("Download failed: Invalid Google Drive file id."));
                return;
            }
            const fs::path target =
                temp / ("gdrive_dl_" + google_file_id_->toStdString() + ".orvbackup");
            const auto downloaded =
                services_.drive->download_backup(*google_file_id_, target, relay);
            if (!downloaded.success) {
                emit operation_finished(false, QStringLiteral("Download failed: ") +
                                                   downloaded.error.value_or(QString()));
                return;
            }
            file = target;
        }
        // This also covers the case where neither a path nor an id was given.
        if (!file || !fs::exists(*file)) {
            emit operation_finished(false, QStringLiteral("Backup file not found for restore."));
            return;
        }
        emit progress(40, QStringLiteral("Validating and restoring database..."));
        const auto result = services_.backup->restore_backup(
            *file, std::nullopt, expected_company_code_, user_name_, custom_encryption_key_, relay);
        if (result.valid) {
            // Success carries an empty message.
            emit operation_finished(true, QString());
        } else {
            emit operation_finished(false,
                                    result.error.value_or(QString()).isEmpty()
                                        ? QStringLiteral("Database restore operation failed.")
                                        : *result.error);
        }
    } catch (...) {
        const QString e = what(std::current_exception());
        ORV_LOG_ERROR("Restore worker exception: {}", e);
        emit operation_finished(false, e);
    }
}

// ---- sign-in --------------------------------------------------------------------

OAuthConnectWorker::OAuthConnectWorker(const std::optional<QJsonObject>& client_config,
                                       QObject* parent)
    : QThread(parent),
      client_config_(client_config),
      services_(make_backup_services(make_app_drive_authorizer())) {}

OAuthConnectWorker::~OAuthConnectWorker() {
    wait();
}

void OAuthConnectWorker::run() {
    try {
        // Only this worker builds its services with make_app_drive_authorizer(); the backup and
        // restore workers call make_backup_services() without an argument.
        const auto outcome = services_.drive->connect(client_config_);
        emit operation_finished(outcome.success, outcome.message);
    } catch (...) {
        const QString e = what(std::current_exception());
        ORV_LOG_ERROR("OAuth worker exception: {}", e);
        emit operation_finished(false, e);
    }
}

}  // namespace orv
