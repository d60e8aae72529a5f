#include "app/database/sqlite_connection.h"

#include <mutex>

#include <sqlite3.h>

#include "app/database/database_error.h"
#include "app/database/wal_write_buffer.h"

namespace orv {
namespace {

// Resets a cached statement however the caller leaves, so no read snapshot stays open.
struct StatementReset {
    sqlite3_stmt* stmt;
    ~StatementReset() {
        // The reset finishes a statement left mid-read, for example when for_each stops early.
        // Clearing the bindings keeps old parameters out of the statement's next use.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// The match is on the value's storage type in this row, not the column's declared type, so one
// column can give different alternatives across rows.
DbValue read_column(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, i);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            // column_text is called before column_bytes, as SQLite requires for the byte count to
            // match the UTF-8 text. The explicit length keeps text with embedded NUL bytes whole.
            return QString::fromUtf8(text, sqlite3_column_bytes(stmt, i));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            return QByteArray(data, sqlite3_column_bytes(stmt, i));
        }
        default:
            // SQL NULL lands here.
            return DbNull{};
    }
}

DbRow read_row(sqlite3_stmt* stmt) {
    const int n = sqlite3_column_count(stmt);
    std::vector<DbValue> values;
    values.reserve(size_t(n));
    for (int i = 0; i < n; ++i) values.push_back(read_column(stmt, i));
    return DbRow(std::move(values));
}

}  // namespace

[[noreturn]] void raise_sqlite_error(int rc, const std::string& message) {
    // Extended codes carry the primary code in the low byte. For example, SQLITE_CONSTRAINT_UNIQUE
    // is 2067, and 2067 & 0xff = 19, which is SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
        case SQLITE_CONSTRAINT:
            throw IntegrityError(message, rc);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw BusyError(message, rc);
        default:
            throw DatabaseError(message, rc);
    }
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::filesystem::path& path,
                                                         bool read_only) {
    // Before the library's first use: without its memory statistics (which
    // nothing here reads) an allocation takes no global lock.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3* db = nullptr;
    // With NOMUTEX the handle does no locking of its own, so one connection must be used by one
    // thread at a time.
    const int flags =
        (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, wal_write_buffer_vfs());
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle that carries the error text, and that handle
        // must be closed. When db is null, the generic text for rc is used instead.
        const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        raise_sqlite_error(rc, "Cannot open database " + path.string() + ": " + msg);
    }
    // Extended codes make errors arrive as values such as 2067, which raise_sqlite_error folds
    // back by masking.
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(db, path));
}

SqliteConnection::~SqliteConnection() {
    // Finalizing every statement first lets close_v2 close the handle at once instead of deferring
    // it.
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    cache_.clear();
    if (db_ != nullptr) {
        if (in_transaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
}

void SqliteConnection::configure(bool read_only) {
    // Waits up to 60000 ms for another connection's lock before failing with SQLITE_BUSY, which
    // becomes BusyError.
    exec_script("PRAGMA busy_timeout=60000");
    // SQLite enforces foreign keys per connection, and enforcement is off by default, so each
    // connection turns it on.
    exec_script("PRAGMA foreign_keys=ON");
    try {
        // Setting the journal mode writes to the file.
        if (!read_only) exec_script("PRAGMA journal_mode=WAL");
    } catch (const DatabaseError&) {
        // Some file systems cannot hold a write-ahead log; the default journal still works.
    }
    // In WAL mode, NORMAL skips the sync on each commit. A power loss can lose the latest commits
    // but does not corrupt the file.
    exec_script("PRAGMA synchronous=NORMAL");
    // A larger page cache (about 32 MB) keeps the hot ledger pages of big books in memory.
    exec_script("PRAGMA cache_size=-32000");
    // The journal of a savepoint (an audit row inside a posting opens one) is
    // kept in memory instead of a temporary file made and deleted per posting.
    exec_script("PRAGMA temp_store=MEMORY");
}

[[noreturn]] void SqliteConnection::raise(int rc, const std::string& context) const {
    std::string msg = sqlite3_errmsg(db_);
    if (!context.empty()) msg += " (" + context + ")";
    // The handle's extended code is preferred. rc is used only when the handle reports 0.
    raise_sqlite_error(sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : rc, msg);
}

void SqliteConnection::exec_script(const std::string& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // sqlite3_exec runs the script's statements in order and stops at the first error. The
        // message it allocated is freed before throwing.
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        raise_sqlite_error(sqlite3_extended_errcode(db_), msg);
    }
}

sqlite3_stmt* SqliteConnection::prepare(const std::string& sql) {
    // The key is the exact SQL text, so statements that differ only in whitespace are cached
    // separately.
    if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    // Nothing is cached on failure, so the next call prepares the statement again.
    if (rc != SQLITE_OK) raise(rc);
    cache_.emplace(sql, stmt);
    return stmt;
}

void SqliteConnection::bind(sqlite3_stmt* stmt, const DbParams& params) {
    // A count mismatch throws before anything is bound. A reused numbered parameter such as ?2
    // counts once.
    if (int(params.size()) != sqlite3_bind_parameter_count(stmt)) {
        throw DatabaseError("Statement expects " +
                                std::to_string(sqlite3_bind_parameter_count(stmt)) +
                                " parameters, got " + std::to_string(params.size()),
                            SQLITE_RANGE);
    }
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite parameter indexes start at 1.
        const int idx = int(i) + 1;
        int rc = SQLITE_OK;
        const DbValue& v = params[i];
        if (std::holds_alternative<DbNull>(v)) {
            rc = sqlite3_bind_null(stmt, idx);
        } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
            rc = sqlite3_bind_int64(stmt, idx, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, idx, *d);
        } else if (const auto* s = std::get_if<QString>(&v)) {
            const QByteArray utf8 = s->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes. This is needed because utf8 is
            // destroyed when this branch ends.
            rc = sqlite3_bind_text64(stmt, idx, utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* b = std::get_if<QByteArray>(&v)) {
            rc = sqlite3_bind_blob64(stmt, idx, b->constData(), sqlite3_uint64(b->size()),
                                     SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) raise(rc);
    }
}

std::int64_t SqliteConnection::execute(const std::string& sql, const DbParams& params) {
    sqlite3_stmt* stmt = prepare(sql);
    // The guard is created before bind, so a failed bind still resets the statement and clears its
    // bindings.
    StatementReset guard{stmt};
    bind(stmt, params);
    int rc;
    // Any rows the statement yields are stepped past and discarded.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) raise(rc);
    // sqlite3_changes64 reports the rows changed by the most recent INSERT, UPDATE or DELETE on
    // this handle.
    return sqlite3_changes64(db_);
}

std::vector<DbRow> SqliteConnection::query(const std::string& sql, const DbParams& params) {
    std::vector<DbRow> rows;
    for_each(sql, params, [&rows](const DbRow& row) {
        rows.push_back(row);
        return true;
    });
    return rows;
}

void SqliteConnection::for_each(const std::string& sql, const DbParams& params,
                                const std::function<bool(const DbRow&)>& on_row) {
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset guard{stmt};
    bind(stmt, params);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // When on_row returns false, reading stops early and the guard resets the statement.
        // query_one relies on this to take just the first row.
        if (!on_row(read_row(stmt))) return;
    }
    if (rc != SQLITE_DONE) raise(rc);
}

std::int64_t SqliteConnection::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(db_);
}

bool SqliteConnection::in_transaction() const {
    // Autocommit is off only while a transaction is open. After SQLite rolls back on its own it is
    // on again, which is how Session::commit detects lost work.
    return sqlite3_get_autocommit(db_) == 0;
}

}  // namespace orv
