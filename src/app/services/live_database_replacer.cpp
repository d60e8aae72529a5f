#include "app/services/live_database_replacer.h"

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/database/database_error.h"
#include "app/database/database_file_lock.h"
#include "app/database/sqlite_connection.h"
#include "app/database/sqlite_file_control.h"
#include "app/database/sqlite_integrity.h"
#include "app/database/sqlite_online_copy.h"
#include "app/utils/logger.h"
#include "app/utils/private_files.h"

namespace orv {
namespace fs = std::filesystem;
namespace {

QString text(const fs::path& p) {
    return QString::fromStdString(p.string());
}

void copy_synced(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    flush_to_disk(to, false);
}

}  // namespace

LiveDatabaseReplacer::LiveDatabaseReplacer(fs::path live, fs::path replacement,
                                           fs::path safety_snapshot, FaultHook hook,
                                           BackupProgress progress)
    : live_(std::move(live)),
      replacement_(std::move(replacement)),
      snapshot_(std::move(safety_snapshot)),
      hook_(std::move(hook)),
      progress_(std::move(progress)) {}

LiveDatabaseReplacer::~LiveDatabaseReplacer() = default;

void LiveDatabaseReplacer::fault(std::string_view stage) const {
    if (hook_) hook_(stage);
}

void LiveDatabaseReplacer::report(int percent, const QString& message) const {
    if (!progress_) return;
    try {
        progress_(percent, message);
    } catch (...) {
    }
}

LiveDatabaseReplacer::Outcome LiveDatabaseReplacer::run() {
    std::lock_guard guard(DatabaseFileLock::process_lock_mutex());
    // This process's own shared lock is upgraded in place; otherwise a lock of our own.
    DatabaseFileLock* held = DatabaseFileLock::process_lock(live_);
    std::unique_ptr<DatabaseFileLock> own;
    if (held == nullptr) own = std::make_unique<DatabaseFileLock>(live_);
    DatabaseFileLock& lock = held != nullptr ? *held : *own;
    if (!lock.try_lock(DatabaseFileLock::Mode::EXCLUSIVE)) {
        ORV_LOG_WARNING("Restore refused, the database lock is not free: {}", lock.error());
        return {false, QStringLiteral("The database is open in another Orvessa window or program. "
                                      "Close it and start the restore again.")};
    }
    struct Release {
        DatabaseFileLock* held;
        DatabaseFileLock& lock;
        ~Release() {
            if (held != nullptr) {
                held->try_lock(DatabaseFileLock::Mode::SHARED);  // a downgrade always succeeds
            } else {
                lock.unlock();
            }
        }
    } release{held, lock};

    Outcome out;
    try {
        out = replace_locked();
    } catch (const std::exception& e) {
        out = {false, QString::fromUtf8(e.what())};
    }
    conn_.reset();
    return out;
}

LiveDatabaseReplacer::Outcome LiveDatabaseReplacer::replace_locked() {
    const bool existed = fs::exists(live_);
    bool readable = true;
    conn_ = SqliteConnection::open(live_);
    SqliteFileControl::set_busy_timeout(*conn_, 1000);  // lets a passing reader finish
    // Held from the first access until the connection closes; it cannot be had
    // while any other connection, here or in another process, has the file open.
    SqliteFileControl::hold_locks(*conn_);
    try {
        fault("open");
        SqliteFileControl::lock_exclusively(*conn_);
    } catch (const BusyError& e) {
        ORV_LOG_WARNING("Restore refused, the database is in use: {}", e.what());
        conn_.reset();
        return {false, QStringLiteral("The database is still in use by another window, program or "
                                      "task. Close it, wait for running tasks to finish and start "
                                      "the restore again.")};
    } catch (const DatabaseError& e) {
        // Restoring is how damaged books are repaired, so a live file that
        // SQLite cannot read at all is replaced as a file. Any other error (a
        // read-only file, an I/O error) stops the restore with nothing changed.
        if (!SqliteFileControl::is_unreadable_file(e)) {
            ORV_LOG_WARNING("Restore refused, the live database cannot be opened: {}", e.what());
            conn_.reset();
            return {false, QStringLiteral("The live database cannot be opened for the restore: "
                                          "%1. Nothing was changed.")
                               .arg(QString::fromUtf8(e.what()))};
        }
        ORV_LOG_WARNING("The live database cannot be read ({}); it will be replaced as a file.",
                        e.what());
        readable = false;
        conn_.reset();
    }

    if (readable) {
        try {
            if (!SqliteFileControl::checkpoint(*conn_)) {
                throw std::runtime_error("the write-ahead log is still in use");
            }
        } catch (const std::exception& e) {
            leave_wal_mode_on();
            return {false, QStringLiteral("Could not write the database's pending changes into its "
                                          "file before the restore: %1. Nothing was changed.")
                               .arg(QString::fromUtf8(e.what()))};
        }
    }
    // In write-ahead-log mode every other connection, of any process, holds a
    // shared lock on the file as long as it is open, so the exclusive lock above
    // proved that none is: the file can change its name under nobody. In
    // rollback mode an idle connection holds no lock and would stay on the old
    // file, so the content is copied in through SQLite instead.
    const bool alone = readable && SqliteFileControl::journal_mode(*conn_) == QLatin1String("wal");
    std::error_code ec;
    if (existed) live_mtime_ = fs::last_write_time(live_, ec);

    report(95, QStringLiteral("Replacing live database atomically..."));
    try {
        if (readable) {
            const QString mode = SqliteFileControl::use_rollback_journal(*conn_);
            if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
                throw std::runtime_error("the database stayed in journal mode " +
                                         mode.toStdString());
            }
        }
    } catch (const std::exception& e) {
        leave_wal_mode_on();
        return {false, QString::fromUtf8(e.what())};
    }
    // The snapshot is the old file itself under a second name when the backup
    // folder is on the same file system (nothing is copied); a copy otherwise.
    if (existed && !(alone && link_snapshot())) {
        if (const QString err = take_snapshot(); !err.isEmpty()) {
            leave_wal_mode_on();
            return {false, QStringLiteral("Could not take the safety snapshot: %1. Nothing was "
                                          "changed.")
                               .arg(err)};
        }
    }

