#pragma once

#include <filesystem>
#include <optional>

#include <QString>

namespace orv {

class SqliteConnection;

// SQLite's own consistency check ("PRAGMA integrity_check").
class SqliteIntegrity {
public:
    // The problems found, "SQLite integrity errors: " followed by every row
    // that is not "ok"; none when the check reports exactly "ok". Throws
    // DatabaseError when the check cannot run (e.g. not a database).
    static std::optional<QString> problems(SqliteConnection& connection);

    struct Result {
        bool valid = false;
        QString error;
    };
    // Opens the file directly and checks it; never throws. Read-only, the
    // connection leaves the file's journal mode as it is, so other readers
    // may check it at the same time.
    static Result check_file(const std::filesystem::path& db_file, bool read_only = false);
};

}  // namespace orv
