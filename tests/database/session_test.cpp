// The unit of work: reads leave nothing open, writes take the lock up front,
// units nest as savepoints, atomic_transaction commits or rolls back as one.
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
    other_session().exec_script("PRAGMA busy_timeout=50");
    Company c;
    c.name = "Blocked";
    {
        WriteUnit unit(session());  // BEGIN IMMEDIATE: the lock is taken before anything is read
        EXPECT_TRUE(session().in_transaction());
        EXPECT_THROW(insert_record(other_session(), c), BusyError);
        other_session().rollback();
    }  // left uncommitted: rolled back, and the lock is free again
    EXPECT_FALSE(session().in_transaction());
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

// Which companies another connection sees after an outer unit with one unit
// nested in it, each either committed or left (destroyed uncommitted).
TEST_F(SessionTest, NestedUnitsCommitOrRollBackExactlyWhatTheyOpened) {
    struct Case {
        bool inner_commits;
        bool outer_commits;
        std::vector<QString> seen;
    };
    const Case cases[] = {
        {true, true, {"Outer", "Inner", "After"}},
        {false, true, {"Outer", "After"}},  // the inner unit takes back only its own row
        {true, false, {}},                  // a released savepoint goes with its outer unit
        {false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "inner commits " << c.inner_commits << ", outer commits "
                                        << c.outer_commits);
        {
            WriteUnit clear(session());
            session().execute("DELETE FROM companies");
            clear.commit();
        }
        const auto insert = [this](const char* name) {
            Company row;
            row.name = name;
            insert_record(session(), row);
        };
        {
            WriteUnit outer(session());
            EXPECT_TRUE(outer.outermost());
            insert("Outer");
            {
                WriteUnit inner(session());
                EXPECT_FALSE(inner.outermost());
                insert("Inner");
                if (c.inner_commits) inner.commit();
            }
            EXPECT_TRUE(session().in_transaction());  // the outer unit is still open
            EXPECT_EQ(companies_seen_by(other_session()), 0);
            insert("After");
            if (c.outer_commits) outer.commit();
        }
        EXPECT_FALSE(session().in_transaction());
        std::vector<QString> seen;
        for (const auto& row : select_records<Company>(other_session(), "ORDER BY id")) {
            seen.push_back(row.name);
        }
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(SessionTest, AUnitLeftByAnExceptionRollsBackOnlyWhatItOpened) {
    const auto insert = [this](const char* name) {
        Company c;
        c.name = name;
        insert_record(session(), c);
    };
    // It opened the transaction: a refusal leaves nothing open and nothing
    // written, and the write lock is free for others at once.
    EXPECT_THROW(
        {
            WriteUnit unit(session());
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

    // Inside the caller's unit it is a savepoint: the caller keeps its own work.
    {
        WriteUnit caller(session());
        insert("Caller's");
        EXPECT_THROW(
            {
                WriteUnit unit(session());
                insert("Inner");
                throw std::runtime_error("refused");
            },
            std::runtime_error);
        EXPECT_TRUE(session().in_transaction());
        caller.commit();
    }
    std::vector<QString> seen;
    for (const auto& row : select_records<Company>(other_session(), "ORDER BY id")) {
        seen.push_back(row.name);
    }
    EXPECT_EQ(seen, (std::vector<QString>{"Other", "Caller's"}));
    EXPECT_THROW(
        {
            WriteUnit unit(session());
            unit.commit();
            unit.commit();
        },
        std::logic_error);
}

TEST_F(SessionTest, CommitHooksRunAfterTheOutermostCommitAndGoWithWhatIsRolledBack) {
    std::vector<std::string> events;
    const auto hook = [this, &events](const std::string& name) {
        session().after_commit([&events, name] { events.push_back(name + " committed"); },
                               [&events, name] { events.push_back(name + " dropped"); });
    };
    {
        WriteUnit outer(session());
        hook("outer");
        {
            WriteUnit kept(session());
            hook("kept");
            kept.commit();
        }
        {
            WriteUnit lost(session());
            hook("lost");
        }
        EXPECT_EQ(events, std::vector<std::string>{"lost dropped"});
        outer.commit();
    }
    EXPECT_EQ(events,
              (std::vector<std::string>{"lost dropped", "outer committed", "kept committed"}));

    events.clear();
    {
        WriteUnit outer(session());
        hook("outer");
        WriteUnit inner(session());
        hook("inner");
        inner.commit();
    }  // the outer unit rolls back: every hook of it is dropped
    EXPECT_EQ(events, (std::vector<std::string>{"outer dropped", "inner dropped"}));

    events.clear();
    hook("no unit");  // nothing open: it runs at once
    EXPECT_EQ(events, std::vector<std::string>{"no unit committed"});
}

// SQLite can end a transaction by itself (a full disk, an I/O error, or, as
// here, a statement that rolls everything back). A caller that swallowed the
// statement's error and commits must be told that nothing was saved; it used
// to be told the commit had succeeded, and its commit hooks ran as if it had.
TEST_F(SessionTest, CommittingWorkThatSqliteRolledBackFails) {
    session().exec_script(
        "CREATE TRIGGER test_fatal BEFORE INSERT ON companies WHEN NEW.name = 'fatal' "
        "BEGIN SELECT RAISE(ROLLBACK, 'disk I/O error'); END");
    const auto insert = [this](const char* name) {
        Company c;
        c.name = name;
        insert_record(session(), c);
    };
    enum class Commit { OUTER_UNIT, SAVEPOINT_UNIT, SESSION };
    for (const Commit how : {Commit::OUTER_UNIT, Commit::SAVEPOINT_UNIT, Commit::SESSION}) {
        SCOPED_TRACE(int(how));
        std::vector<std::string> events;
        std::optional<WriteUnit> outer;
        if (how != Commit::SESSION) outer.emplace(session());
        std::optional<WriteUnit> inner;
        if (how == Commit::SAVEPOINT_UNIT) inner.emplace(session());
        insert("Lost");
        session().after_commit([&events] { events.push_back("committed"); },
                               [&events] { events.push_back("dropped"); });
        EXPECT_THROW(insert("fatal"), DatabaseError);  // and the caller carries on
        EXPECT_FALSE(session().in_transaction());
        try {
            if (how == Commit::SESSION) {
                session().commit();
            } else {
                (inner ? *inner : *outer).commit();
            }
            ADD_FAILURE() << "the lost work was reported as saved";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("nothing was saved"), std::string::npos);
        }
        EXPECT_EQ(events, std::vector<std::string>{"dropped"});
        inner.reset();
        outer.reset();
        EXPECT_EQ(companies_seen_by(other_session()), 0);
    }
    // The session is usable again.
    WriteUnit unit(session());
    insert("Next");
    unit.commit();
    EXPECT_EQ(companies_seen_by(other_session()), 1);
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
