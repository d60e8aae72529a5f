#include "app/database/session.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>

#include <sqlite3.h>

#include "app/database/database_engine.h"
#include "app/database/database_error.h"

namespace orv {

Session::Session(DatabaseEngine& engine) : engine_(engine) {}

Session::~Session() {
    try {
        close();
    } catch (...) {
        // Destructors never throw; the connection is dropped with its transaction.
    }
}

SqliteConnection& Session::connection() {
    if (!connection_) connection_ = engine_.acquire();
    return *connection_;
}

void Session::release_connection() {
    began_ = false;
    if (connection_) engine_.release(std::move(connection_));
}

bool Session::in_transaction() const {
    return connection_ && connection_->in_transaction();
}

void Session::begin() {
    auto& conn = connection();
    if (conn.in_transaction()) return;
    conn.exec_script("BEGIN IMMEDIATE");
    began_ = true;
}

void Session::transaction_lost() {
    rollback();  // the hooks' rolled-back side runs; the connection goes back
    throw DatabaseError(
        "The transaction was rolled back before it could be committed; nothing was saved.",
        SQLITE_ABORT);
}

void Session::commit() {
    // SQLite ends a transaction by itself after some errors (a full disk, an I/O
    // error, a statement that rolls everything back): committing then must not
    // report the lost work as saved.
    if (began_ && !in_transaction()) transaction_lost();
    if (connection_ && connection_->in_transaction()) connection_->exec_script("COMMIT");
    release_connection();
    auto hooks = std::move(commit_hooks_);
    commit_hooks_.clear();
    for (auto& hook : hooks) hook.committed();
}

void Session::after_commit(std::function<void()> hook, std::function<void()> if_rolled_back) {
    if (in_transaction()) {
        commit_hooks_.push_back({std::move(hook), std::move(if_rolled_back)});
    } else {
        hook();
    }
}

void Session::drop_hooks(std::vector<CommitHook>& hooks) noexcept {
    for (auto& hook : hooks) {
        if (!hook.rolled_back) continue;
        try {
            hook.rolled_back();
        } catch (...) {
            // A report of work that did not happen must not break the rollback.
        }
    }
    hooks.clear();
}

ReadSnapshot::ReadSnapshot(Session& session)
    : session_(session), opened_(!session.in_transaction()) {
    // Deferred: it takes no lock, and the snapshot starts at the first read.
    if (opened_) session_.connection().exec_script("BEGIN");
}

ReadSnapshot::~ReadSnapshot() {
    if (!opened_) return;
    try {
        session_.rollback();  // nothing was written: ending the read is all it does
    } catch (...) {
        // The connection has been dropped with its transaction.
    }
}

void Session::rollback() {
    began_ = false;
    auto hooks = std::move(commit_hooks_);
    commit_hooks_.clear();
    if (connection_ && connection_->in_transaction()) {
        try {
            connection_->exec_script("ROLLBACK");
        } catch (...) {
            // SQLite may already have rolled back (e.g. after a full disk); drop the connection.
            connection_.reset();
            drop_hooks(hooks);
            throw;
        }
    }
    release_connection();
    drop_hooks(hooks);
}

void Session::close() {
    try {
        rollback();
    } catch (...) {
        // The connection with its broken transaction has been dropped already.
    }
}

std::vector<DbRow> Session::query(const std::string& sql, const DbParams& params) {
    return connection().query(sql, params);
}

std::optional<DbRow> Session::query_one(const std::string& sql, const DbParams& params) {
    std::optional<DbRow> out;
    connection().for_each(sql, params, [&out](const DbRow& row) {
        out = row;
        return false;
    });
    return out;
}

DbValue Session::scalar(const std::string& sql, const DbParams& params) {
    const auto row = query_one(sql, params);
    if (!row || row->size() == 0) return DbNull{};
    return (*row)[0];
}

void Session::for_each(const std::string& sql, const DbParams& params,
                       const std::function<bool(const DbRow&)>& on_row) {
    connection().for_each(sql, params, on_row);
}

std::int64_t Session::execute(const std::string& sql, const DbParams& params) {
    begin();
    return connection().execute(sql, params);
}

std::int64_t Session::last_insert_rowid() {
    return connection().last_insert_rowid();
}

void Session::exec_script(const std::string& sql) {
    connection().exec_script(sql);
}

WriteUnit::WriteUnit(Session& session) : session_(session) {
    if (!session_.in_transaction()) {
        session_.begin();
        return;
    }
    savepoint_ = "orv_sp_" + std::to_string(++session_.savepoint_counter_);
    session_.connection().exec_script("SAVEPOINT " + savepoint_);
    hooks_at_start_ = session_.commit_hooks_.size();
}

WriteUnit::~WriteUnit() {
    if (!done_) roll_back();
}

void WriteUnit::commit() {
    if (done_) throw std::logic_error("This unit of work has ended already.");
    if (!session_.in_transaction()) {
        // SQLite ended the whole transaction by itself: this unit's work is gone.
        done_ = true;
        session_.transaction_lost();
    }
    if (outermost()) {
        session_.commit();  // if COMMIT fails the unit stays open and is rolled back on leaving
    } else {
        session_.connection().exec_script("RELEASE " + savepoint_);
    }
    done_ = true;
}

void WriteUnit::roll_back() noexcept {
    done_ = true;
    try {
        if (outermost() || !session_.in_transaction()) {
            // Also when SQLite rolled back the whole unit already: every pending
            // hook describes work that is gone.
            session_.rollback();
            return;
        }
        // Hooks added inside it may describe rows this rollback removes.
        auto& all = session_.commit_hooks_;
        const auto first = all.begin() + std::ptrdiff_t(std::min(hooks_at_start_, all.size()));
        std::vector<Session::CommitHook> inside(std::make_move_iterator(first),
                                                std::make_move_iterator(all.end()));
        all.erase(first, all.end());
        struct Drop {
            std::vector<Session::CommitHook>& hooks;
            ~Drop() { Session::drop_hooks(hooks); }
        } drop{inside};
        session_.connection().exec_script("ROLLBACK TO " + savepoint_);
        session_.connection().exec_script("RELEASE " + savepoint_);
    } catch (...) {
        // The exception under way, if any, is the one to report; a connection
        // whose rollback failed is dropped with its transaction by the session.
    }
}

}  // namespace orv
