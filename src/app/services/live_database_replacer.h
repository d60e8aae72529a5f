#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include <QString>

#include "app/services/backup_uploader.h"

namespace orv {

class SqliteConnection;

// Puts a checked database file in place of the live one, so that the live
// books can never be lost:
//  - it needs the database to itself: the lock file beside it exclusively
//    (other programs hold it shared) and an exclusive SQLite lock, which any
//    other connection, of this process or another, prevents;
//  - after a checkpoint that must succeed, the old file becomes the safety
//    snapshot under a second name (a hard link; a copy through SQLite when the
//    backup folder is on another file system);
//  - the new, already checked file is flushed and renamed over the live one
//    when the file was in write-ahead-log mode (then the exclusive lock proves
//    that no other connection has it open); otherwise the content goes in
//    through SQLite's backup API as one transaction (a live file SQLite cannot
//    read is replaced through a flushed temporary file renamed over it), after
//    the -wal and -shm companions are gone;
//  - a failure after that copies the snapshot back, and a failed copy-back is
//    reported as such.
class LiveDatabaseReplacer {
public:
    // Test seam, called at "open" (a DatabaseError thrown there counts as the
    // live file's own), "replaced" (the new content is in place), "post_check"
    // (a throw there counts as a failed check) and "rollback" (a throw there
    // makes the copy-back fail).
    using FaultHook = std::function<void(std::string_view stage)>;

    struct Outcome {
        bool success = false;
        QString error;
    };

    LiveDatabaseReplacer(std::filesystem::path live, std::filesystem::path replacement,
                         std::filesystem::path safety_snapshot, FaultHook hook = {},
                         BackupProgress progress = {});
    ~LiveDatabaseReplacer();

    Outcome run();

private:
    Outcome replace_locked();
    QString take_snapshot();
    bool link_snapshot();
    QString unlink_snapshot();
    bool replace_by_rename();
    QString remove_companions(bool with_journal);
    void replace_through_sqlite();
    void replace_through_file(const std::filesystem::path& source);
    QString roll_back();
    void leave_wal_mode_on();
    void fault(std::string_view stage) const;
    void report(int percent, const QString& text) const;

    std::filesystem::path live_;
    std::filesystem::path replacement_;
    std::filesystem::path snapshot_;
    FaultHook hook_;
    BackupProgress progress_;
    std::unique_ptr<SqliteConnection> conn_;  // holds the exclusive lock while open
    bool snapshot_complete_ = false;
    bool replaced_ = false;
    bool snapshot_linked_ = false;  // the snapshot is still the live file's second name
    std::filesystem::file_time_type live_mtime_{};  // of the books before the restore
    bool replaced_by_rename_ = false;
    std::int64_t replacement_pages_ = 0;
};

}  // namespace orv
