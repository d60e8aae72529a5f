#include "app/database/database_engine.h"

#include "app/config/settings.h"

namespace orv {

DatabaseEngine& DatabaseEngine::instance() {
    static DatabaseEngine engine(get_settings().DB_PATH());
    return engine;
}

std::unique_ptr<SqliteConnection> DatabaseEngine::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            return conn;
        }
    }
    const bool read_only = this->read_only();
    auto conn = SqliteConnection::open(path_, read_only);
    conn->configure(read_only);
    if (!read_only) checkpointer_.attach(*conn);
    std::lock_guard lock(mutex_);
    conn->pool_generation = generation_;
    return conn;
}

void DatabaseEngine::release(std::unique_ptr<SqliteConnection> connection) {
    if (!connection) return;
    if (connection->in_transaction()) {
        // Never hand a connection with an open transaction to the next session.
        try {
            connection->exec_script("ROLLBACK");
        } catch (...) {
            return;  // drop it; the destructor closes it
        }
    }
    std::lock_guard lock(mutex_);
    // A connection opened before dispose() may point at a file that has since been replaced.
    if (connection->pool_generation == generation_ && idle_.size() < MAX_IDLE) {
        idle_.push_back(std::move(connection));
    }
}

void DatabaseEngine::set_read_only(bool read_only) {
    dispose();  // pooled connections were opened the other way
    std::lock_guard lock(mutex_);
    read_only_ = read_only;
}

bool DatabaseEngine::read_only() const {
    std::lock_guard lock(mutex_);
    return read_only_;
}

unsigned DatabaseEngine::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

void DatabaseEngine::dispose() {
    std::vector<std::unique_ptr<SqliteConnection>> closing;
    {
        std::lock_guard lock(mutex_);
        closing.swap(idle_);
        ++generation_;
    }
    checkpointer_.stop();
}

}  // namespace orv
