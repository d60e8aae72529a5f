#include "app/database/book_file.h"

#include <set>
#include <string>

#include <sqlite3.h>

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

std::set<std::string> column_names(SqliteConnection& conn, const std::string& table) {
    std::set<std::string> out;
    // The table name comes from our own registry, never from the file.
    for (const auto& row : conn.query("PRAGMA table_info(\"" + table + "\")")) {
        out.insert(row.text_at(1).toStdString());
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
    for (const TableDef* t : SchemaRegistry::instance().tables()) {
        if (!tables.count(t->name)) {
            return {Kind::EARLIER_BOOK,
                    QStringLiteral("no %1 table").arg(QString::fromStdString(t->name))};
        }
        const auto columns = column_names(*conn, t->name);
        for (const auto& c : t->columns) {
            if (!columns.count(c.name)) {
                return {Kind::EARLIER_BOOK,
                        QStringLiteral("no %1 column in %2")
                            .arg(QString::fromStdString(c.name), QString::fromStdString(t->name))};
            }
        }
    }
    for (const auto& d : SchemaRegistry::instance().derived()) {
        if (!tables.count(d.table)) {
            return {Kind::EARLIER_BOOK,
                    QStringLiteral("no %1 table").arg(QString::fromStdString(d.table))};
        }
    }
    return {Kind::BOOK, {}};
}

}  // namespace orv