    try {
        if (readable) {
            if (const QString err = remove_companions(false); !err.isEmpty()) {
                leave_wal_mode_on();
                return {false, err};
            }
            if (!(alone && replace_by_rename())) {
                // A snapshot that is still the live file under a second name
                // would take the new content too: it becomes a copy of its own.
                if (snapshot_linked_) {
                    if (const QString err = unlink_snapshot(); !err.isEmpty()) {
                        leave_wal_mode_on();
                        return {false, QStringLiteral("Could not take the safety snapshot: %1. "
                                                      "Nothing was changed.")
                                           .arg(err)};
                    }
                }
                replace_through_sqlite();
            }
        } else {
            if (const QString err = remove_companions(true); !err.isEmpty()) return {false, err};
            replace_through_file(replacement_);
            conn_ = SqliteConnection::open(live_);
            SqliteFileControl::hold_locks(*conn_);
            SqliteFileControl::lock_exclusively(*conn_);
        }
        fault("replaced");

        // The content was checked whole (integrity check, book check) before it
        // came here and moved without being rewritten; what is left to prove is
        // that SQLite opens the file in place as that database.
        QString problem;
        try {
            fault("post_check");
            if (replaced_by_rename_) {
                if (SqliteFileControl::page_count(*conn_) != replacement_pages_) {
                    problem = QStringLiteral("the database in place is not the one checked");
                }
            } else if (auto p = SqliteIntegrity::problems(*conn_)) {
                problem = *p;
            }
        } catch (const std::exception& e) {
            problem = QString::fromUtf8(e.what());
        }
        if (!problem.isEmpty()) {
            ORV_LOG_CRITICAL(
                "Live database failed post-restore integrity check! Rolling back to safety "
                "snapshot: {}",
                problem);
            const QString head = QStringLiteral("Restore failed post-check: ") + problem;
            if (!snapshot_complete_) return {false, head + QStringLiteral(".")};
            if (const QString rb = roll_back(); !rb.isEmpty()) {
                return {false, head + QStringLiteral(". Rolling back to the safety snapshot failed "
                                                     "as well (%1); the previous database is kept "
                                                     "in %2")
                                          .arg(rb, text(snapshot_))};
            }
            return {false, head + QStringLiteral(". Live database was safely rolled back.")};
        }
        leave_wal_mode_on();
        return {true, {}};
    } catch (const std::exception& e) {
        const QString msg = QString::fromUtf8(e.what());
        ORV_LOG_ERROR("Restore pipeline failed: {}", msg);
        if (!replaced_) {
            leave_wal_mode_on();
            return {false, msg};
        }
        if (!snapshot_complete_) return {false, msg};
        if (const QString rb = roll_back(); !rb.isEmpty()) {
            return {false, msg + QStringLiteral(". Rolling back to the safety snapshot failed as "
                                                "well (%1); the previous database is kept in %2")
                                     .arg(rb, text(snapshot_))};
        }
        ORV_LOG_WARNING("Rolled back to safety snapshot after unexpected restore failure.");
        return {false, msg};
    }
}

