// The log's writes are gathered into one call per commit; a commit must still
// be in the files when it returns, and nothing may read around the gathering.
#include <gtest/gtest.h>

#include <filesystem>

#include <sqlite3.h>
#include <unistd.h>

#include "app/database/sqlite_connection.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class WalWriteBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orv-walbuf-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "books.db";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<SqliteConnection> open() {
        auto c = SqliteConnection::open(path_);
        c->configure();
        c->exec_script("PRAGMA wal_autocheckpoint=0");
        c->exec_script("CREATE TABLE IF NOT EXISTS t (n INTEGER, payload BLOB)");
        return c;
    }
    static void insert(SqliteConnection& c, int from, int count, int bytes = 3000) {
        for (int n = from; n < from + count; ++n) {
            c.execute("INSERT INTO t VALUES (?, randomblob(?))",
                      {std::int64_t(n), std::int64_t(bytes)});
        }
    }
    static std::int64_t rows(SqliteConnection& c) {
        return c.query("SELECT count(*) FROM t").at(0).int_at(0, -1);
    }
    // The rows a copy of the files as they are on disk now holds, read by the
    // plain system VFS (the copy has no shared index: SQLite rebuilds it from
    // the log's committed frames).
    std::int64_t rows_on_disk() {
        const fs::path copy = dir_ / "copy";
        fs::remove_all(copy);
        fs::create_directories(copy);
        fs::copy_file(path_, copy / "books.db");
        const fs::path wal = path_.string() + "-wal";
        if (fs::exists(wal)) fs::copy_file(wal, copy / "books.db-wal");
        sqlite3* db = nullptr;
        std::int64_t n = -1;
        if (sqlite3_open_v2((copy / "books.db").c_str(), &db, SQLITE_OPEN_READWRITE, "unix") ==
            SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW) {
                n = sqlite3_column_int64(st, 0);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
        return n;
    }

    fs::path dir_, path_;
};

TEST_F(WalWriteBufferTest, EveryCommitIsInTheFilesAndSeenByOthersWhenItReturns) {
    auto writer = open();
    auto reader = open();
    std::int64_t expected = 0;
    // Commits of one row, of a few pages and of many pages.
    for (const int count : {1, 3, 40, 1, 200, 2}) {
        writer->exec_script("BEGIN IMMEDIATE");
        insert(*writer, int(expected), count);
        writer->exec_script("COMMIT");
        expected += count;
        EXPECT_EQ(rows(*reader), expected);
        EXPECT_EQ(rows_on_disk(), expected) << "after a commit of " << count << " rows";
    }
    writer->exec_script("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(rows_on_disk(), expected);
    EXPECT_EQ(reader->query("PRAGMA integrity_check").at(0).text_at(0), QStringLiteral("ok"));
}

TEST_F(WalWriteBufferTest, ATransactionLargerThanTheBufferSpillsRollsBackAndCommits) {
    auto writer = open();
    auto reader = open();
    // A small page cache makes the transaction write frames to the log before it ends.
    writer->exec_script("PRAGMA cache_size=20");
    writer->exec_script("BEGIN IMMEDIATE");
    insert(*writer, 0, 1500);
    EXPECT_EQ(rows(*writer), 1500);
    writer->exec_script("ROLLBACK");
    EXPECT_EQ(rows(*writer), 0);
    EXPECT_EQ(rows(*reader), 0);

    // About 12 MB in one commit: more than the writes gathered at once.
    writer->exec_script("BEGIN IMMEDIATE");
    insert(*writer, 0, 4000);
    writer->exec_script("COMMIT");
    EXPECT_EQ(rows(*reader), 4000);
    EXPECT_EQ(rows_on_disk(), 4000);
    writer->exec_script("BEGIN IMMEDIATE");
    writer->execute("DELETE FROM t WHERE n % 2 = 0");
    writer->exec_script("COMMIT");
    EXPECT_EQ(rows(*reader), 2000);
    EXPECT_EQ(rows_on_disk(), 2000);
    EXPECT_EQ(reader->query("PRAGMA integrity_check").at(0).text_at(0), QStringLiteral("ok"));
}

}  // namespace
}  // namespace orv
