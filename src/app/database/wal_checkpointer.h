#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace orv {

class SqliteConnection;

// Copies the write-ahead log back into the database file on a thread of its
// own, so that a posting never waits for the checkpoint's disk flushes.
//
// The engine's connections hand their log growth to it instead of
// checkpointing in the committing thread: once `threshold` pages have been
// added to the log since the last request, a checkpoint is requested (as
// often as SQLite's automatic checkpoint would run; each one also makes the
// log durable). A log that is written without pause cannot start over while
// the thread copies it, so once it reaches `hard_limit` pages the committing
// connection checkpoints the rest itself when the thread is not copying, and
// waits for the thread when the log reaches twice that: the log stays below
// twice `hard_limit` pages (plus one transaction).
class WalCheckpointer {
public:
    static constexpr int DEFAULT_THRESHOLD = 1000;  // pages, as SQLite's own default

    explicit WalCheckpointer(std::filesystem::path path, int threshold = DEFAULT_THRESHOLD);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Routes the log growth of `connection` here (replaces its automatic checkpoint).
    void attach(SqliteConnection& connection);
    // Asks for a checkpoint soon; never blocks on the disk.
    void request();
    // Finishes the checkpoint under way, ends the thread and closes its
    // connection (before the file is replaced). A later request starts again.
    void stop();
    // Checkpoints done by the thread since it was made (for tests).
    unsigned completed() const;

    int threshold() const { return threshold_; }
    int hard_limit() const { return threshold_ * 16; }

private:
    static int on_wal_commit(void* self, sqlite3* db, const char* db_name, int pages);
    void run();
    void checkpoint_once();
    // Waits for the thread's checkpoint under way, if any; false when none was.
    bool wait_while_copying();

    std::filesystem::path path_;
    int threshold_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::thread thread_;
    bool pending_ = false;
    bool copying_ = false;
    bool stopping_ = false;
    unsigned completed_ = 0;
    std::atomic<int> asked_frames_{0};              // the log's size at the last request
    std::unique_ptr<SqliteConnection> connection_;  // used by the thread only
};

}  // namespace orv
