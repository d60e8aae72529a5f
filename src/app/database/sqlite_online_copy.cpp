#include "app/database/sqlite_online_copy.h"

#include <memory>
#include <thread>

#include <sqlite3.h>

#include "app/database/sqlite_connection.h"

namespace orv {

void SqliteOnlineCopy::copy(SqliteConnection& from, SqliteConnection& to, int pages_per_step,
                            std::chrono::milliseconds patience) {
    sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (backup == nullptr) to.raise(sqlite3_errcode(to.handle()), "online backup");
    auto last_progress = std::chrono::steady_clock::now();
    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_backup_step(backup, pages_per_step);
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_OK) {
            last_progress = std::chrono::steady_clock::now();
            continue;
        }
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) &&
            std::chrono::steady_clock::now() - last_progress < patience) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        break;
    }
    // finish() rolls back the destination unless the copy completed.
    const int finish_rc = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        raise_sqlite_error(rc, std::string("Online backup failed: ") + sqlite3_errstr(rc));
    if (finish_rc != SQLITE_OK) to.raise(finish_rc, "online backup");
}

}  // namespace orv
