#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include <QString>

namespace orv {

// An advisory lock on one byte of the file "<database>.lock" beside the
// database. The locks belong to the open file, not to the process, so two
// lock objects in one process exclude each other just as two processes do,
// and the system drops them when the process ends however it ends.
//
// Byte DATABASE: every program that works on the books holds it shared for its
// whole run; a restore needs it exclusively. Byte KEY_GENERATION: taken
// exclusively while a first backup key is generated and stored.
class DatabaseFileLock {
public:
    enum class Mode { SHARED, EXCLUSIVE };
    enum class Region { DATABASE = 0, KEY_GENERATION = 1 };

    explicit DatabaseFileLock(std::filesystem::path database, Region region = Region::DATABASE);
    // A lock on `lock_file` itself rather than on the one beside a database
    // (one backup or restore at a time across programs).
    static std::unique_ptr<DatabaseFileLock> on_file(std::filesystem::path lock_file);
    ~DatabaseFileLock();
    DatabaseFileLock(const DatabaseFileLock&) = delete;
    DatabaseFileLock& operator=(const DatabaseFileLock&) = delete;

    static std::filesystem::path lock_file_for(const std::filesystem::path& database);

    // Takes or changes the lock without waiting. Changing a held lock is atomic:
    // when an upgrade fails, the shared lock is still held.
    bool try_lock(Mode mode);
    // Retries until `timeout` has passed.
    bool lock(Mode mode, std::chrono::milliseconds timeout);
    void unlock();
    std::optional<Mode> held() const { return held_; }
    // Why the last attempt failed (the lock file could not be opened, or another holder).
    const QString& error() const { return error_; }

    // The shared lock this process keeps on the database for its whole run.
    // Returns false (and logs) when it cannot be had within `timeout`.
    static bool hold_for_process(const std::filesystem::path& database,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The process's lock on `database`, or null. Callers that change its mode
    // (a restore) hold process_lock_mutex() meanwhile.
    static DatabaseFileLock* process_lock(const std::filesystem::path& database);
    static std::mutex& process_lock_mutex();
    static void release_process_lock();

private:
    struct OnFile {};
    DatabaseFileLock(OnFile, std::filesystem::path lock_file) : path_(std::move(lock_file)) {}
    bool open_file();

    std::filesystem::path path_;
    Region region_ = Region::DATABASE;
    int fd_ = -1;
    std::optional<Mode> held_;
    QString error_;
};

}  // namespace orv
