#include "app/database/wal_checkpointer.h"

#include <chrono>

#include <sqlite3.h>

#include "app/database/sqlite_connection.h"
#include "app/utils/logger.h"

namespace orv {

WalCheckpointer::WalCheckpointer(std::filesystem::path path, int threshold)
    : path_(std::move(path)), threshold_(threshold > 0 ? threshold : DEFAULT_THRESHOLD) {}

WalCheckpointer::~WalCheckpointer() {
    stop();
}

void WalCheckpointer::attach(SqliteConnection& connection) {
    sqlite3_wal_hook(connection.handle(), &WalCheckpointer::on_wal_commit, this);
}

int WalCheckpointer::on_wal_commit(void* self, sqlite3* db, const char* db_name, int pages) {
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    if (pages < checkpointer->asked_frames_.load()) {
        // The log started over.
        checkpointer->asked_frames_.store(0);
    }
    if (pages >= checkpointer->hard_limit()) {
        // The log outgrows what the thread copies: this writer copies the rest
        // itself, so that its next transaction starts the log over. Only one
        // checkpoint runs at a time and SQLite does not wait for a busy one:
        // while the thread is copying, the writer goes on and tries again at its
        // next commit, unless the log has reached twice the limit; then it
        // waits for the thread's copy to end (or, should another program be
        // checkpointing, a few milliseconds at a time).
        const bool must = pages >= 2 * checkpointer->hard_limit();
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (sqlite3_wal_checkpoint_v2(db, db_name, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                          nullptr) != SQLITE_BUSY ||
                !must) {
                break;
            }
            if (!checkpointer->wait_while_copying())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else if (pages - checkpointer->asked_frames_.load() >= checkpointer->threshold_) {
        // Counted from the last request, so a checkpoint under way is not asked for again.
        checkpointer->asked_frames_.store(pages);
        checkpointer->request();
    }
    return SQLITE_OK;
}

void WalCheckpointer::request() {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    pending_ = true;
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void WalCheckpointer::stop() {
    std::thread ending;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
        ending = std::move(thread_);
    }
    if (ending.joinable()) ending.join();
    std::lock_guard lock(mutex_);
    connection_.reset();
    pending_ = false;
    stopping_ = false;
}

bool WalCheckpointer::wait_while_copying() {
    std::unique_lock lock(mutex_);
    if (!copying_) return false;
    idle_.wait(lock, [this] { return !copying_; });
    return true;
}

unsigned WalCheckpointer::completed() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

void WalCheckpointer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_) break;
        pending_ = false;
        copying_ = true;
        lock.unlock();
        checkpoint_once();
        lock.lock();
        copying_ = false;
        ++completed_;
        idle_.notify_all();
    }
    // The connection is closed by stop(), after the join.
}

void WalCheckpointer::checkpoint_once() {
    try {
        if (!connection_) {
            connection_ = SqliteConnection::open(path_);
            connection_->exec_script("PRAGMA busy_timeout=60000");
            // A connection opens the log only when it first reads the file;
            // before that a checkpoint on it finds no log and copies nothing.
            connection_->query("SELECT count(*) FROM sqlite_master");
        }
        // PASSIVE: copies what no reader still needs and never waits on a writer.
        const int rc = sqlite3_wal_checkpoint_v2(connection_->handle(), nullptr,
                                                 SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
            ORV_LOG_DEBUG("Background checkpoint notice: {}",
                          sqlite3_errmsg(connection_->handle()));
        }
    } catch (const std::exception& e) {
        ORV_LOG_DEBUG("Background checkpoint notice: {}", e.what());
        connection_.reset();
    }
}

}  // namespace orv
