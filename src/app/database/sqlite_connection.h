#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/database/db_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orv {

// Thin RAII wrapper over one SQLite connection with a cache of prepared
// statements. Every statement is reset as soon as its rows are read, so a
// read never leaves a snapshot open behind it.
class SqliteConnection {
public:
    // Opens (creating if needed) the file; throws DatabaseError.
    static std::unique_ptr<SqliteConnection> open(const std::filesystem::path& path,
                                                  bool read_only = false);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // The connection settings every connection of the engine gets. A read-only
    // connection keeps the file's journal mode.
    void configure(bool read_only = false);

    // Runs one or more statements without parameters or results.
    void exec_script(const std::string& sql);
    // Runs one statement; returns the number of rows it changed.
    std::int64_t execute(const std::string& sql, const DbParams& params = {});
    std::vector<DbRow> query(const std::string& sql, const DbParams& params = {});
    // Streams rows to `on_row`; return false from it to stop early.
    void for_each(const std::string& sql, const DbParams& params,
                  const std::function<bool(const DbRow&)>& on_row);

    std::int64_t last_insert_rowid() const;
    bool in_transaction() const;
    sqlite3* handle() const { return db_; }
    const std::filesystem::path& path() const { return path_; }

    // Which generation of the engine's pool opened it; see DatabaseEngine::dispose.
    unsigned pool_generation = 0;

    // Throws the error type that matches SQLite's result code.
    [[noreturn]] void raise(int rc, const std::string& context = {}) const;

private:
    SqliteConnection(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}
    sqlite3_stmt* prepare(const std::string& sql);
    void bind(sqlite3_stmt* stmt, const DbParams& params);

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// Throws the error type matching an SQLite result code.
[[noreturn]] void raise_sqlite_error(int rc, const std::string& message);

}  // namespace orv
