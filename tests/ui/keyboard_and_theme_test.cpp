/*
 * Tests keyboard handling and theming across dialogs and the main window. install_dialog_keys is
 * checked on a bare Form dialog (Esc asks only when the dialog holds input; Ctrl+Enter posts
 * through the save button). KeyboardTest opens a MainWindow as a logged-in user over pages from
 * counting_pages, where each CountingPage counts its new forms to test Ctrl+N and the Ctrl+digit
 * sidebar keys. Further tests cover per-user theme memory in the local preferences file, palette
 * roles named in the interface sources, StatusBadge and DataTable following the theme, toast
 * stacking, and count_of. Tests that switch the application's stylesheet restore it at the end.
 */
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include "app/config/local_preferences.h"
#include "app/config/settings.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/services/auth_service.h"
#include "app/services/party_service.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/dialogs/party_dialog.h"
#include "app/ui/theme/palette.h"
#include "app/ui/theme/style_sheet.h"
#include "app/ui/theme/theme_memory.h"
#include "app/ui/ui_helpers.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/status_badge.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/ui/windows/main_window.h"
#include "support/books_test.h"
#include "ui_test_support.h"

namespace orv {
namespace {

// QTest key clicks reach widgets only in the active window, so each dialog and window is shown and
// activated before keys are sent.
void make_active(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// A small form: a filled-in name, notes, a choice, a number and a tick box.
struct Form {
    // The name starts filled in, so "typed and undone" can return it to its first text. posted
    // counts save clicks, and keys keeps the installed object for comparison after a second
    // install.
    Form() {
        auto* layout = new QVBoxLayout(&dialog);
        name = new QLineEdit("Sharma Traders", &dialog);
        notes = new QPlainTextEdit(&dialog);
        kind = new QComboBox(&dialog);
        kind->addItems({"Goods", "Service"});
        days = new QSpinBox(&dialog);
        active = new QCheckBox("Active", &dialog);
        save = new QPushButton("Save", &dialog);
        // The ampersand marks a mnemonic. The expected tooltip "Cancel (Esc)" shows it without the
        // ampersand.
        cancel = new QPushButton("&Cancel", &dialog);
        for (QWidget* w :
             std::initializer_list<QWidget*>{name, notes, kind, days, active, save, cancel}) {
            layout->addWidget(w);
        }
        // Counts save clicks, so a test can tell whether Ctrl+Enter, or any other key, posted.
        QObject::connect(save, &QPushButton::clicked, [this] { ++posted; });
        keys = install_dialog_keys(&dialog, save);
    }
    QDialog dialog;
    QLineEdit* name;
    QPlainTextEdit* notes;
    QComboBox* kind;
    QSpinBox* days;
    QCheckBox* active;
    QPushButton* save;
    QPushButton* cancel;
    DialogKeys* keys;
    int posted = 0;
};

// holds_input compares the form with its state when the keys were installed. Text typed and then
// undone does not count, while a widget added later does.
TEST(DialogKeys, EscClosesAtOnceWhenUntouchedAndAsksWhenTheDialogHoldsInput) {
    struct Case {
        const char* what;
        std::function<void(Form&)> edit;
        bool asks;
    };
    const Case cases[] = {
        {"nothing typed", [](Form&) {}, false},
        {"a changed name", [](Form& f) { f.name->setText("Sharma Traders Pvt Ltd"); }, true},
        {"notes", [](Form& f) { f.notes->setPlainText("Deliver on Monday"); }, true},
        {"another choice", [](Form& f) { f.kind->setCurrentIndex(1); }, true},
        {"a number", [](Form& f) { f.days->setValue(30); }, true},
        {"a tick", [](Form& f) { f.active->setChecked(true); }, true},
        {"a field added (a new line)", [](Form& f) { new QLineEdit(&f.dialog); }, true},
        {"typed and undone",
         [](Form& f) {
             f.name->setText("x");
             f.name->setText("Sharma Traders");
         },
         false},
    };
    for (const auto& c : cases) {
        // Each case is run with the prompt answered yes (discard) and no (keep).
        for (const bool discard : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (discard ? ", discarded" : ", kept"));
            test::PromptsScope prompts;
            prompts->answer_yes = discard;
            Form f;
            make_active(&f.dialog);
            c.edit(f);
            EXPECT_EQ(f.keys->holds_input(), c.asks);
            QTest::keyClick(f.name, Qt::Key_Escape);
            EXPECT_EQ(prompts->shown.size(), c.asks ? 1u : 0u);
            if (c.asks) {
                EXPECT_EQ(prompts->last_title(), "Discard Changes");
            }
            // The dialog closes when there is nothing to ask, or when the user agrees to discard.
            const bool closes = !c.asks || discard;
            EXPECT_EQ(f.dialog.isVisible(), !closes);
            if (closes) {
                EXPECT_EQ(f.dialog.result(), QDialog::Rejected);
            }
            // Esc never posts, whichever way the dialog closes.
            EXPECT_EQ(f.posted, 0);
        }
    }
}

TEST(DialogKeys, CtrlEnterPostsWhileTheButtonIsEnabledAndTheTipSaysSo) {
    test::PromptsScope prompts;
    Form f;
    make_active(&f.dialog);
    EXPECT_EQ(f.save->toolTip(), "Save (Ctrl+Enter)");
    EXPECT_EQ(f.cancel->toolTip(), "Cancel (Esc)");
    // Both Return and the keypad's Enter post when held with Ctrl, including from a multi-line
    // edit.
    QTest::keyClick(f.name, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(f.notes, Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(f.posted, 2);
    // Ctrl+Enter in the notes posts the form and types no line break.
    EXPECT_TRUE(f.notes->toPlainText().isEmpty());  // no line break typed into the notes
    // With the save button disabled, Ctrl+Enter does nothing.
    f.save->setEnabled(false);
    QTest::keyClick(f.name, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(f.posted, 2);
    // Set up twice, the keys and the tip are still there once.
    EXPECT_EQ(install_dialog_keys(&f.dialog, f.save), f.keys);
    EXPECT_EQ(f.save->toolTip(), "Save (Ctrl+Enter)");
}

class KeyboardTest : public test::BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        // Adds the users that open_as logs in as, such as cashier, beside the administrator.
        test::add_users(session(), "System Administrator", {"Cashier"});
    }

    // Authenticates the user, loads the fixture's company and financial year, and builds a main
    // window for that session with the given page registry.
    std::unique_ptr<MainWindow> open_as(const QString& username, const PageRegistry& registry) {
        const auto result = AuthService(session()).authenticate(username, "secret1");
        EXPECT_TRUE(result.success);
        const auto company = CompanyRepository(session()).get_by_id(company_id_);
        const auto fy = FinancialYearRepository(session()).get_by_id(fy_id_);
        return std::make_unique<MainWindow>(session(), *result.user, *company, *fy, *result.token,
                                            registry);
    }
};

// A page with a "new" form of its own (it counts the calls), or, for
// "suppliers", one written the older way with its own Ctrl+N and no override.
class CountingPage : public Page {
public:
    // Each page holds one line edit to take focus. The suppliers page instead registers its own
    // Ctrl+N, limited to the page and its children, and turns off the new_record override.
    CountingPage(const PageContext& c, const QString& name, QWidget* parent) : Page(c, parent) {
        auto* layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        layout->addWidget(field);
        if (name == "suppliers") {
            auto* own = new QShortcut(QKeySequence::New, this);
            own->setContext(Qt::WidgetWithChildrenShortcut);
            QObject::connect(own, &QShortcut::activated, [this] { ++opened; });
            by_override = false;
        }
    }
    void refresh_data() override {}
    // Returns false on the suppliers page, so its count can rise only through its own shortcut.
    bool new_record() override {
        if (!by_override) return false;
        ++opened;
        return true;
    }
    QLineEdit* field = nullptr;
    bool by_override = true;
    int opened = 0;
};

PageRegistry counting_pages() {
    PageRegistry registry;
    for (const char* name : {"sales", "customers", "suppliers", "dashboard"}) {
        // name points to a string literal, so capturing the pointer in the factory stays valid
        // after the loop ends.
        registry.add(name, [name](const PageContext& c, QWidget* p) {
            return new CountingPage(c, name, p);
        });
    }
    return registry;
}

TEST_F(KeyboardTest, CtrlNOpensTheCurrentPagesNewFormWhereverTheFocusIs) {
    test::PromptsScope prompts;
    auto w = open_as("admin", counting_pages());
    make_active(w.get());
    for (const char* name : {"customers", "suppliers"}) {
        SCOPED_TRACE(name);
        w->navigate_to(name);
        // The cast holds because counting_pages registers only CountingPage objects.
        auto* page = static_cast<CountingPage*>(w->page(name));
        // The focus outside the page (the header), then inside it: one form each time.
        w->search_button()->setFocus();
        QTest::keyClick(w->search_button(), Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(page->opened, 1);
        page->field->setFocus();
        QTest::keyClick(page->field, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(page->opened, 2);
    }
    // Only the page in front opens its form.
    EXPECT_EQ(static_cast<CountingPage*>(w->page("sales"))->opened, 0);
    w->close();
}

TEST_F(KeyboardTest, CtrlDigitsOpenTheSidebarsVisiblePagesInOrder) {
    // The cashier's sidebar shows sales, customers and suppliers only.
    auto w = open_as("cashier", counting_pages());
    make_active(w.get());
    // The sidebar's order defines the digits: Ctrl+1 is sales, Ctrl+2 customers, Ctrl+3 suppliers.
    ASSERT_EQ(w->sidebar_pages(), (std::vector<QString>{"sales", "customers", "suppliers"}));
    const struct {
        Qt::Key key;
        const char* page;
    } steps[] = {{Qt::Key_3, "suppliers"},
                 {Qt::Key_2, "customers"},
                 {Qt::Key_4, "customers"},
                 {Qt::Key_1, "sales"},
                 {Qt::Key_9, "sales"}};
    for (const auto& step : steps) {
        QTest::keyClick(w.get(), step.key, Qt::ControlModifier);
        EXPECT_EQ(w->current_page(), step.page);
    }
    EXPECT_TRUE(w->nav_button("customers")->toolTip().endsWith("(Ctrl+2)"));
    // Dashboard is not in the cashier's sidebar, so its button gets no digit in its tooltip.
    EXPECT_FALSE(w->nav_button("dashboard")->toolTip().contains("Ctrl+"));  // hidden entry
    w->close();
}

TEST_F(KeyboardTest, AnOpenedRecordIsNotInputAndAnEditIs) {
    // Filled in by the dialog itself, the record's values are no input of the user's.
    const auto customer = PartyService(session()).create_customer(
        company_id_, {.name = "Keeper", .billing_address = "1 Main Road"});
    session().commit();
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited" : "untouched");
        test::PromptsScope prompts;
        // The prompt is answered "keep editing", so an edited dialog must stay open.
        prompts->answer_yes = false;
        PartyDialog d(session(), company_id_, customer);
        make_active(&d);
        EXPECT_TRUE(d.save_button->toolTip().endsWith("(Ctrl+Enter)"));
        // Only the edited pass types into the name. The values the dialog loaded from the record
        // alone do not count as input.
        if (edit) QTest::keyClicks(d.name_edit, " & Sons");
        QTest::keyClick(d.name_edit, Qt::Key_Escape);
        EXPECT_EQ(prompts->shown.size(), edit ? 1u : 0u);
        EXPECT_EQ(d.isVisible(), edit);  // kept open when the user chose to stay
    }
}

TEST_F(KeyboardTest, EachUserGetsTheirOwnThemeBackAfterARestart) {
    LocalPreferences preferences;
    // Beside the books, never in them.
    EXPECT_EQ(preferences.file().parent_path(), get_settings().DATA_DIR());
    const auto open = [&](const char* user) {
        auto w = open_as(user, counting_pages());
        w->show();
        return w;
    };
    {
        auto w = open("cashier");
        EXPECT_EQ(w->current_theme(), "light");
        // The cashier switches twice, so the last choice saved for the cashier is light.
        w->theme_button()->click();  // dark
        w->theme_button()->click();  // and back: the cashier's choice is light
        w->close();
    }
    {
        auto w = open("admin");
        EXPECT_EQ(w->current_theme(), "light");
        // The admin switches once and ends on dark.
        w->theme_button()->click();
        EXPECT_EQ(w->current_theme(), "dark");
        w->close();
    }
    // Reopening the windows brings back each user's own saved theme.
    auto admin = open("admin");
    EXPECT_EQ(admin->current_theme(), "dark");
    EXPECT_TRUE(theme::current_is_dark());
    admin->close();
    auto cashier = open("cashier");
    EXPECT_EQ(cashier->current_theme(), "light");
    cashier->close();
    // The login shows the last theme used on this computer.
    EXPECT_EQ(theme::last_used(preferences), "light");
}

TEST(ThemeMemory, ReadsOnlyTheTwoThemesBack) {
    // A file of its own under BASE_DIR, separate from the preferences other tests write.
    const auto file = std::filesystem::path(qgetenv("BASE_DIR").toStdString()) / "prefs-test.ini";
    LocalPreferences preferences(file);
    // A user with no saved choice and no last-used theme starts in light.
    EXPECT_EQ(theme::remembered_for(preferences, "anita"), "light");  // nothing chosen yet
    // "DARK" is read back as "dark".
    theme::remember(preferences, "anita", "DARK");
    EXPECT_EQ(theme::remembered_for(preferences, "anita"), "dark");
    // A newcomer starts in the look last used here.
    EXPECT_EQ(theme::remembered_for(preferences, "ravi"), "dark");
    // A value that is neither theme, and an empty global value, both fall back to light.
    preferences.set_user_value("ravi", "theme", "purple; color: red");
    preferences.set_value("theme", "");
    EXPECT_EQ(theme::remembered_for(preferences, "ravi"), "light");
    EXPECT_EQ(theme::last_used(preferences), "light");
}

// The palette's roles named in the interface's source: "${role}" in style
// sheets, theme::color("role") and theme::qcolor("role") in code, and the
// roles handed to widgets as accents.
QStringList roles_named_in_sources() {
    // Scans the application's ui sources, found relative to the test fixtures directory.
    const QString root = QStringLiteral(ORV_TEST_FIXTURES_DIR "/../../src/app/ui");
    // Each pattern captures the role name in group 1. The third takes string literals that start
    // with the series, action, badge, search or toast prefixes.
    const QRegularExpression patterns[] = {
        QRegularExpression(R"(\$\{([a-z][a-z0-9_]*)\})"),
        QRegularExpression(R"(theme::q?color\("([a-z][a-z0-9_]*)\")"),
        QRegularExpression(R"re("((?:series|action|badge|search|toast)_[a-z0-9_]+)")re"),
    };
    QStringList roles;
    QDirIterator files(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // Files that cannot be opened are skipped.
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& re : patterns) {
            auto it = re.globalMatch(text);
            while (it.hasNext()) roles << it.next().captured(1);
        }
    }
    // A role used in several places is checked once.
    roles.removeDuplicates();
    return roles;
}

TEST(Palette, EveryRoleTheInterfaceNamesHasAColourInBothThemes) {
    const QStringList roles = roles_named_in_sources();
    // More than 50 roles proves the scan found the sources. Otherwise the loop below would pass on
    // an empty list.
    ASSERT_GT(roles.size(), 50);  // the sources were found
    QStringList missing;
    for (const auto& role : roles) {
        // The images that differ by theme are files, and comments say "${role}".
        if (role == "combo_arrow" || role == "check_image" || role == "role") continue;
        if (!theme::has_role(role.toStdString())) missing << role;
        for (const bool dark : {false, true}) {
            EXPECT_TRUE(theme::qcolor(role.toStdString(), dark).isValid()) << role.toStdString();
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    // Each badge colour family needs a background, text and border role.
    for (const char* family : {"green", "amber", "red", "blue", "rose", "slate", "muted"}) {
        for (const char* part : {"_bg", "_text", "_border"}) {
            EXPECT_TRUE(theme::has_role(std::string("badge_") + family + part)) << family << part;
        }
    }
    for (const char* name : {"light", "dark"}) {
        // Both finished stylesheets are filled in completely, with no unknown roles and no
        // leftover placeholders.
        EXPECT_TRUE(theme::unknown_roles(get_theme_stylesheet(name)).isEmpty());
        EXPECT_FALSE(get_theme_stylesheet(name).contains("${"));
    }
    // A role that is unknown is reported once, however often it appears.
    EXPECT_EQ(theme::unknown_roles("a ${text} b ${no_such_role} ${no_such_role}"),
              QStringList{"no_such_role"});
    EXPECT_EQ(theme::fill("color: ${text};", true), "color: " + theme::color("text", true) + ";");
}

TEST(StatusBadge, FollowsTheApplicationsThemeSwitch) {
    // The application stylesheet is shared by all tests, so it is saved here and restored at the
    // end.
    const QString previous = qApp->styleSheet();
    theme::set_current("light");
    qApp->setStyleSheet(get_theme_stylesheet("light"));
    StatusBadge badge("Overdue", false);
    badge.show();
    const auto has_background = [&](const char* role, bool dark) {
        return badge.styleSheet().contains("background-color: " + theme::color(role, dark) + ";");
    };
    EXPECT_TRUE(has_background("badge_red_bg", false));
    // The badge gets no direct call. is_dark and its background follow the theme and stylesheet
    // switch.
    theme::set_current("dark");
    qApp->setStyleSheet(get_theme_stylesheet("dark"));
    EXPECT_TRUE(badge.is_dark);
    EXPECT_TRUE(has_background("badge_red_bg", true));
    theme::set_current("light");
    qApp->setStyleSheet(previous);
    EXPECT_FALSE(badge.is_dark);
}

TEST(DataTable, ItsOwnColoursFollowTheThemeAndBadgesFitTheirColumn) {
    const QString previous = qApp->styleSheet();
    theme::set_current("light");
    qApp->setStyleSheet(get_theme_stylesheet("light"));
    DataTable table({"SKU", "Status"});
    table.table()->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table.set_data({Record{{"SKU", "SKU-00001"}, {"Status", "Normal"}}});
    table.resize(900, 400);
    table.show();
    // The bulk bar is found by its object name, and its colour is checked in both themes.
    auto* bar = table.findChild<QFrame*>("bulkBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->styleSheet().contains(theme::color("bulk_bg", false)));
    theme::set_current("dark");
    qApp->setStyleSheet(get_theme_stylesheet("dark"));
    EXPECT_TRUE(bar->styleSheet().contains(theme::color("bulk_bg", true)));
    // A column sized to its contents holds the whole badge.
    auto* badge = table.table()->cellWidget(0, 1)->findChild<StatusBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_GE(table.table()->columnWidth(1), badge->sizeHint().width());
    theme::set_current("light");
    qApp->setStyleSheet(previous);
}

TEST(Toast, SeveralStackWithoutCoveringEachOther) {
    QWidget window;
    window.resize(900, 600);
    window.show();
    QList<ToastNotification*> toasts;
    for (const char* text : {"Invoice saved", "Stock of Pen is low", "Theme switched"}) {
        toasts << show_toast(&window, text, "info");
    }
    // True when every toast lies inside the window and no two overlap.
    const auto apart = [&] {
        for (int i = 0; i < toasts.size(); ++i) {
            if (!window.rect().contains(toasts[i]->geometry())) return false;
            for (int j = i + 1; j < toasts.size(); ++j) {
                if (toasts[i]->geometry().intersects(toasts[j]->geometry())) return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(apart());
    // The newest above the older ones; the oldest where a single one sits.
    EXPECT_EQ(toasts[0]->pos(), ToastNotification::placement(window.size(), toasts[0]->size()));
    EXPECT_LT(toasts[2]->y(), toasts[1]->y());
    // One closes: the others close the gap and still do not overlap.
    const int top_before = toasts[2]->y();
    toasts[0]->close();
    toasts.removeFirst();
    // Posted events are processed so the remaining toasts reposition before they are checked.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(apart());
    // Closing one lets the newest move down into the gap, while the oldest remaining toast takes
    // the single-toast position.
    EXPECT_GT(toasts[1]->y(), top_before);
    EXPECT_EQ(toasts[0]->pos(), ToastNotification::placement(window.size(), toasts[0]->size()));
}

TEST(CountOf, PutsTheWordInItsNumber) {
    const struct {
        long long count;
        const char* text;
    } cases[] = {{0, "0 invoices"}, {1, "1 invoice"}, {2, "2 invoices"}, {-1, "-1 invoices"}};
    for (const auto& c : cases) EXPECT_EQ(count_of(c.count, "invoice", "invoices"), c.text);
}

}  // namespace
}  // namespace orv
