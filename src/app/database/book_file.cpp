#include "app/database/book_file.h"

#include <set>
#include <string>

#include <sqlite3.h>

#include "app/database/books_schema_check.h"
#include "app/database/database_error.h"
#include "app/database/schema_registry.h"
#include "app/database/sqlite_connection.h"

namespace orv {
namespace {

// The tables every build of the program has written; a file without them is
// someone else's.
constexpr const char* CORE_TABLES[] = {"companies", "users", "accounts", "journal_entries",
                                       "journal_lines"};

std::set<std::string> table_names(SqliteConnection& conn) {
    std::set<std::string> out;
    for (const auto& row : conn.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
        out.insert(row.text_at(0).toStdString());
    }
    return out;
}

}  // namespace

bool BookFile::is_core_table(const std::string& name) {
    for (const char* core : CORE_TABLES) {
        if (name == core) return true;
    }
    return false;
}

BookFile::Inspection BookFile::inspect(const std::filesystem::path& path) {
    register_all_tables();
    auto conn = SqliteConnection::open(path, true);
    std::set<std::string> tables;
    try {
        tables = table_names(*conn);
    } catch (const DatabaseError& e) {
        if ((e.code() & 0xff) == SQLITE_NOTADB) {
            return {Kind::NOT_A_BOOK, QStringLiteral("not a database")};
        }
        throw;
    }
    for (const char* core : CORE_TABLES) {
        if (!tables.count(core)) {
            return {Kind::NOT_A_BOOK, tables.empty()
                                          ? QStringLiteral("an empty database")
                                          : QStringLiteral("no %1 table").arg(QLatin1String(core))};
        }
    }
    // The first thing missing tells what the file is short of.
    const auto gaps = BooksSchemaCheck::gaps(*conn);
    if (!gaps.empty()) {
        const auto& g = gaps.front();
        return {Kind::EARLIER_BOOK,
                g.column.empty()
                    ? QStringLiteral("no %1 table").arg(QString::fromStdString(g.table))
                    : QStringLiteral("no %1 column in %2")
                          .arg(QString::fromStdString(g.column), QString::fromStdString(g.table))};
    }
    return {Kind::BOOK, {}};
}

}  // namespace orv