QString LiveDatabaseReplacer::take_snapshot() {
    std::error_code ec;
    const auto mtime = live_mtime_;
    bool copied = false;
    if (conn_) {
        try {
            auto dest = SqliteConnection::open(snapshot_);
            SqliteOnlineCopy::copy(*conn_, *dest);
            SqliteFileControl::use_rollback_journal(*dest);  // a plain file, no companions
            dest.reset();
            flush_to_disk(snapshot_, false);
            copied = true;
        } catch (const std::exception& e) {
            ORV_LOG_WARNING("Online snapshot of the live database failed ({}); copying the file.",
                            e.what());
            fs::remove(snapshot_, ec);
        }
    }
    if (!copied) {
        // A readable file was checkpointed above, so it is the whole database.
        // An unreadable one keeps its log and journal beside the snapshot: they
        // may hold what is needed to recover it.
        try {
            copy_synced(live_, snapshot_);
            if (!conn_) {
                for (const char* side : {"-wal", "-journal"}) {
                    const fs::path from(live_.string() + side);
                    if (fs::exists(from)) copy_synced(from, fs::path(snapshot_.string() + side));
                }
            }
        } catch (const std::exception& e) {
            fs::remove(snapshot_, ec);
            for (const char* side : {"-wal", "-journal"}) {
                fs::remove(fs::path(snapshot_.string() + side), ec);
            }
            return QString::fromUtf8(e.what());
        }
    }
    if (mtime != fs::file_time_type()) fs::last_write_time(snapshot_, mtime, ec);
    snapshot_complete_ = true;
    ORV_LOG_INFO("Safety snapshot created at: {}", text(snapshot_));
    return {};
}

bool LiveDatabaseReplacer::link_snapshot() {
    // A second name made beside the reserved one, then moved over it.
    const fs::path linked(snapshot_.string() + ".link");
    std::error_code ec;
    fs::remove(linked, ec);
    if (::link(live_.c_str(), linked.c_str()) != 0) return false;
    if (::rename(linked.c_str(), snapshot_.c_str()) != 0) {
        fs::remove(linked, ec);
        return false;
    }
    try {
        flush_to_disk(snapshot_.parent_path(), true);
    } catch (const std::exception&) {
        // The name is on its way; the file itself is already on the disk.
    }
    // Switching the journal mode touched the file: the snapshot keeps the time
    // of the last change to the books.
    if (live_mtime_ != fs::file_time_type()) fs::last_write_time(snapshot_, live_mtime_, ec);
    snapshot_complete_ = true;
    snapshot_linked_ = true;
    ORV_LOG_INFO("Safety snapshot created at: {}", text(snapshot_));
    return true;
}

QString LiveDatabaseReplacer::unlink_snapshot() {
    // A fresh private file takes the name, then the copy goes into it.
    const fs::path fresh(snapshot_.string() + ".new");
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::close(fd) != 0 || ::rename(fresh.c_str(), snapshot_.c_str()) != 0) {
        std::error_code ec;
        fs::remove(fresh, ec);
        return QStringLiteral("cannot replace the second name of the live file %1")
            .arg(text(snapshot_));
    }
    snapshot_linked_ = false;
    snapshot_complete_ = false;
    return take_snapshot();
}

