// The audit trail: what reaches the row and the audit log, and how it joins
// the caller's unit of work.
#include <gtest/gtest.h>

#include "app/config/settings.h"
#include "app/database/database_error.h"
#include "app/database/models/audit_log.h"
#include "app/database/models/company.h"
#include "app/database/record_mapping.h"
#include "app/database/repositories/audit_repository.h"
#include "app/database/scoped_session.h"
#include "app/services/audit_trail.h"
#include "app/utils/audit_context.h"
#include "app/utils/logger.h"
#include "support/database_test.h"

namespace orv {
namespace {

class AuditTrail : public test::DatabaseTest {
protected:
    // The context is cleared before the base teardown, so a user or company set in one test never
    // reaches the next.
    void TearDown() override {
        AuditContext::clear();
        DatabaseTest::TearDown();
    }
    std::vector<AuditLog> all_rows() {
        // Reads through the second session, not the one the test writes with.
        return select_records<AuditLog>(other_session(), "ORDER BY id");
    }
    std::int64_t companies_seen() {
        return value_as_int(other_session().scalar("SELECT count(*) FROM companies")).value_or(-1);
    }
    std::string audit_log_text() {
        // Flushes first, so lines still buffered by the logger are in audit.log when it is read.
        flush_logging();
        return test::read_file(get_settings().LOG_DIR() / "audit.log");
    }
};

TEST_F(AuditTrail, RowAndLogLineCarryTheDefaults) {
    const auto first = make_company("Alpha");
    make_company("Beta");
    // An empty record id, with no user and no company given.
    log_audit_in_thread_session({.action = "Create",
                                 .module = "Parties",
                                 .record_id = "",
                                 .details = "Created Customer 'X'"});
    const auto rows = all_rows();
    ASSERT_EQ(rows.size(), 1u);
    // The row stores an empty record id as "-", while the text line below keeps it as Record=''.
    EXPECT_EQ(rows[0].record_id, QString("-"));
    EXPECT_EQ(rows[0].user_name, QString("System"));
    EXPECT_EQ(rows[0].company_id, first);  // nobody logged in: the first company
    // With no entity name given, the row takes the module's name.
    EXPECT_EQ(rows[0].entity_name, QString("Parties"));
    EXPECT_EQ(rows[0].details, QString("Created Customer 'X'"));
    EXPECT_FALSE(rows[0].user_id.has_value());
    EXPECT_NE(audit_log_text().find("| AUDIT | User='System' | Module='Parties' | Action='Create' "
                                    "| Record='' | Created Customer 'X'"),
              std::string::npos);

    // An empty user string is passed explicitly here, unlike the first entry, which gave no user
    // at all.
    log_audit_in_thread_session({.action = "Update",
                                 .module = "Users",
                                 .record_id = "5",
                                 .details = "",
                                 .user = QString(""),
                                 .entity_name = "User",
                                 .old_values = "a",
                                 .new_values = "b",
                                 .ip_address = "127.0.0.1"});
    const auto second = all_rows().back();
    EXPECT_EQ(second.user_name, QString("System"));  // an empty user reads as System
    EXPECT_EQ(second.entity_name, QString("User"));
    EXPECT_EQ(second.new_values, QString("b"));
}

TEST_F(AuditTrail, TheLoggedInUserAndActiveCompanyReachTheRow) {
    make_company("Alpha");
    const auto beta = make_company("Beta");
    // The context supplies the user and company for entries that name neither.
    AuditContext::set({.user_name = "asha", .user_id = std::nullopt, .company_id = beta});
    log_audit_in_thread_session({.action = "Create",
                                 .module = "Sales",
                                 .record_id = "12",
                                 .details = "Created Sales Invoice INV-00001"});
    const auto row = all_rows().back();
    EXPECT_EQ(row.user_name, QString("asha"));
    EXPECT_EQ(row.company_id, beta);
    EXPECT_NE(audit_log_text().find("User='asha'"), std::string::npos);

    // An explicit user text and company stand as given.
    log_audit_in_thread_session({.action = "Create",
                                 .module = "Company",
                                 .record_id = "1",
                                 .details = "",
                                 .user = QString("System"),
                                 .company_id = std::int64_t(beta)});
    EXPECT_EQ(all_rows().back().user_name, QString("System"));

    AuditContext::clear();
    // With the context cleared, the user falls back to System again.
    log_audit_in_thread_session({.action = "Logout", .module = "Auth", .record_id = "3"});
    EXPECT_EQ(all_rows().back().user_name, QString("System"));
    // Only the one Sales entry was filed under Beta.
    EXPECT_EQ(AuditRepository(other_session()).get_logs(beta, "Sales").size(), 1u);
}

TEST_F(AuditTrail, WithoutAnyCompanyTheRowIsKeptWithNoCompany) {
    // No company exists at all, so there is no first company to fall back on.
    log_audit_in_thread_session(
        {.action = "BackupCreated", .module = "Database", .record_id = "backup.orvbackup"});
    const auto rows = all_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].company_id.has_value());
}

