// The whole-file operations that backups and restores rely on.
#include <gtest/gtest.h>

#include <filesystem>

#include <sqlite3.h>
#include <unistd.h>

#include "app/database/database_error.h"
#include "app/database/sqlite_connection.h"
#include "app/database/sqlite_file_control.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class SqliteFileControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orv-file-control-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "books.db";
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_, path_;
};

// A restore goes ahead only once the log is wholly in the file: a checkpoint
// that a reader's snapshot cut short must say so.
TEST_F(SqliteFileControlTest, ACheckpointCutShortByAReaderIsReported) {
    auto writer = SqliteConnection::open(path_);
    writer->configure();
    ASSERT_EQ(SqliteFileControl::journal_mode(*writer), "wal");
    writer->exec_script("CREATE TABLE t (n INTEGER)");
    writer->execute("INSERT INTO t VALUES (1)");

    auto reader = SqliteConnection::open(path_);
    reader->configure();
    SqliteFileControl::begin_read(*reader);
    writer->execute("INSERT INTO t VALUES (2)");
    SqliteFileControl::set_busy_timeout(*writer, 50);
    EXPECT_FALSE(SqliteFileControl::checkpoint(*writer));

    SqliteFileControl::end_read(*reader);
    EXPECT_TRUE(SqliteFileControl::checkpoint(*writer));
    EXPECT_EQ(fs::file_size(path_.string() + "-wal"), 0u);
    // Leaving the log takes the file to itself.
    reader.reset();
    EXPECT_EQ(SqliteFileControl::use_rollback_journal(*writer), "delete");
    EXPECT_FALSE(fs::exists(path_.string() + "-wal"));
}

// Only a file SQLite cannot read as a database is replaced as a file; a busy,
// read-only or failing disk stops the restore instead.
TEST_F(SqliteFileControlTest, OnlyADamagedOrForeignFileCountsAsUnreadable) {
    const struct {
        int code;
        bool unreadable;
    } cases[] = {
        {SQLITE_NOTADB, true},    {SQLITE_CORRUPT, true},   {SQLITE_CORRUPT_INDEX, true},
        {SQLITE_BUSY, false},     {SQLITE_READONLY, false}, {SQLITE_IOERR_READ, false},
        {SQLITE_CANTOPEN, false}, {SQLITE_LOCKED, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SqliteFileControl::is_unreadable_file(DatabaseError("x", c.code)), c.unreadable)
            << c.code;
    }
}

}  // namespace
}  // namespace orv