bool LiveDatabaseReplacer::replace_by_rename() {
    struct stat live_stat {};
    if (::stat(live_.c_str(), &live_stat) != 0) return false;
    {
        // Counted before it moves, for the check once it is in place.
        auto source = SqliteConnection::open(replacement_, true);
        replacement_pages_ = SqliteFileControl::page_count(*source);
    }
    const int fd = ::open(replacement_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The books keep their owner's permissions; the new content must be on the
    // disk before its name is, or a power cut could leave a hollow file.
    const bool ready = ::fchmod(fd, live_stat.st_mode & 07777) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ready || ::rename(replacement_.c_str(), live_.c_str()) != 0) return false;
    replaced_ = true;
    replaced_by_rename_ = true;
    if (snapshot_linked_) {
        // The old file is now the snapshot alone, private like every copy of the books.
        ::chmod(snapshot_.c_str(), 0600);
        snapshot_linked_ = false;
    }
    // The old file lives on as the snapshot, or is gone when there was none; the
    // connection that held it locked now holds nothing anybody uses.
    conn_.reset();
    try {
        flush_to_disk(live_.parent_path().empty() ? fs::path(".") : live_.parent_path(), true);
    } catch (const std::exception& e) {
        ORV_LOG_DEBUG("Post-restore WAL setup notice: {}", e.what());
    }
    conn_ = SqliteConnection::open(live_);
    SqliteFileControl::hold_locks(*conn_);
    SqliteFileControl::lock_exclusively(*conn_);
    return true;
}

QString LiveDatabaseReplacer::remove_companions(bool with_journal) {
    std::vector<const char*> suffixes{"-wal", "-shm"};
    if (with_journal) suffixes.push_back("-journal");
    for (const char* suffix : suffixes) {
        const fs::path side(live_.string() + suffix);
        std::error_code ec;
        for (int attempt = 0; attempt < 5 && fs::exists(side); ++attempt) {
            if (fs::remove(side, ec) || !fs::exists(side)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (fs::exists(side)) {
            return QStringLiteral("Could not remove '%1'%2. Nothing was replaced.")
                .arg(text(side),
                     ec ? QStringLiteral(": ") + QString::fromStdString(ec.message()) : QString());
        }
    }
    return {};
}

void LiveDatabaseReplacer::replace_through_sqlite() {
    auto source = SqliteConnection::open(replacement_);
    // One transaction on the live file: a failure or a crash midway leaves it as it was.
    SqliteOnlineCopy::copy(*source, *conn_);
    replaced_ = true;
}

void LiveDatabaseReplacer::replace_through_file(const fs::path& source) {
    if (const QString err = remove_companions(true); !err.isEmpty()) {
        throw std::runtime_error(err.toStdString());
    }
    const fs::path temp(live_.string() + ".restore-tmp");
    copy_synced(source, temp);
    fs::rename(temp, live_);
    replaced_ = true;
    flush_to_disk(live_.parent_path().empty() ? fs::path(".") : live_.parent_path(), true);
}

QString LiveDatabaseReplacer::roll_back() {
    try {
        fault("rollback");
        if (conn_) {
            try {
                auto source = SqliteConnection::open(snapshot_);
                SqliteOnlineCopy::copy(*source, *conn_);
                leave_wal_mode_on();
                return {};
            } catch (const std::exception& e) {
                ORV_LOG_WARNING(
                    "Copying the safety snapshot back through SQLite failed ({}); "
                    "replacing the file.",
                    e.what());
            }
        }
        conn_.reset();
        replace_through_file(snapshot_);
        return {};
    } catch (const std::exception& e) {
        ORV_LOG_CRITICAL("Rolling back to the safety snapshot failed: {}", e.what());
        return QString::fromUtf8(e.what());
    }
}

void LiveDatabaseReplacer::leave_wal_mode_on() {
    if (!conn_) return;
    try {
        SqliteFileControl::release_held_locks(*conn_);
        SqliteFileControl::use_write_ahead_log(*conn_);
        SqliteFileControl::checkpoint(*conn_);
    } catch (const std::exception& e) {
        ORV_LOG_DEBUG("Post-restore WAL setup notice: {}", e.what());
    }
    conn_.reset();
}

}  // namespace orv
