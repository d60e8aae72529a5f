#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

namespace orv {

class SqliteConnection;

// Whether a database file holds this program's books, read without changing
// it: every table the data model declares, with every declared column. Extra
// tables and columns are fine, and so are the columns that files of earlier
// versions lack and init_db() adds when it opens them.
class BooksSchemaCheck {
public:
    // What is missing, as "table accounts" or "column users.email"; empty when nothing is.
    static std::vector<QString> missing(SqliteConnection& connection);
    // The ids in the companies table (empty when it is absent or empty).
    static std::vector<std::int64_t> company_ids(SqliteConnection& connection);

    // One thing the file lacks of what this build declares.
    struct Gap {
        std::string table;
        std::string column;    // empty: the whole table is missing
        bool summary = false;  // a kept summary's table (rebuilt from the books)
    };
    // Everything the file lacks, in the registry's order: each declared table
    // (or else its missing columns), then the kept summaries' tables. The
    // tables must be registered.
    static std::vector<Gap> gaps(SqliteConnection& connection);
    // Whether init_db() adds the column to files that lack it.
    static bool added_by_migration(const std::string& table, const std::string& column);
};

}  // namespace orv