TEST_F(AuditTrail, AFailureAfterTheAuditWriteLeavesNothingBehind) {
    // The file size before this test marks where its own text starts.
    const auto logged_before = audit_log_text().size();
    // A user action: a change, its audit entry, then a failure before the handler commits.
    EXPECT_THROW(
        atomic_transaction(
            [](Session& s) {
                Company c;
                c.name = "Half done";
                // The insert gives the company id 1 in the empty database, which the log line
                // below names as Record='1'.
                insert_record(s, c);
                log_audit_in_thread_session(
                    {.action = "Create", .module = "Company", .record_id = QString::number(c.id)});
                throw std::runtime_error("later step failed");
            },
            &session()),
        std::runtime_error);
    // The exception rolled back the whole unit: both the company and its audit row are gone.
    EXPECT_EQ(companies_seen(), 0);
    EXPECT_TRUE(all_rows().empty());
    // The log names the attempt only as one that failed.
    const std::string text = audit_log_text().substr(logged_before);
    EXPECT_NE(text.find("Action='Create' | Record='1' |  | FAILED: rolled back, nothing was saved"),
              std::string::npos)
        << text;
    // No plain line for the attempt may exist, one ending with empty details and no FAILED mark.
    EXPECT_EQ(text.find("Module='Company' | Action='Create' | Record='1' | \n"), std::string::npos)
        << text;
}

TEST_F(AuditTrail, TheTextLineIsWrittenOnlyOnceItsUnitCommits) {
    make_company("Alpha");
    // Lines of the audit log that name `record`, in order.
    auto lines_of = [this](const std::string& record) {
        std::vector<std::string> out;
        const std::string text = audit_log_text();
        std::size_t at = 0;
        while ((at = text.find("Record='" + record + "'", at)) != std::string::npos) {
            const auto end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end;
        }
        return out;
    };
    const std::string failed = " | FAILED: rolled back, nothing was saved";

    {
        WriteUnit unit(session());
        log_audit_in_thread_session({.action = "Create",
                                     .module = "Sales",
                                     .record_id = "INV-1",
                                     .details = "Created",
                                     .user = QString("asha")});
        EXPECT_TRUE(lines_of("INV-1").empty()) << "written before the commit";
        unit.commit();
    }
    EXPECT_EQ(lines_of("INV-1"), std::vector<std::string>{"Record='INV-1' | Created"});

    {
        WriteUnit unit(session());
        log_audit_in_thread_session({.action = "Create",
                                     .module = "Sales",
                                     .record_id = "INV-2",
                                     .details = "Created",
                                     .user = QString("asha")});
    }  // left uncommitted: rolled back
    EXPECT_EQ(lines_of("INV-2"), std::vector<std::string>{"Record='INV-2' | Created" + failed});

    // A savepoint that rolls back takes only the entries made inside it.
    WriteUnit unit(session());
    log_audit_in_thread_session({.action = "Create",
                                 .module = "Sales",
                                 .record_id = "INV-3",
                                 .details = "Created",
                                 .user = QString("asha")});
    {
        // The nested unit acts as a savepoint. Its rollback at the closing brace marks INV-4
        // failed at once, before the outer unit ends.
        WriteUnit inner(session());
        log_audit_in_thread_session({.action = "Create",
                                     .module = "Sales",
                                     .record_id = "INV-4",
                                     .details = "Created",
                                     .user = QString("asha")});
    }
    // Given the session explicitly, the entry joins the same open outer unit.
    log_audit(session(), {.action = "Create",
                          .module = "Sales",
                          .record_id = "INV-5",
                          .details = "Created",
                          .user = QString("asha")});
    EXPECT_EQ(lines_of("INV-4"), std::vector<std::string>{"Record='INV-4' | Created" + failed});
    unit.commit();
    // INV-3 and INV-5 reach the text log only at the outer commit.
    EXPECT_EQ(lines_of("INV-3"), std::vector<std::string>{"Record='INV-3' | Created"});
    EXPECT_EQ(lines_of("INV-5"), std::vector<std::string>{"Record='INV-5' | Created"});
    EXPECT_EQ(all_rows().size(), 3u);  // INV-1, INV-3, INV-5
}

