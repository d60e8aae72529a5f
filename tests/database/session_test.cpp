// The unit of work: reads leave nothing open, writes take the lock up front,
// atomic_transaction commits or rolls back as one.
#include <gtest/gtest.h>

#include <thread>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/database_error.h"
#include "app/database/models/company.h"
#include "app/database/record_mapping.h"
#include "app/database/scoped_session.h"
#include "support/database_test.h"

namespace orv {
namespace {

class SessionTest : public test::DatabaseTest {
protected:
    std::int64_t companies_seen_by(Session& s) {
        return value_as_int(s.scalar("SELECT count(*) FROM companies")).value_or(-1);
    }
};

TEST_F(SessionTest, ReadsLeaveNoSnapshotOpen) {
    make_company("First");
    EXPECT_EQ(companies_seen_by(session()), 1);
    EXPECT_FALSE(session().in_transaction());

    // Another connection writes; the first sees it on its next read, and a
    // checkpoint can run to completion because no reader pins the old snapshot.
    Company c;
    c.name = "Second";
    insert_record(other_session(), c);
    other_session().commit();
    EXPECT_EQ(companies_seen_by(session()), 2);
    const auto ck = session().query_one("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(ck);
    EXPECT_EQ(ck->int_at(0), 0) << "checkpoint was blocked";
}

TEST_F(SessionTest, AWritingUnitHoldsTheWriteLockFromItsStart) {
    session().begin();  // BEGIN IMMEDIATE: the lock is taken before anything is read
    EXPECT_TRUE(session().in_transaction());
    other_session().exec_script("PRAGMA busy_timeout=50");
    Company c;
    c.name = "Blocked";
    EXPECT_THROW(insert_record(other_session(), c), BusyError);
    other_session().rollback();
    session().rollback();
    insert_record(other_session(), c);
    other_session().commit();
    EXPECT_EQ(companies_seen_by(session()), 1);
}

TEST_F(SessionTest, UncommittedWorkIsInvisibleToOthersAndGoneAfterRollbackOrClose) {
    Company c;
    c.name = "Pending";
    insert_record(session(), c);
    EXPECT_GT(c.id, 0);
    EXPECT_EQ(companies_seen_by(session()), 1);  // the unit sees its own rows
    EXPECT_EQ(companies_seen_by(other_session()), 0);
    session().rollback();
    EXPECT_EQ(companies_seen_by(session()), 0);

    Company d;
    d.name = "Closed";
    insert_record(session(), d);
    session().close();
    EXPECT_EQ(companies_seen_by(other_session()), 0);
}

TEST_F(SessionTest, AtomicTransactionCommitsOrRollsBackAsOne) {
    atomic_transaction([](Session& s) {
        Company c;
        c.name = "Kept";
        insert_record(s, c);
    });
    EXPECT_EQ(companies_seen_by(other_session()), 1);

    EXPECT_THROW(atomic_transaction([](Session& s) {
                     Company c;
                     c.name = "Lost";
                     insert_record(s, c);
                     throw std::runtime_error("boom");
                 }),
                 std::runtime_error);
    EXPECT_EQ(companies_seen_by(other_session()), 1);
    const std::string log = test::read_file(get_settings().LOG_DIR() / "application.log");
    EXPECT_NE(log.find("Database transaction failed and was rolled back: boom"), std::string::npos);

    const int result = atomic_transaction([](Session&) { return 42; }, &other_session());
    EXPECT_EQ(result, 42);
}

TEST_F(SessionTest, SavepointUndoesOnlyItsOwnPart) {
    Company a;
    a.name = "Outer";
    insert_record(session(), a);
    {
        Savepoint sp(session());
        Company b;
        b.name = "Inner";
        insert_record(session(), b);
    }  // not committed: rolled back to its start
    session().commit();
    EXPECT_EQ(companies_seen_by(other_session()), 1);
}

TEST_F(SessionTest, AWriteUnitRollsBackOnlyWhatItOpenedWhenLeftByAnException) {
    const auto insert = [this](const char* name) {
        Company c;
        c.name = name;
        insert_record(session(), c);
    };
    // It opened the unit: a refusal leaves nothing open and nothing written,
    // and the write lock is free for others at once.
    EXPECT_THROW(
        {
            WriteUnit unit(session());
            EXPECT_TRUE(session().in_transaction());
            insert("Refused");
            throw std::runtime_error("refused");
        },
        std::runtime_error);
    EXPECT_FALSE(session().in_transaction());
    other_session().exec_script("PRAGMA busy_timeout=50");
    Company other;
    other.name = "Other";
    insert_record(other_session(), other);
    other_session().commit();

    // The caller's unit was open before: it is left to the caller, whole.
    insert("Caller's");
    EXPECT_THROW(
        {
            WriteUnit unit(session());
            insert("Inner");
            throw std::runtime_error("refused");
        },
        std::runtime_error);
    EXPECT_TRUE(session().in_transaction());
    session().rollback();

    // Left normally, the unit stays open for its caller to commit.
    {
        WriteUnit unit(session());
        insert("Kept");
    }
    EXPECT_TRUE(session().in_transaction());
    session().commit();
    EXPECT_EQ(companies_seen_by(other_session()), 2);  // "Other" and "Kept"
}

TEST_F(SessionTest, SessionsAreKeptPerThread) {
    Session* mine = &ScopedSession::current();
    Session* theirs = nullptr;
    std::thread t([&theirs] {
        theirs = &ScopedSession::current();
        Company c;
        c.name = "From worker";
        insert_record(*theirs, c);
        theirs->commit();
    });  // the worker's session is closed when the thread ends
    t.join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(&ScopedSession::current(), mine);
    EXPECT_EQ(companies_seen_by(session()), 1);
}

TEST_F(SessionTest, DisposedEngineOpensFreshConnections) {
    make_company("Before");
    session().close();
    DatabaseEngine::instance().dispose();
    EXPECT_EQ(companies_seen_by(session()), 1);
}

}  // namespace
}  // namespace orv
