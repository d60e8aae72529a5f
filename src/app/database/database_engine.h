#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "app/database/sqlite_connection.h"
#include "app/database/wal_checkpointer.h"

namespace orv {

// One per process: opens connections on the database file, configures each one
// and keeps a small pool of idle connections for the sessions.
class DatabaseEngine {
public:
    explicit DatabaseEngine(std::filesystem::path path)
        : path_(std::move(path)), checkpointer_(path_) {}

    // The process's engine on the settings' DB_PATH, created on first use.
    static DatabaseEngine& instance();

    std::unique_ptr<SqliteConnection> acquire();
    void release(std::unique_ptr<SqliteConnection> connection);
    // Closes every idle pooled connection and the checkpoint thread's; the next
    // acquire opens a new one.
    void dispose();

    WalCheckpointer& checkpointer() { return checkpointer_; }

    const std::filesystem::path& path() const { return path_; }
    // Connections opened from now on are read-only and leave the journal mode
    // as the file has it: a command that only reads never changes the file.
    void set_read_only(bool read_only);
    bool read_only() const;
    // Changes at every dispose(): caches of the file's content key on it, since
    // the file may have been replaced.
    unsigned generation() const;

private:
    static constexpr size_t MAX_IDLE = 8;
    std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;
    unsigned generation_ = 0;
    bool read_only_ = false;
    WalCheckpointer checkpointer_;
};

}  // namespace orv
