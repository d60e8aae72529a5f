#pragma once

#include <filesystem>
#include <functional>

#include <QJsonObject>
#include <QString>

namespace orv {

// Progress of a long backup operation: percent done and what is happening.
using BackupProgress = std::function<void(int percent, const QString& text)>;

// Where a finished archive may be copied off the machine (the user's Google
// Drive). Without one, every backup is local.
class BackupUploader {
public:
    struct Result {
        bool success = false;
        QString file_id;
        QString error;
    };

    virtual ~BackupUploader() = default;
    virtual bool is_connected() = 0;
    virtual Result upload_backup(const std::filesystem::path& backup_file,
                                 const QString& company_code, const QJsonObject& metadata_extra,
                                 const BackupProgress& progress) = 0;
};

}  // namespace orv