TEST_F(AuditTrail, AFailingAuditRowNeverDiscardsTheCallersWork) {
    // Company 999 does not exist, so the audit row breaks its foreign key.
    AuditContext::set({.user_name = "asha", .user_id = std::nullopt, .company_id = 999});
    Company c;
    c.name = "Kept";
    insert_record(session(), c);
    log_audit_in_thread_session({.action = "Create",
                                 .module = "Company",
                                 .record_id = QString::number(c.id),
                                 .details = "row fails its foreign key"});
    // The caller's company still commits even though its audit row was refused.
    session().commit();
    EXPECT_EQ(companies_seen(), 1);
    EXPECT_TRUE(all_rows().empty());
    // The text line is written even though the row was not stored.
    EXPECT_NE(audit_log_text().find("row fails its foreign key"), std::string::npos);
    flush_logging();
    const std::string app_log = test::read_file(get_settings().LOG_DIR() / "application.log");
    EXPECT_NE(app_log.find("Audit log DB persist notice: FOREIGN KEY constraint failed"),
              std::string::npos);
}

TEST_F(AuditTrail, AnAuditRowThatTakesTheCallersWholeUnitDownIsReported) {
    // SQLite undoes the whole transaction at this row, as after a full disk.
    session().exec_script(
        "CREATE TRIGGER test_fatal BEFORE INSERT ON audit_logs WHEN "
        "NEW.details = 'fatal' BEGIN SELECT RAISE(ROLLBACK, 'disk I/O error'); "
        "END");
    // Both paths are run, one passing the session explicitly and one using the thread's session.
    // Each inserts a company that the trigger's rollback must take down.
    for (const bool own_session : {false, true}) {
        SCOPED_TRACE(own_session ? "the caller's session given" : "the thread's session");
        Company c;
        c.name = "Lost";
        insert_record(session(), c);
        try {
            const AuditEntry entry{.action = "Create",
                                   .module = "Company",
                                   .record_id = QString::number(c.id),
                                   .details = "fatal"};
            if (own_session) {
                log_audit(session(), entry);
            } else {
                log_audit_in_thread_session(entry);
            }
            // Reached only if the rollback of the caller's unit was not reported as an error.
            ADD_FAILURE() << "the loss of the caller's work was swallowed";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("disk I/O error"), std::string::npos);
        }
        // The trigger's rollback already ended the transaction. The `rollback()` below only resets
        // the session's state for the next pass.
        EXPECT_FALSE(session().in_transaction());
        session().rollback();
        EXPECT_EQ(companies_seen(), 0);
    }
    EXPECT_TRUE(all_rows().empty());
}

TEST_F(AuditTrail, WithNothingOpenTheEntryCommitsOnItsOwn) {
    const auto id = make_company("Alpha");
    EXPECT_FALSE(session().in_transaction());
    // With nothing open, the entry runs and commits in its own transaction, which is closed again
    // afterwards.
    log_audit_in_thread_session({.action = "Logout", .module = "Auth", .record_id = "1"});
    EXPECT_FALSE(session().in_transaction());
    EXPECT_EQ(all_rows().size(), 1u);
    EXPECT_EQ(all_rows()[0].company_id, id);

    // On a thread without a session the one made for the entry is removed again.
    ScopedSession::remove();
    log_audit_in_thread_session({.action = "Logout", .module = "Auth", .record_id = "2"});
    EXPECT_FALSE(ScopedSession::has_current());
    EXPECT_EQ(all_rows().size(), 2u);
}

TEST_F(AuditTrail, WithASessionTheRowFollowsThatSessionsFate) {
    make_company("Alpha");
    {
        // The second session is used, so the row follows that session's unit and not the first
        // session's.
        WriteUnit unit(other_session());
        log_audit(other_session(), {.action = "Login",
                                    .module = "Auth",
                                    .record_id = "1",
                                    .details = "",
                                    .user = QString("asha")});
        // The entry joined the open unit rather than committing on its own.
        EXPECT_TRUE(other_session().in_transaction());
    }  // left uncommitted: rolled back
    EXPECT_TRUE(all_rows().empty());
    {
        WriteUnit unit(other_session());
        log_audit(other_session(), {.action = "Login",
                                    .module = "Auth",
                                    .record_id = "1",
                                    .details = "",
                                    .user = QString("asha")});
        unit.commit();
    }
    EXPECT_EQ(all_rows().size(), 1u);
}

}  // namespace
}  // namespace orv
