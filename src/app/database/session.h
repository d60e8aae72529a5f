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

// The unit of work on the database. A session borrows a connection from the
// engine while it has work and gives it back at commit, rollback or close.
//
// Reads outside a transaction run in SQLite's autocommit mode and leave no
// snapshot open. The first write (or an explicit begin()) opens the unit with
// BEGIN IMMEDIATE, so the write lock is held before the unit reads the rows it
// is about to change; commit() or rollback() ends it. Records are plain values:
// statements are written at once, so flush() has nothing pending.
class Session {
public:
    explicit Session(DatabaseEngine& engine);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DatabaseEngine& engine() const { return engine_; }

    // Opens the write unit (BEGIN IMMEDIATE) unless one is open already.
    void begin();
    bool in_transaction() const;
    void flush() {}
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

    // A write: opens the unit first. Returns the number of changed rows.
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
    friend class Savepoint;
    void release_connection();

    DatabaseEngine& engine_;
    std::unique_ptr<SqliteConnection> connection_;
    struct CommitHook {
        std::function<void()> committed;
        std::function<void()> rolled_back;
    };
    // Runs the rolled-back side of `hooks`; they never throw to the caller.
    static void drop_hooks(std::vector<CommitHook>& hooks) noexcept;

    int savepoint_counter_ = 0;
    std::vector<CommitHook> commit_hooks_;
};

// Opens the session's write unit for a scope that reads and then writes, so
// that its reads join the unit instead of each taking and releasing the file's
// locks. If the scope opened the unit and is left by an exception, the unit is
// rolled back, so that a refusal (a validation error before any write) leaves
// nothing open, as it did when the unit was opened only at the first write.
class WriteUnit {
public:
    explicit WriteUnit(Session& session);
    ~WriteUnit();
    WriteUnit(const WriteUnit&) = delete;
    WriteUnit& operator=(const WriteUnit&) = delete;

private:
    Session& session_;
    bool opened_;
    int exceptions_;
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

// A nested unit inside the session's open transaction: released on commit(),
// rolled back to its start when destroyed without commit(). Opens the
// session's unit first when none is open.
class Savepoint {
public:
    explicit Savepoint(Session& session);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void commit();
    void rollback();

private:
    Session& session_;
    std::string name_;
    std::size_t hooks_at_start_ = 0;  // commit hooks added before it belong to the outer work
    bool done_ = false;
};

}  // namespace orv
