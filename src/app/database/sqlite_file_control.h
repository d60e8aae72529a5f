#pragma once

#include <cstdint>

#include <QString>

namespace orv {

class DatabaseError;
class SqliteConnection;

// Whole-file settings and locks on one connection, for the work that copies
// or replaces a database file (backups, restores): journal mode, checkpoints,
// SQLite's file locks. Each is one statement on the connection it is given.
class SqliteFileControl {
public:
    // How long a statement waits for another connection's lock before failing.
    static void set_busy_timeout(SqliteConnection& connection, int milliseconds);

    // Once taken, SQLite's locks stay held until the connection closes or
    // release_held_locks() is called.
    static void hold_locks(SqliteConnection& connection);
    static void release_held_locks(SqliteConnection& connection);
    // Takes the exclusive lock at once (an empty exclusive transaction); throws
    // BusyError while any other connection uses the file.
    static void lock_exclusively(SqliteConnection& connection);

    // Writes the write-ahead log into the file and empties it. False when a
    // reader kept part of it from being written.
    static bool checkpoint(SqliteConnection& connection);

    // The journal mode in lower case ("wal", "delete"...), empty when unknown.
    static QString journal_mode(SqliteConnection& connection);
    // Switch the journal mode; each returns the mode now in effect.
    static QString use_rollback_journal(SqliteConnection& connection);  // one plain file
    static QString use_write_ahead_log(SqliteConnection& connection);

    // The number of pages of the database "main".
    static std::int64_t page_count(SqliteConnection& connection);

    // Rebuilds every index from its table.
    static void reindex(SqliteConnection& connection);

    // A read transaction that pins one snapshot of the file until end_read().
    static void begin_read(SqliteConnection& connection);
    static void end_read(SqliteConnection& connection);

    // Whether the error says that the file is not a database or is damaged
    // (as opposed to busy, read-only or failing to read).
    static bool is_unreadable_file(const DatabaseError& error);
};

}  // namespace orv
