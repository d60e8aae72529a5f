// The write-ahead log is copied back on a thread of its own: writers never
// wait for the copy, the log stays bounded, and nothing is lost.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "app/database/database_engine.h"
#include "app/database/sqlite_connection.h"
#include "app/database/wal_checkpointer.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class WalCheckpointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orv-wal-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "books.db";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<SqliteConnection> writer(WalCheckpointer& checkpointer) {
        auto c = SqliteConnection::open(path_);
        c->configure();
        checkpointer.attach(*c);
        c->exec_script("CREATE TABLE IF NOT EXISTS t (n INTEGER, payload BLOB)");
        return c;
    }
    // One committed row of about one page.
    static void write_row(SqliteConnection& c, std::int64_t n) {
        c.exec_script("BEGIN IMMEDIATE");
        c.execute("INSERT INTO t VALUES (?, randomblob(3000))", {n});
        c.exec_script("COMMIT");
    }
    std::uintmax_t wal_pages() const {
        const fs::path wal = path_.string() + "-wal";
        return fs::exists(wal) ? fs::file_size(wal) / 4096 : 0;
    }
    static bool wait_for(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }

    fs::path dir_, path_;
};

TEST_F(WalCheckpointerTest, CopiesTheLogOnItsOwnThreadAndKeepsEveryRow) {
    WalCheckpointer checkpointer(path_, 50);
    auto c = writer(checkpointer);
    // Below the threshold nothing is asked for (a commit adds a page or two).
    int written = 0;
    while (wal_pages() + 4 < std::uintmax_t(checkpointer.threshold())) write_row(*c, written++);
    EXPECT_EQ(checkpointer.completed(), 0u) << "asked before the threshold";

    const auto file_pages = [&] { return fs::file_size(path_) / 4096; };
    const auto pages_before = file_pages();
    while (written < 200) write_row(*c, written++);
    EXPECT_TRUE(wait_for([&] { return checkpointer.completed() > 0; }));
    // The thread really copied the rows into the database file: the writer,
    // far below the hard limit, never checkpoints itself.
    EXPECT_TRUE(wait_for([&] { return file_pages() >= pages_before + 100; }))
        << "the database file still has " << file_pages() << " pages";
    // Requests are counted from the last one: each commit adds a page or two, so
    // a checkpoint per commit would be about 160 here; a few per 50 pages are expected.
    EXPECT_LT(checkpointer.completed(), 40u);

    checkpointer.stop();
    auto reader = SqliteConnection::open(path_);
    EXPECT_EQ(value_as_int(reader->query("SELECT count(*), sum(n) FROM t").at(0)[0]), 200);
    EXPECT_EQ(value_as_int(reader->query("SELECT sum(n) FROM t").at(0)[0]), 199 * 200 / 2);
    EXPECT_EQ(value_as_text(reader->query("PRAGMA integrity_check").at(0)[0]),
              QStringLiteral("ok"));
}

TEST_F(WalCheckpointerTest, AWriterWithoutPauseKeepsTheLogBounded) {
    WalCheckpointer checkpointer(path_, 20);
    auto c = writer(checkpointer);
    std::uintmax_t largest = 0;
    for (int i = 0; i < 6 * checkpointer.hard_limit(); ++i) {
        write_row(*c, i);
        largest = std::max(largest, wal_pages());
    }
    // The log may pass the hard limit while the thread is copying, never twice
    // that (plus one transaction's pages).
    EXPECT_GT(largest, std::uintmax_t(checkpointer.threshold()));
    EXPECT_LE(largest, std::uintmax_t(2 * checkpointer.hard_limit() + 8));
}

TEST_F(WalCheckpointerTest, StopEndsTheThreadAndALaterRequestStartsAgain) {
    WalCheckpointer checkpointer(path_, 10);
    auto c = writer(checkpointer);
    for (int i = 0; i < 30; ++i) write_row(*c, i);
    ASSERT_TRUE(wait_for([&] { return checkpointer.completed() > 0; }));
    checkpointer.stop();
    const unsigned before = checkpointer.completed();

    for (int i = 30; i < 60; ++i) write_row(*c, i);
    EXPECT_TRUE(wait_for([&] { return checkpointer.completed() > before; }));
}

TEST_F(WalCheckpointerTest, TheEngineHandsItsConnectionsToTheCheckpointerAndDisposeStopsIt) {
    DatabaseEngine engine(path_);
    {
        auto c = engine.acquire();
        c->exec_script("CREATE TABLE t (n INTEGER, payload BLOB)");
        for (int i = 0; i < WalCheckpointer::DEFAULT_THRESHOLD + 50; ++i) write_row(*c, i);
        engine.release(std::move(c));
    }
    EXPECT_TRUE(wait_for([&] { return engine.checkpointer().completed() > 0; }));
    engine.dispose();
    // Nothing of the engine holds the file now: it can be replaced (as a restore does).
    const fs::path moved = dir_ / "moved.db";
    fs::rename(path_, moved);
    auto reader = SqliteConnection::open(moved);
    EXPECT_EQ(value_as_int(reader->query("SELECT count(*) FROM t").at(0)[0]),
              WalCheckpointer::DEFAULT_THRESHOLD + 50);
}

}  // namespace
}  // namespace orv
