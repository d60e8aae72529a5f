#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/database/db_value.h"
#include "app/database/sqlite_connection.h"

namespace orv {

class DatabaseEngine;

// The connection work of one thread. A session borrows a connection from the
// engine while it has work and gives it back at commit, rollback or close.
//
// Reads outside a transaction run in SQLite's autocommit mode and leave no
// snapshot open. Writes belong in a WriteUnit, which opens the transaction with
// BEGIN IMMEDIATE, so the write lock is held before the unit reads the rows it
// is about to change. Records are plain values: statements are written at
// once, so flush() has nothing pending.
class Session {
public:
    explicit Session(DatabaseEngine& engine);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DatabaseEngine& engine() const { return engine_; }

    bool in_transaction() const;
    void flush() {}
    // End whatever transaction is open. A WriteUnit is how work is committed;
    // these remain for the code that ends a session's work as a whole (the
    // action guard's rollback after a failure, closing a session). commit()
    // throws DatabaseError when SQLite already rolled back the open work.
    void commit();
    void rollback();
    // Rolls back anything open and returns the connection.
    void close();

    // Reads (they join the open unit when there is one).
    std::vector<DbRow> query(const std::string& sql, const DbParams& params = {});
    std::optional<DbRow> query_one(const std::string& sql, const DbParams& params = {});
    DbValue scalar(const std::string& sql, const DbParams& params = {});
    void for_each(const std::string& sql, const DbParams& params,
                  const std::function<bool(const DbRow&)>& on_row);

    // A write. Outside a WriteUnit it opens the transaction itself (test
    // fixtures and set-up scripts rely on it); the caller then ends it with
    // commit() or rollback(). Returns the number of changed rows.
    std::int64_t execute(const std::string& sql, const DbParams& params = {});
    std::int64_t last_insert_rowid();

    // Work to run once the open unit has committed (publishing caches of
    // committed data, the audit log's text line). When the unit rolls back, or
    // a savepoint opened after the hook was added does, the hook is dropped and
    // `if_rolled_back` (if any) runs instead. Runs at once when no unit is open.
    void after_commit(std::function<void()> hook, std::function<void()> if_rolled_back = {});

    // Statements outside the unit model (pragmas, schema work); no implicit begin.
    void exec_script(const std::string& sql);

    // The borrowed connection (acquired on demand).
    SqliteConnection& connection();

private:
    friend class WriteUnit;
    // Opens the transaction (BEGIN IMMEDIATE) unless one is open already.
    void begin();
    // Ends the work of a transaction SQLite rolled back by itself and throws
    // DatabaseError: nothing of it was saved.
    [[noreturn]] void transaction_lost();
    void release_connection();

    DatabaseEngine& engine_;
    std::unique_ptr<SqliteConnection> connection_;
    struct CommitHook {
        std::function<void()> committed;
        std::function<void()> rolled_back;
    };
    // Runs the rolled-back side of `hooks`; they never throw to the caller.
    static void drop_hooks(std::vector<CommitHook>& hooks) noexcept;

    bool began_ = false;  // begin() opened the transaction that is open now
    int savepoint_counter_ = 0;
    std::vector<CommitHook> commit_hooks_;
};

// The one way to write: a unit of work for a scope. Opened with no transaction
// open it is the outermost unit (BEGIN IMMEDIATE, so the write lock is taken
// before anything is read); opened inside one it is a savepoint of that unit.
// commit() commits the outermost unit or releases the savepoint; a unit
// destroyed without commit() rolls back exactly what it opened, and commit
// hooks added inside a rolled-back savepoint are dropped with it.
//
// So a service opens a unit and commits it at its end: called on its own its
// work is durable at once, called inside a caller's unit (a user action made
// of several steps) it becomes part of that unit and commits with it.
class WriteUnit {
public:
    explicit WriteUnit(Session& session);
    ~WriteUnit();
    WriteUnit(const WriteUnit&) = delete;
    WriteUnit& operator=(const WriteUnit&) = delete;

    // Throws DatabaseError when the work is gone (SQLite rolled the
    // transaction back by itself) or the commit fails; nothing is saved then.
    void commit();
    bool outermost() const { return savepoint_.empty(); }

private:
    void roll_back() noexcept;

    Session& session_;
    std::string savepoint_;           // empty for the outermost unit
    std::size_t hooks_at_start_ = 0;  // commit hooks added before it belong to the outer work
    bool done_ = false;
};

// One consistent view of the file for a series of reads that are compared
// with each other (the books' self-check): a deferred transaction, so that a
// posting another connection commits meanwhile is seen by all of the reads or
// by none. Inside an open unit the reads share that unit's view instead. The
// scope ends the transaction and returns the connection; nothing may be
// written through the session while it is open.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Session& session);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Session& session_;
    bool opened_;
};

}  // namespace orv
