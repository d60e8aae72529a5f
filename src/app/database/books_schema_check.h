#pragma once

#include <cstdint>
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
};

}  // namespace orv
