#include "app/database/books_schema_check.h"

#include <set>
#include <string>

#include "app/database/book_file.h"
#include "app/database/schema_registry.h"
#include "app/database/sqlite_connection.h"

namespace orv {
namespace {

// The columns init_db() adds to the files of earlier versions (see database_setup.cpp).
bool added_by_migration(const std::string& table, const std::string& column) {
    static const std::set<std::pair<std::string, std::string>> later = {
        {"users", "avatar_path"},
        {"companies", "stamp_path"},
        {"companies", "signature_path"},
        {"companies", "authorized_signatory"},
    };
    return later.count({table, column}) > 0;
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::vector<QString> BooksSchemaCheck::missing(SqliteConnection& connection) {
    // The programs register their tables when they open the books; registering
    // again here would rewrite the registries under a thread that posts.
    if (SchemaRegistry::instance().tables().empty()) register_all_tables();
    std::set<std::string> tables;
    for (const auto& row :
         connection.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
        tables.insert(row.text_at(0).toStdString());
    }
    std::vector<QString> out, columns_out;  // the tables first: they say the most
    for (const TableDef* t : SchemaRegistry::instance().tables()) {
        if (!tables.count(t->name)) {
            // A table a later build added (the failed sign-ins, the search's
            // waiting bodies) is created when the restored books are opened.
            if (BookFile::is_core_table(t->name)) {
                out.push_back(QStringLiteral("table ") + QString::fromStdString(t->name));
            }
            continue;
        }
        std::set<std::string> columns;
        for (const auto& row : connection.query("PRAGMA table_info(" + quoted(t->name) + ")")) {
            columns.insert(row.text_at(1).toStdString());
        }
        for (const ColumnDef& c : t->columns) {
            if (columns.count(c.name) || added_by_migration(t->name, c.name)) continue;
            columns_out.push_back(QStringLiteral("column ") +
                                  QString::fromStdString(t->name + "." + c.name));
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
