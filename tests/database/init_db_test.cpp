#include <fstream>

#include <gtest/gtest.h>

#include "app/config/settings.h"
#include "app/database/added_columns.h"
#include "app/database/book_file.h"
#include "app/database/database_engine.h"
#include "app/database/database_setup.h"
#include "app/database/schema_registry.h"
#include "app/database/scoped_session.h"
#include "app/database/sqlite_connection.h"
#include "support/database_test.h"

namespace orv {
namespace {

// Rows are sorted by type and then name and joined as "type|name|sql", so two dumps are equal only
// when every stored CREATE text matches.
std::vector<std::string> schema_dump(Session& s) {
    std::vector<std::string> out;
    for (const auto& r : s.query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")) {
        out.push_back((r.text_at(0) + "|" + r.text_at(1) + "|" + r.text_at(2)).toStdString());
    }
    return out;
}

std::vector<std::string> columns_of(Session& s, const std::string& table) {
    std::vector<std::string> out;
    for (const auto& r : s.query("PRAGMA table_info(" + table + ")")) {
        out.push_back(r.text_at(1).toStdString());
    }
    return out;
}

// Creates the file as an earlier version left it, before init_db runs.
void write_old_file(const std::vector<std::string>& statements) {
    // Session and engine go first, then the main file and its -wal and -shm files are deleted, so
    // the raw connection opened next starts from an empty file.
    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
    const auto db = get_settings().DB_PATH();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + suffix);
    auto conn = SqliteConnection::open(db);
    // With an empty list nothing runs and the file holds only what opening it wrote; the
    // non-database cases then overwrite it with raw bytes.
    for (const auto& sql : statements) conn->exec_script(sql);
}

class InitDb : public test::DatabaseTest {};

TEST_F(InitDb, CreatesEveryRegisteredTableInForeignKeyOrderAndIsIdempotent) {
    const auto ordered = SchemaRegistry::instance().tables_in_dependency_order();
    ASSERT_FALSE(ordered.empty());
    // For each table, every referenced table must appear earlier in the list: find_if locates it
    // by name, ASSERT_NE rejects an unknown name and EXPECT_LT requires a smaller index.
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (const auto& ref : ordered[i]->referenced_tables()) {
            const auto it = std::find_if(ordered.begin(), ordered.end(),
                                         [&](const TableDef* t) { return t->name == ref; });
            ASSERT_NE(it, ordered.end()) << ordered[i]->name << " references unknown " << ref;
            EXPECT_LT(it - ordered.begin(), std::ptrdiff_t(i)) << ordered[i]->name;
        }
        const auto rows =
            session().query("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?",
                            {QString::fromStdString(ordered[i]->name)});
        ASSERT_EQ(rows.size(), 1u) << ordered[i]->name;
        // The stored CREATE text of every table must carry no DEFAULT clause.
        EXPECT_FALSE(rows[0].text_at(0).contains("DEFAULT")) << ordered[i]->name;
    }
    EXPECT_EQ(columns_of(session(), "attachments").size(), 9u);

    // Idempotence: the session is closed, init_db runs again on the existing file, and the schema
    // text must match the dump taken before.
    const auto before = schema_dump(session());
    session().close();
    init_db();
    EXPECT_EQ(schema_dump(session()), before);
}

TEST_F(InitDb, ConnectionsUseWalForeignKeysAndBusyTimeout) {
    EXPECT_EQ(session().scalar("PRAGMA journal_mode"), DbValue(QString("wal")));
    EXPECT_EQ(session().scalar("PRAGMA foreign_keys"), DbValue(std::int64_t(1)));
    // busy_timeout is in milliseconds, so 60000 is a 60 second wait for a locked database.
    EXPECT_EQ(session().scalar("PRAGMA busy_timeout"), DbValue(std::int64_t(60000)));
    EXPECT_EQ(session().scalar("PRAGMA synchronous"), DbValue(std::int64_t(1)));  // NORMAL
}

