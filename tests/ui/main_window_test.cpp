/*
 * Drives the main window against fake pages, so only the window's own behaviour is tested:
 * role-based navigation, disabled entries for pages that were not built, theme sync between the
 * header and the settings page, financial-year switching, logout, idle re-authentication and the
 * profile card. open_as signs a fixture user in through the real AuthService and hands the window
 * a registry of FakePage factories. FakePage counts refresh_data calls, and for the settings entry
 * it owns a theme combo that writes back through the page context. Results are read from nav
 * buttons, page fields and SQL counts on the shared session.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

#include "app/database/record_mapping.h"
#include "app/services/auth_service.h"
#include "app/services/company_service.h"
#include "app/ui/dialogs/login_dialog.h"
#include "app/ui/windows/main_window.h"
#include "app/utils/clock.h"
#include "support/books_test.h"
#include "ui_test_support.h"

namespace orv {
namespace {

// A page that counts its refreshes; the settings one has the theme choice
// (entry 0 light, entry 1 dark) that calls the window back.
class FakePage : public Page {
public:
    // Only the page registered as "settings" gets a theme combo; every other FakePage leaves
    // theme_combo null, so its apply_theme does nothing.
    FakePage(const PageContext& c, const QString& name, QWidget* parent)
        : Page(c, parent), name(name) {
        if (name == "settings") {
            theme_combo = new QComboBox(this);
            theme_combo->addItems(
                {"Light Theme (Clean Professional)", "Dark Theme (Modern Enterprise)"});
            // A user's pick in the combo goes back through the page context: index 0 means "light"
            // and any other index means "dark". The window then spreads that theme to all pages,
            // this one included.
            QObject::connect(theme_combo, &QComboBox::currentIndexChanged, this,
                             [this](int i) { context().apply_theme(i == 0 ? "light" : "dark"); });
        }
        // Counts the first load, so the refresh counter starts at 1 for a freshly built page.
        // Tests compare against a saved value rather than against zero.
        refresh_data();
    }
    // Each call adds one, which lets a test count how many times navigation refreshed the page.
    void refresh_data() override { ++refreshes; }
    void apply_theme(const QString& theme) override {
        if (theme_combo == nullptr) return;
        // Without the blocker, setting the index would fire currentIndexChanged, which calls
        // context().apply_theme again and loops back into this method.
        const QSignalBlocker block(theme_combo);
        theme_combo->setCurrentIndex(theme == "dark" ? 1 : 0);
    }
    QString name;
    int refreshes = 0;
    QComboBox* theme_combo = nullptr;
};

// Builds FakePages only for the names given. An entry whose name is missing from this registry has
// no page to show, and the window displays its button disabled.
PageRegistry fake_pages(const QStringList& names) {
    PageRegistry registry;
    for (const auto& name : names) {
        registry.add(name,
                     [name](const PageContext& c, QWidget* p) { return new FakePage(c, name, p); });
    }
    return registry;
}

// Lists every navigation entry the window declares, in the window's own order. Role tests compare
// against this order.
QStringList all_pages() {
    QStringList names;
    for (const auto& p : MainWindow::PAGES()) names << p.name;
    return names;
}

// Returns -1 when the scalar cannot be read as an integer, for example a NULL result, so a missing
// value never matches an expected count.
std::int64_t count(Session& s, const std::string& sql, const DbParams& params = {}) {
    return value_as_int(s.scalar(sql, params)).value_or(-1);
}

class MainWindowTest : public test::BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        // Adds, next to the fixture's administrator, users with the Viewer and Cashier roles,
        // which the role tests sign in as.
        test::add_users(session(), "System Administrator", {"Viewer", "Cashier"});
    }

    // Signs in through the real service, so each window holds a genuine login token and session
    // row. By default a fake page is built for every entry.
    std::unique_ptr<MainWindow> open_as(const QString& username,
                                        const QStringList& built = all_pages()) {
        // The password is the same for every fixture user. A failed sign-in is reported here, and
        // the dereferences below then have no user or token to use.
        const auto result = AuthService(session()).authenticate(username, "secret1");
        EXPECT_TRUE(result.success);
        const auto company = CompanyRepository(session()).get_by_id(company_id_);
        const auto fy = FinancialYearRepository(session()).get_by_id(fy_id_);
        auto window = std::make_unique<MainWindow>(session(), *result.user, *company, *fy,
                                                   *result.token, fake_pages(built));
        window->show();
        return window;
    }

    // Collects, in the window's declared order, the entries whose nav buttons would show with the
    // window, so hidden role-restricted entries drop out.
    static QStringList visible_entries(const MainWindow& w) {
        QStringList shown;
        for (const auto& p : MainWindow::PAGES()) {
            if (w.nav_button(p.name)->isVisibleTo(const_cast<MainWindow*>(&w))) shown << p.name;
        }
        return shown;
    }
};

// Each role sees only its entries, lands on its first one, and is refused when a handler is called
// directly past the hidden button.
TEST_F(MainWindowTest, EachRoleSeesAndReachesOnlyItsPages) {
    struct Case {
        const char* user;
        QStringList shown;
        bool may_create_year;
    };
    const Case cases[] = {
        {"admin", all_pages(), true},
        {"viewer",
         {"dashboard", "sales", "purchases", "inventory", "accounting", "customers", "suppliers",
          "banking", "payments", "reports", "taxation"},
         false},
        {"cashier", {"sales", "customers", "suppliers"}, false},  // party.manage shows suppliers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Captures message boxes for this case only, so last_title reflects the prompt from this
        // user's refused action.
        test::PromptsScope prompts;
        auto w = open_as(c.user);
        EXPECT_EQ(visible_entries(*w), c.shown);
        EXPECT_EQ(w->current_page(), c.shown.front());  // the first page the user may see
        EXPECT_EQ(w->new_fy_button()->isEnabled(), c.may_create_year);
        // Called directly, a refused action still refuses.
        const auto years = count(session(), "SELECT count(*) FROM financial_years");
        // Audit is never expected to open: the following check shows that only "settings" can
        // become current, and only for a role that lists it.
        w->navigate_to("audit");
        w->navigate_to("settings");
        // For viewer and cashier the refused navigation leaves the current page unchanged.
        EXPECT_EQ(w->current_page() == "settings", c.shown.contains("settings"));
        if (!c.may_create_year) {
            // Called directly, the handler must refuse with "Access Denied" and leave the
            // financial_years row count as it was before the call.
            w->open_new_financial_year();
            EXPECT_EQ(prompts->last_title(), "Access Denied");
            EXPECT_EQ(count(session(), "SELECT count(*) FROM financial_years"), years);
        }
        w->close();
    }
}

// Only sales and reports are built. The other entries stay visible but disabled, and the window
// opens on the first built page it may show.
TEST_F(MainWindowTest, PagesNotBuiltAndLaterFeaturesAreShownDisabled) {
    auto w = open_as("admin", {"sales", "reports"});
    EXPECT_EQ(w->current_page(), "sales");
    EXPECT_TRUE(w->nav_button("dashboard")->isVisible());
    EXPECT_FALSE(w->nav_button("dashboard")->isEnabled());
    EXPECT_TRUE(w->nav_button("reports")->isEnabled());
    // Search finds sales invoices here; the bell reports overdue ones.
    EXPECT_TRUE(w->search_button()->isEnabled());
    EXPECT_TRUE(w->search_shortcut()->isEnabled());
    EXPECT_TRUE(w->bell_button()->isEnabled());
    // A disabled entry cannot be reached by calling navigate_to either; the current page stays
    // "sales".
    w->navigate_to("dashboard");
    EXPECT_EQ(w->current_page(), "sales");
    // Navigation checks exactly one entry and refreshes the page each time.
    auto* reports = static_cast<FakePage*>(w->page("reports"));
    const int before = reports->refreshes;
    // Clicking the already current entry again still refreshes it, so two clicks add exactly 2 to
    // the counter.
    w->nav_button("reports")->click();
    w->nav_button("reports")->click();
    EXPECT_EQ(reports->refreshes, before + 2);
    int checked = 0;
    for (const auto& p : MainWindow::PAGES()) checked += w->nav_button(p.name)->isChecked();
    EXPECT_EQ(checked, 1);
    // The "active" property is what the stylesheet can match on; only the current entry reads
    // "true".
    EXPECT_EQ(w->nav_button("reports")->property("active").toString(), "true");
    EXPECT_EQ(w->nav_button("sales")->property("active").toString(), "false");
    w->close();
}

// The header button and the settings combo are two views of one theme, and a change made in either
// one updates the other.
TEST_F(MainWindowTest, HeaderToggleAndSettingsThemeChoiceAlwaysAgree) {
    auto w = open_as("admin");
    auto* settings = static_cast<FakePage*>(w->page("settings"));
    EXPECT_EQ(w->current_theme(), "light");
    EXPECT_EQ(settings->theme_combo->currentIndex(), 0);
    // The header button shows the icon for the theme it would switch to, not the current one.
    EXPECT_EQ(w->theme_button()->text(), "🌙");
    w->theme_button()->click();
    EXPECT_EQ(w->current_theme(), "dark");
    EXPECT_EQ(settings->theme_combo->currentIndex(), 1);
    EXPECT_EQ(w->theme_button()->text(), "☀️");
    // The window pushed the new theme to a page other than settings.
    EXPECT_EQ(w->page("dashboard")->current_theme(), "dark");
    // Setting the combo fires currentIndexChanged, whose handler calls
    // context().apply_theme("light") back into the window.
    settings->theme_combo->setCurrentIndex(0);
    EXPECT_EQ(w->current_theme(), "light");
    EXPECT_EQ(w->theme_button()->text(), "🌙");
    w->close();
}

// Picking another year in the header combo makes it the current year in the database, writes one
// audit entry and updates only the pages that depend on the year.
TEST_F(MainWindowTest, SwitchingTheYearReachesTheYearPagesOnce) {
    CompanyService companies(session());
    // The final false is passed for the new year; the checks below show it is not yet current when
    // the window opens, which still shows the fixture year.
    const auto next = companies.create_financial_year(company_id_, "2027-28", Date(2027, 4, 1),
                                                      Date(2028, 3, 31), false);
    session().commit();
    auto w = open_as("viewer");
    const auto switches = [&] {
        return count(session(),
                     "SELECT count(*) FROM audit_logs WHERE details LIKE 'Switched active%'");
    };
    const auto before = switches();
    // The combo lists years newest first, so index 0 is the year just created.
    ASSERT_EQ(w->fy_combo()->itemText(0), "2027-28");  // newest first
    EXPECT_EQ(w->fy_combo()->currentText(), "2026-27");
    w->fy_combo()->setCurrentIndex(0);
    // Exactly one "Switched active" audit entry per switch.
    EXPECT_EQ(switches(), before + 1);
    EXPECT_EQ(w->financial_year_id(), next.id);
    EXPECT_EQ(w->page("sales")->financial_year_id, next.id);
    EXPECT_EQ(w->page("banking")->financial_year_id, next.id);
    // The dashboard keeps the fixture year's id while the sales and banking pages take the new
    // one.
    EXPECT_EQ(w->page("dashboard")->financial_year_id, fy_id_);  // not a year page
    EXPECT_EQ(count(session(), "SELECT id FROM financial_years WHERE is_current = 1"), next.id);
    w->close();
}

// Logout and a plain close both deactivate the login's session row and write a Logout audit entry,
// but only logout marks the window as logged out.
TEST_F(MainWindowTest, LogoutAndCloseBothEndTheLoginSession) {
    auto w = open_as("admin");
    w->logout_button()->click();
    EXPECT_TRUE(w->logged_out());
    EXPECT_FALSE(w->isVisible());
    // After logout, no session row is left active.
    EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions WHERE is_active = 1"), 0);
    auto closed = open_as("viewer");
    EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions WHERE is_active = 1"), 1);
    closed->close();
    EXPECT_FALSE(closed->logged_out());
    EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions WHERE is_active = 1"), 0);
    // One Logout entry from the button and one from the close.
    EXPECT_EQ(count(session(), "SELECT count(*) FROM audit_logs WHERE action = 'Logout'"), 2);
}

// A fixed clock controls idle time. After a long idle gap, the next click first asks for the
// password again and is then dropped rather than carried out.
TEST_F(MainWindowTest, AnIdleSessionAsksForThePasswordBeforeTheNextAction) {
    auto clock = std::make_shared<FixedClock>(DateTime::parse("2026-06-01 09:00:00").value());
    ClockOverride use_clock(clock);
    auto w = open_as("admin");
    const QString first_token = w->session_keeper()->token();

    // Within the timeout: actions go through, and the session row is kept fresh.
    clock->advance(std::chrono::minutes(100));
    QTest::mouseClick(w->theme_button(), Qt::LeftButton);
    EXPECT_EQ(w->current_theme(), "dark");
    EXPECT_EQ(count(session(),
                    "SELECT count(*) FROM user_sessions WHERE is_active = 1 AND "
                    "last_active = '2026-06-01 10:40:00.000000'"),
              1);

    // 121 minutes after 10:40, the next click brings up the sign-in dialog; the previous gap of
    // 100 minutes did not.
    clock->advance(std::chrono::minutes(121));
    bool asked = false;
    // Queued before the click, this handler runs when the re-authentication dialog opens modally.
    test::when_modal<LoginDialog>([&](LoginDialog* d) {
        asked = true;
        // The username is fixed to the signed-in user; only the password can be typed.
        EXPECT_FALSE(d->username_edit()->isEnabled());
        EXPECT_EQ(d->username_edit()->text(), "admin");
        d->password_edit()->setText("wrong");
        d->sign_in_button()->click();
        EXPECT_TRUE(d->isVisible());
        // A failed sign-in makes the next one wait a second.
        clock->advance(std::chrono::seconds(1));
        EXPECT_TRUE(QTest::qWaitFor([d] { return d->sign_in_button()->isEnabled(); }, 3000));
        d->password_edit()->setText("secret1");
        d->sign_in_button()->click();
    });
    QTest::mouseClick(w->theme_button(), Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_EQ(w->current_theme(), "dark");  // the held-back click was not carried out
    // Signing in again gives a new token. The old session row stays but is no longer active, hence
    // 2 rows with 1 active.
    EXPECT_NE(w->session_keeper()->token(), first_token);
    EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions"), 2);
    EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions WHERE is_active = 1"), 1);
    // With a fresh session the next click goes through and switches dark back to light.
    QTest::mouseClick(w->theme_button(), Qt::LeftButton);
    EXPECT_EQ(w->current_theme(), "light");

    // Cancelling the prompt ends the login and leaves the window.
    clock->advance(std::chrono::minutes(200));
    test::when_modal<LoginDialog>([](LoginDialog* d) { d->reject(); });
    QTest::mouseClick(w->theme_button(), Qt::LeftButton);
    // The window hides asynchronously, so the check polls for up to 2 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 2000);
    EXPECT_TRUE(w->logged_out());
    EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions WHERE is_active = 1"), 0);
}

// Checks the cashier's profile card and then the fixed table that maps search-result modules to
// navigation pages.
TEST_F(MainWindowTest, ProfileCardShowsNameAndRoleAndSearchModulesMapToPages) {
    auto w = open_as("cashier");
    EXPECT_EQ(w->sidebar_name_label()->text(), "Cashier");
    EXPECT_EQ(w->sidebar_role_label()->text(), "Cashier");
    EXPECT_EQ(w->profile_button()->text(), "👤 cashier");
    w->close();
    // Two labels can map to one page ("Purchase Bill" and "Purchases" both go to purchases).
    // "Banking" maps to an empty string, meaning no page.
    const std::pair<const char*, const char*> modules[] = {
        {"Inventory", "inventory"},
        {"Customers", "customers"},
        {"Suppliers", "suppliers"},
        {"Sales", "sales"},
        {"Purchases", "purchases"},
        {"Accounting", "accounting"},
        {"Purchase Bill", "purchases"},
        {"Sales Invoice", "sales"},
        {"Banking", ""},
    };
    for (const auto& [module, page] : modules) {
        EXPECT_EQ(MainWindow::page_for_search_module(module), page) << module;
    }
}

}  // namespace
}  // namespace orv
