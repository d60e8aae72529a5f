#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QJsonObject>
#include <QString>
#include <QThread>

#include "app/services/drive_credentials.h"

namespace orv {

class BackupService;
class GoogleDriveBackupService;

// The services one backup worker or the backup dialog works with: a Drive
// service and a backup service that uploads through it. Each user makes its
// own pair, as the services keep no state a second thread could disturb.
struct BackupServices {
    std::shared_ptr<GoogleDriveBackupService> drive;
    std::shared_ptr<BackupService> backup;
};

// Makes the services over the process's vault and settings (the Drive's sign-in
// through `authorizer`); a factory set for tests makes them instead.
BackupServices make_backup_services(DriveAuthorizer authorizer = {});
using BackupServicesFactory = std::function<BackupServices(DriveAuthorizer authorizer)>;
// An empty factory restores the program's own.
void set_backup_services_factory(BackupServicesFactory factory);

// One rising bar for a backup and its upload: the backup reports 0–85 %, then
// the upload its own 0–100 % ("Uploading to Google Drive... 40%"), which is
// fitted between 85 and 99 so the bar never falls back; only the backup's own
// 100 (its last step) fills the bar.
class BackupProgressScale {
public:
    int map(int percent, const QString& message);

private:
    bool uploading_ = false;
    int shown_ = 0;
};

// A backup on its own thread. The end is reported by operation_finished
// (QThread::finished stays the thread's own end notice), exactly once.
class CloudBackupWorker : public QThread {
    Q_OBJECT
public:
    explicit CloudBackupWorker(const QString& company_code = QStringLiteral("Company-001"),
                               std::int64_t company_id = 1,
                               const QString& user_name = QStringLiteral("Current_User"),
                               bool sync_to_cloud = true, QObject* parent = nullptr);
    ~CloudBackupWorker() override;

    bool sync_to_cloud() const { return sync_to_cloud_; }

signals:
    void progress(int percent, const QString& message);
    void operation_finished(bool success, const QString& archive_path, const QString& message);

protected:
    void run() override;

private:
    QString company_code_;
    std::int64_t company_id_;
    QString user_name_;
    bool sync_to_cloud_;
    BackupServices services_;
};

// A restore from a local archive or, when only a Drive file id is given, from
// a download of it.
class CloudRestoreWorker : public QThread {
    Q_OBJECT
public:
    explicit CloudRestoreWorker(const std::optional<QString>& backup_path = std::nullopt,
                                const std::optional<QString>& google_file_id = std::nullopt,
                                const std::optional<QString>& expected_company_code = std::nullopt,
                                const std::optional<QString>& custom_encryption_key = std::nullopt,
                                const QString& user_name = QStringLiteral("Current_User"),
                                QObject* parent = nullptr);
    ~CloudRestoreWorker() override;

signals:
    void progress(int percent, const QString& message);
    void operation_finished(bool success, const QString& error);

protected:
    void run() override;

private:
    std::optional<QString> backup_path_;
    std::optional<QString> google_file_id_;
    std::optional<QString> expected_company_code_;
    std::optional<QString> custom_encryption_key_;
    QString user_name_;
    BackupServices services_;
};

// The Google sign-in, which waits for the user in the browser.
class OAuthConnectWorker : public QThread {
    Q_OBJECT
public:
    explicit OAuthConnectWorker(const std::optional<QJsonObject>& client_config = std::nullopt,
                                QObject* parent = nullptr);
    ~OAuthConnectWorker() override;

signals:
    void operation_finished(bool success, const QString& message);

protected:
    void run() override;

private:
    std::optional<QJsonObject> client_config_;
    BackupServices services_;
};

}  // namespace orv