TEST_F(InitDb, AddsColumnsThatOlderFilesLack) {
    // companies gets a row below, so any column init_db adds to it has to accept NULL for that
    // row.
    write_old_file({
        "CREATE TABLE users (id INTEGER NOT NULL, username VARCHAR(80) NOT NULL, email "
        "VARCHAR(120) NOT NULL, full_name VARCHAR(150) NOT NULL, password_hash VARCHAR(255) NOT "
        "NULL, phone VARCHAR(50), is_active BOOLEAN NOT NULL, is_superuser BOOLEAN NOT NULL, "
        "last_login DATETIME, created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL, "
        "is_deleted BOOLEAN NOT NULL, deleted_at DATETIME, PRIMARY KEY (id))",
        // A companies table that lacks only authorized_signatory.
        "CREATE TABLE companies (id INTEGER NOT NULL, name VARCHAR(200) NOT NULL, country "
        "VARCHAR(100) NOT NULL, stamp_path VARCHAR(500), signature_path VARCHAR(500), "
        "currency_code VARCHAR(10) NOT NULL, currency_symbol VARCHAR(5) NOT NULL, "
        "decimal_precision INTEGER NOT NULL, is_active BOOLEAN NOT NULL, is_default BOOLEAN NOT "
        "NULL, created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL, is_deleted BOOLEAN NOT "
        "NULL, deleted_at DATETIME, PRIMARY KEY (id))",
        "INSERT INTO companies VALUES (1, 'Old Co', 'India', NULL, NULL, 'INR', 'R', 2, 1, 1, "
        "'2020-01-01 00:00:00.000000', '2020-01-01 00:00:00.000000', 0, NULL)",
    });
    init_db();
    const auto users = columns_of(session(), "users");
    EXPECT_EQ(std::count(users.begin(), users.end(), "avatar_path"), 1);
    const auto companies = columns_of(session(), "companies");
    EXPECT_EQ(std::count(companies.begin(), companies.end(), "authorized_signatory"), 1);
    // stamp_path already existed, so a count of exactly one shows init_db did not add it a second
    // time.
    EXPECT_EQ(std::count(companies.begin(), companies.end(), "stamp_path"), 1);
    EXPECT_EQ(companies.back(), "authorized_signatory");  // only that one was added
    // Existing rows are kept and the tables that were missing now exist.
    EXPECT_EQ(session().scalar("SELECT name FROM companies"), DbValue(QString("Old Co")));
    // audit_logs is not in the old file, so its presence shows init_db creates tables the file
    // lacked.
    EXPECT_EQ(session().scalar("SELECT count(*) FROM sqlite_master WHERE name = 'audit_logs'"),
              DbValue(std::int64_t(1)));
    // Indexes of existing tables are added too.
    EXPECT_EQ(
        session().scalar("SELECT count(*) FROM sqlite_master WHERE name = 'ix_users_username'"),
        DbValue(std::int64_t(1)));
}

TEST_F(InitDb, ColumnsAddedToOlderFilesAreDeclaredAndMayBeEmpty) {
    // init_db adds them with their declared type; a column that is not nullable
    // cannot be added to a table that has rows.
    for (const AddedColumn& c : ADDED_COLUMNS) {
        // Every entry of ADDED_COLUMNS must name a registered table and a column of it; the trace
        // shows which entry failed.
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        const TableDef* table = SchemaRegistry::instance().find(c.table);
        ASSERT_NE(table, nullptr);
        const ColumnDef* column = table->column(c.column);
        ASSERT_NE(column, nullptr);
        EXPECT_TRUE(column->nullable);
        // A declared SQL type is needed for the column to be added with its type.
        EXPECT_FALSE(column->sql_type.empty());
    }
}

TEST_F(InitDb, InspectingAFileTellsBooksFromOtherFilesAndChangesNothing) {
    const auto db = get_settings().DB_PATH();
    session().close();
    // Before any case, the fixture's own file, closed, must be recognised as books.
    EXPECT_EQ(BookFile::inspect(db).kind, BookFile::Kind::BOOK);

    struct Case {
        const char* name;
        std::vector<std::string> statements;  // empty: the file is written as `bytes`
        std::string bytes;
        BookFile::Kind kind;
        const char* detail;
    };
    // Case order does not matter: write_old_file rebuilds the file from scratch each time. The
    // earlier-build case has users and the core tables, and its detail must start with "no ".
    const std::vector<Case> cases = {
        {"empty file", {}, "", BookFile::Kind::NOT_A_BOOK, "an empty database"},
        {"text file", {}, "hello, not a database\n", BookFile::Kind::NOT_A_BOOK, "not a database"},
        {"another program's database",
         {"CREATE TABLE companies (id INTEGER PRIMARY KEY)", "PRAGMA journal_mode=DELETE"},
         "",
         BookFile::Kind::NOT_A_BOOK,
         "no users table"},
        {"an earlier build's books",
         {"CREATE TABLE companies (id INTEGER PRIMARY KEY)", "CREATE TABLE users (id INTEGER)",
          "CREATE TABLE accounts (id INTEGER)", "CREATE TABLE journal_entries (id INTEGER)",
          "CREATE TABLE journal_lines (id INTEGER)"},
         "",
         BookFile::Kind::EARLIER_BOOK,
         "no "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.statements.empty()) {
            write_old_file({});
            // The stream truncates the file just written and replaces it with the raw bytes; an
            // empty string leaves a zero-length file.
            std::ofstream(db, std::ios::binary | std::ios::trunc) << c.bytes;
        } else {
            write_old_file(c.statements);
        }
        const std::string before = test::read_file(db);
        const auto found = BookFile::inspect(db);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_TRUE(found.detail.startsWith(c.detail)) << found.detail.toStdString();
        // Inspection must leave the file's bytes identical to the snapshot taken just before it.
        EXPECT_EQ(test::read_file(db), before);
    }
}

TEST_F(InitDb, AFileThatIsNotADatabaseIsNamedInTheError) {
    const auto db = get_settings().DB_PATH();
    write_old_file({});
    std::ofstream(db, std::ios::binary | std::ios::trunc) << "hello, not a database\n";
    try {
        init_db();
        ADD_FAILURE() << "init_db accepted a text file";
    } catch (const std::exception& e) {
        // The message must begin with the file's full path so the user can tell which file is
        // meant.
        EXPECT_EQ(std::string(e.what()),
                  db.string() +
                      " is not a database file; move it away or restore the books from "
                      "a backup.");
    }
    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
    // The text file is deleted while no connection holds it, so init_db can create a new database
    // at the same path.
    std::filesystem::remove(db);
    init_db();  // the fixture's books again
}

}  // namespace
}  // namespace orv
