#include "app/database/books_schema_check.h"

#include <set>
#include <string>

#include "app/database/added_columns.h"
#include "app/database/book_file.h"
#include "app/database/schema_registry.h"
#include "app/database/sqlite_connection.h"

namespace orv {
namespace {

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

bool BooksSchemaCheck::added_by_migration(const std::string& table, const std::string& column) {
    for (const AddedColumn& c : ADDED_COLUMNS) {
        if (table == c.table && column == c.column) return true;
    }
    return false;
}

std::vector<BooksSchemaCheck::Gap> BooksSchemaCheck::gaps(SqliteConnection& connection) {
    std::set<std::string> tables;
    for (const auto& row :
         connection.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
        tables.insert(row.text_at(0).toStdString());
    }
    std::vector<Gap> out;
    for (const TableDef* t : SchemaRegistry::instance().tables()) {
        if (!tables.count(t->name)) {
            out.push_back({t->name, {}, false});
            continue;
        }
        // The table name comes from our own registry, never from the file.
        std::set<std::string> columns;
        for (const auto& row : connection.query("PRAGMA table_info(" + quoted(t->name) + ")")) {
            columns.insert(row.text_at(1).toStdString());
        }
        for (const ColumnDef& c : t->columns) {
            if (!columns.count(c.name)) out.push_back({t->name, c.name, false});
        }
    }
    for (const auto& d : SchemaRegistry::instance().derived()) {
        if (!tables.count(d.table)) out.push_back({d.table, {}, true});
    }
    return out;
}

std::vector<QString> BooksSchemaCheck::missing(SqliteConnection& connection) {
    // The programs register their tables when they open the books; registering
    // again here would rewrite the registries under a thread that posts.
    if (SchemaRegistry::instance().tables().empty()) register_all_tables();
    std::vector<QString> out, columns_out;  // the tables first: they say the most
    for (const Gap& g : gaps(connection)) {
        if (g.summary) continue;
        if (g.column.empty()) {
            // A table a later build added (the failed sign-ins, the search's
            // waiting bodies) is created when the restored books are opened.
            if (BookFile::is_core_table(g.table)) {
                out.push_back(QStringLiteral("table ") + QString::fromStdString(g.table));
            }
        } else if (!added_by_migration(g.table, g.column)) {
            columns_out.push_back(QStringLiteral("column ") +
                                  QString::fromStdString(g.table + "." + g.column));
        }
    }
    out.insert(out.end(), columns_out.begin(), columns_out.end());
    return out;
}

std::vector<std::int64_t> BooksSchemaCheck::company_ids(SqliteConnection& connection) {
    std::vector<std::int64_t> ids;
    const auto exists = connection.query(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'companies'");
    if (exists.empty() || value_as_int(exists[0][0]).value_or(0) == 0) return ids;
    for (const auto& row : connection.query("SELECT id FROM companies ORDER BY id")) {
        if (auto id = value_as_int(row[0])) ids.push_back(*id);
    }
    return ids;
}

}  // namespace orv
