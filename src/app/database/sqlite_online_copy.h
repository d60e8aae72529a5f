#pragma once

#include <chrono>

namespace orv {

class SqliteConnection;

// SQLite's online backup: copies database "main" of one connection into
// "main" of another, page by page, as one transaction on the destination.
class SqliteOnlineCopy {
public:
    // `pages_per_step` pages at a time (-1: all at once). When a step finds the
    // source or destination busy or locked it waits 10 ms and steps again, and
    // gives up after `patience` without progress. Throws DatabaseError; the
    // destination is then unchanged.
    static void copy(SqliteConnection& from, SqliteConnection& to, int pages_per_step = -1,
                     std::chrono::milliseconds patience = std::chrono::seconds(60));
};

}  // namespace orv
