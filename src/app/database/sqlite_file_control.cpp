#include "app/database/sqlite_file_control.h"

#include <string>

#include <sqlite3.h>

#include "app/database/database_error.h"
#include "app/database/sqlite_connection.h"

namespace orv {
namespace {

QString first_text(const std::vector<DbRow>& rows) {
    return rows.empty() ? QString() : rows[0].text_at(0);
}

}  // namespace

void SqliteFileControl::set_busy_timeout(SqliteConnection& connection, int milliseconds) {
    connection.exec_script("PRAGMA busy_timeout=" + std::to_string(milliseconds));
}

void SqliteFileControl::hold_locks(SqliteConnection& connection) {
    connection.exec_script("PRAGMA locking_mode=EXCLUSIVE");
}

void SqliteFileControl::release_held_locks(SqliteConnection& connection) {
    connection.exec_script("PRAGMA locking_mode=NORMAL");
}

void SqliteFileControl::lock_exclusively(SqliteConnection& connection) {
    connection.exec_script("BEGIN EXCLUSIVE");
    connection.exec_script("COMMIT");
}

bool SqliteFileControl::checkpoint(SqliteConnection& connection) {
    // The first column is 1 when the checkpoint could not run to the end.
    const auto rows = connection.query("PRAGMA wal_checkpoint(TRUNCATE)");
    return rows.empty() || value_as_int(rows[0][0]).value_or(1) == 0;
}

QString SqliteFileControl::journal_mode(SqliteConnection& connection) {
    return first_text(connection.query("PRAGMA journal_mode"));
}

QString SqliteFileControl::use_rollback_journal(SqliteConnection& connection) {
    return first_text(connection.query("PRAGMA journal_mode=DELETE"));
}

QString SqliteFileControl::use_write_ahead_log(SqliteConnection& connection) {
    return first_text(connection.query("PRAGMA journal_mode=WAL"));
}

std::int64_t SqliteFileControl::page_count(SqliteConnection& connection) {
    const auto rows = connection.query("PRAGMA page_count");
    return rows.empty() ? 0 : value_as_int(rows[0][0]).value_or(0);
}

void SqliteFileControl::reindex(SqliteConnection& connection) {
    connection.exec_script("REINDEX");
}

void SqliteFileControl::begin_read(SqliteConnection& connection) {
    // BEGIN alone takes no snapshot: the first read does.
    connection.exec_script("BEGIN");
    connection.query("SELECT count(*) FROM sqlite_master");
}

void SqliteFileControl::end_read(SqliteConnection& connection) {
    connection.exec_script("COMMIT");
}

bool SqliteFileControl::is_unreadable_file(const DatabaseError& error) {
    const int primary = error.code() & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

}  // namespace orv
