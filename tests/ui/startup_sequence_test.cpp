/*
 * Drives the whole startup flow end to end against a test database. StartupSequence::run blocks on
 * the main thread inside modal dialogs, so each test first queues timer callbacks that wait for
 * the setup wizard, login dialog or main window and act on them from inside those event loops.
 * Each callback handles a single window, so a second login needs a second registration made after
 * the first one has acted. After run returns, the tests read its exit code, the prompts it raised,
 * the log file and the rows it left in the database.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/config/settings.h"
#include "app/database/models/company.h"
#include "app/database/record_mapping.h"
#include "app/database/repositories/company_repository.h"
#include "app/services/auth_service.h"
#include "app/services/company_service.h"
#include "app/ui/dialogs/login_dialog.h"
#include "app/ui/dialogs/setup_wizard.h"
#include "app/ui/startup_sequence.h"
#include "app/ui/windows/main_window.h"
#include "app/utils/logger.h"
#include "support/database_test.h"
#include "ui_test_support.h"

namespace orv {
namespace {

// Closes (or logs out of) the main window once it is up.
void when_main_window(std::function<void(MainWindow*)> act) {
    // The timer has no parent and polls every 5 ms; it stops and schedules its own deletion only
    // once a visible main window is found, so each call acts on one window.
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<MainWindow*>(w);
            if (window != nullptr && window->isVisible()) {
                // Stopping before act matters: act may close the window or start a nested login
                // loop, and a still-running timer would fire again and act on the same window
                // twice.
                timer->stop();
                timer->deleteLater();
                act(window);
                return;
            }
        }
    });
    timer->start();
}

void fill_and_finish_wizard(SetupWizard* w) {
    // The padding is trimmed on save, and the cleared trade name and currency fall back to the
    // company name and the rupee symbol, as the companies query in the first test checks.
    w->company_name_edit->setText("  Acme Traders  ");
    w->trade_name_edit->clear();
    w->currency_edit->clear();
    // findData finds the state by its item data "27", not by its position in the list.
    w->state_combo->setCurrentIndex(w->state_combo->findData("27"));
    w->next();
    w->address_edit->setText("12 Market Road");
    w->next();
    w->fy_name_edit->setText("2026-27");
    w->fy_start_edit->setDate(QDate(2026, 4, 1));
    w->fy_end_edit->setDate(QDate(2027, 3, 31));
    w->next();
    w->admin_full_name_edit->setText("System Administrator");
    w->admin_username_edit->setText("admin");
    w->admin_email_edit->setText("admin@example.in");
    w->admin_password_edit->setText("secret1");
    w->next();
    // Leaving the warehouse name empty yields the default warehouse WH-MAIN named Main Warehouse,
    // which the first test checks.
    w->warehouse_name_edit->clear();
    w->bank_name_edit->setText("HDFC Bank");
    w->bank_account_number_edit->setText("50200012345678");
    w->button(QWizard::FinishButton)->click();
}

std::int64_t count(Session& s, const std::string& sql, const DbParams& params = {}) {
    // Gives -1 when the result is not an integer, so such a result never equals an expected count
    // or id.
    return value_as_int(s.scalar(sql, params)).value_or(-1);
}

std::string application_log() {
    // The logger is flushed first so that lines written during run are on disk before the file is
    // read.
    flush_logging();
    return test::read_file(get_settings().LOG_DIR() / "application.log");
}

class StartupSequenceTest : public test::DatabaseTest {};

TEST_F(StartupSequenceTest, FirstRunSetsUpTheBooksThenLogsInAndOpensTheWorkspace) {
    test::PromptsScope prompts;
    test::when_modal<SetupWizard>(fill_and_finish_wizard);
    test::when_modal<LoginDialog>([](LoginDialog* d) {
        d->password_edit()->setText("wrong");
        d->sign_in_button()->click();
        // A wrong password keeps the dialog open with this message, and the company name is still
        // shown.
        EXPECT_EQ(d->error_label()->text(), "Invalid username or password.");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->company_name_label()->text(), "Acme Traders");
        // A failed sign-in makes the next one wait a second.
        EXPECT_TRUE(QTest::qWaitFor([d] { return d->sign_in_button()->isEnabled(); }, 3000));
        d->password_edit()->setText("secret1");
        // Return in the password field submits the form the same way the button does.
        QTest::keyClick(d->password_edit(), Qt::Key_Return);
    });
    std::int64_t fy_shown = 0;
    when_main_window([&](MainWindow* w) {
        fy_shown = w->financial_year_id();
        EXPECT_EQ(w->windowTitle(), "Orvessa — Acme Traders");
        w->close();
    });
    // This covers the whole first-run path: the wizard, one failed and one good sign-in, then the
    // workspace, which the callback above closes; run returns 0.
    EXPECT_EQ(StartupSequence(session()).run(), 0);

    ASSERT_FALSE(prompts->shown.empty());
    // The first prompt raised is the wizard's completion notice.
    EXPECT_EQ(prompts->shown.front().title, "Setup Completed");
    Session& s = session();
    EXPECT_EQ(count(s,
                    "SELECT count(*) FROM companies WHERE name = 'Acme Traders' AND "
                    "trade_name = 'Acme Traders' AND currency_symbol = '₹' AND is_default = 1"),
              1);
    // This query selects the id rather than a count, so it ties the year stored as current to the
    // year the window opened with.
    EXPECT_EQ(count(s,
                    "SELECT id FROM financial_years WHERE name = '2026-27' AND is_current = 1 "
                    "AND start_date = '2026-04-01' AND end_date = '2027-03-31'"),
              fy_shown);
    EXPECT_EQ(count(s,
                    "SELECT count(*) FROM users WHERE username = 'admin' AND is_superuser = 1 "
                    "AND full_name = 'System Administrator'"),
              1);
    // These are the seeded defaults: 23 permission rows, three ledger accounts, three GST rates
    // with 18% as the default, and three units with KG allowing decimals.
    EXPECT_EQ(count(s, "SELECT count(*) FROM permissions"), 23);
    EXPECT_EQ(
        count(s, "SELECT count(*) FROM accounts WHERE code IN ('CASH01', 'SALES01', 'ROUND01')"),
        3);
    EXPECT_EQ(count(s,
                    "SELECT count(*) FROM tax_rates WHERE (name = 'GST 18%' AND is_default = 1) "
                    "OR (name IN ('GST 12%', 'GST 5%') AND is_default = 0)"),
              3);
    EXPECT_EQ(count(s,
                    "SELECT count(*) FROM warehouses WHERE code = 'WH-MAIN' AND "
                    "name = 'Main Warehouse' AND is_default = 1"),
              1);
    EXPECT_EQ(count(s,
                    "SELECT count(*) FROM units WHERE symbol IN ('PCS', 'BOX') OR "
                    "(symbol = 'KG' AND allow_decimals = 1)"),
              3);
    EXPECT_EQ(count(s,
                    "SELECT count(*) FROM bank_accounts WHERE bank_name = 'HDFC Bank' AND "
                    "account_number = '50200012345678' AND is_default = 1"),
              1);
    // Closing the window ended the login session.
    EXPECT_EQ(count(s, "SELECT count(*) FROM user_sessions"), 1);
    EXPECT_EQ(count(s, "SELECT count(*) FROM user_sessions WHERE is_active = 1"), 0);
    // The exit message is checked in the application log, not only through the return value.
    EXPECT_NE(application_log().find("Application closed with exit code 0."), std::string::npos);

    // A second start goes straight to the login; cancelling it ends with 0.
    test::when_modal<LoginDialog>([](LoginDialog* d) { d->reject(); });
    // With a company now in the database the wizard is skipped; the registration above rejects the
    // login, and run still returns 0.
    EXPECT_EQ(StartupSequence(session()).run(), 0);
    EXPECT_NE(application_log().find("User cancelled login. Exiting application."),
              std::string::npos);
}

TEST_F(StartupSequenceTest, LogoutReturnsToTheLoginAndEndsTheSession) {
    test::PromptsScope prompts;
    test::when_modal<SetupWizard>(fill_and_finish_wizard);
    auto sign_in = [](LoginDialog* d) {
        d->password_edit()->setText("secret1");
        d->sign_in_button()->click();
    };
    test::when_modal<LoginDialog>(sign_in);
    // The inner registrations are made only after logout is clicked, so they catch the second
    // login dialog and the second main window, not the first ones.
    when_main_window([&](MainWindow* w) {
        w->logout_button()->click();
        // Back at the login: the first session is over, the second login opens another.
        test::when_modal<LoginDialog>([&](LoginDialog* d) {
            EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions WHERE is_active = 1"),
                      0);
            // Logging out also writes exactly one audit row with the action Logout.
            EXPECT_EQ(count(session(), "SELECT count(*) FROM audit_logs WHERE action = 'Logout'"),
                      1);
            sign_in(d);
        });
        when_main_window([](MainWindow* again) { again->close(); });
    });
    EXPECT_EQ(StartupSequence(session()).run(), 0);
    // Two sign-ins make two session rows, and both are ended: the first by logout, the second by
    // closing the window.
    EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions"), 2);
    EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions WHERE is_active = 1"), 0);
}

TEST_F(StartupSequenceTest, CancelledWizardEndsWithZeroAndSoftDeletedCompaniesCountAsNone) {
    // make_company comes from the DatabaseTest fixture; the row is then marked deleted and
    // committed so that run reads the change.
    const auto id = make_company("Gone Ltd");
    session().execute("UPDATE companies SET is_deleted = 1 WHERE id = ?", {id});
    session().commit();
    bool wizard_shown = false;
    test::when_modal<SetupWizard>([&](SetupWizard* w) {
        wizard_shown = true;
        w->reject();
    });
    // A soft-deleted company counts as no company, so run opens the wizard, and rejecting it ends
    // with 0.
    EXPECT_EQ(StartupSequence(session()).run(), 0);
    EXPECT_TRUE(wizard_shown);
    EXPECT_NE(application_log().find("Setup wizard was cancelled by user. Exiting application."),
              std::string::npos);
}

TEST_F(StartupSequenceTest, ACompanyWithoutYearsEndsWithOneAfterLogin) {
    test::PromptsScope prompts;
    // There is a company and a super admin but no financial year, so login succeeds and run fails
    // afterwards.
    CompanyService(session()).create_company({.name = "No Years Ltd"});
    AuthService(session()).create_super_admin("admin", "admin@example.in", "secret1", "Admin");
    session().commit();
    test::when_modal<LoginDialog>([](LoginDialog* d) {
        d->password_edit()->setText("secret1");
        d->sign_in_button()->click();
    });
    // Run exits with 1 and shows a Fatal Error prompt, and the login session is still ended.
    EXPECT_EQ(StartupSequence(session()).run(), 1);
    EXPECT_EQ(prompts->last_title(), "Fatal Error");
    EXPECT_EQ(prompts->last_text(), "No financial year configured for active company.");
    EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions WHERE is_active = 1"), 0);
}

TEST_F(StartupSequenceTest, WithNoCurrentYearTheLowestIdYearOpens) {
    CompanyService companies(session());
    const auto company = companies.create_company({.name = "Two Years Ltd"});
    // Both years are created with the current flag false.
    const auto first = companies.create_financial_year(company.id, "2025-26", Date(2025, 4, 1),
                                                       Date(2026, 3, 31), false);
    companies.create_financial_year(company.id, "2026-27", Date(2026, 4, 1), Date(2027, 3, 31),
                                    false);
    AuthService(session()).create_super_admin("admin", "admin@example.in", "secret1", "Admin");
    session().commit();
    test::when_modal<LoginDialog>([](LoginDialog* d) {
        d->password_edit()->setText("secret1");
        d->sign_in_button()->click();
    });
    std::int64_t opened = 0;
    when_main_window([&](MainWindow* w) {
        opened = w->financial_year_id();
        w->close();
    });
    EXPECT_EQ(StartupSequence(session()).run(), 0);
    // With no current year, run opens the year with the lowest id, which here is the first one
    // created.
    EXPECT_EQ(opened, first.id);
}

}  // namespace
}  // namespace orv
