/*
 * Builds and runs the main window shown after login: a sidebar of page buttons, a header with the
 * company card, year selector and action buttons, and a stack holding one page for each module the
 * user may view. Pages come from a registry and share one PageContext. They are reached through
 * navigate_to, which checks access again, updates the sidebar buttons and refreshes the page.
 * Theme, search, alerts, backup and profile actions all go through the window. A SessionKeeper
 * looks after the login; losing it, logging out or a restore closes the window. closeEvent then
 * runs its shutdown steps only once.
 */
#include "app/ui/windows/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/config/local_preferences.h"
#include "app/config/settings.h"
#include "app/database/session.h"
#include "app/services/auth_service.h"
#include "app/services/company_service.h"
#include "app/services/notification_service.h"
#include "app/services/task_scheduler.h"
#include "app/ui/action_guard.h"
#include "app/ui/application.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/dialogs/backup_dialog.h"
#include "app/ui/dialogs/login_dialog.h"
#include "app/ui/dialogs/new_financial_year_dialog.h"
#include "app/ui/dialogs/user_profile_dialog.h"
#include "app/ui/pages/dashboard_page.h"
#include "app/ui/pages/placeholder_page.h"
#include "app/ui/theme/palette.h"
#include "app/ui/theme/style_sheet.h"
#include "app/ui/theme/theme_memory.h"
#include "app/ui/ui_helpers.h"
#include "app/ui/widgets/global_search_dialog.h"
#include "app/ui/widgets/notification_panel.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/ui/workers/exit_backup.h"
#include "app/utils/assets.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

// Object name of the placeholder shown when no page could be built. It never enters page_indices_,
// so current_page() returns an empty name while it is showing.
const QString WELCOME = QStringLiteral("__welcome");

// Plain text format, so a company or user name containing '<' is shown as typed and not read as
// rich text.
QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// The order of this list is the sidebar order and the order in which Ctrl+1…Ctrl+9 count. The
// first entry that is viewable and built is the page opened at start.
const std::vector<MainWindow::PageInfo>& MainWindow::PAGES() {
    static const std::vector<PageInfo> pages = {
        {"dashboard", "📊  Dashboard"},
        {"sales", "💰  Sales & Invoicing"},
        {"purchases", "📦  Purchases & Bills"},
        {"inventory", "🏷️  Inventory & Stock"},
        {"accounting", "📑  Accounting & Ledger"},
        {"customers", "👥  Customers"},
        {"suppliers", "🚚  Suppliers"},
        {"banking", "🏦  Banking & Cash"},
        {"payments", "🧾  Receipts & Payments"},
        {"reports", "📈  Financial Reports"},
        {"taxation", "⚖️  GST & Taxation"},
        {"audit", "🛡️  Audit Trail"},
        {"settings", "⚙️  System Settings"},
    };
    return pages;
}

// When the year switches, only these pages get their financial_year_id updated. The dashboard,
// payments, reports and the other pages keep the id they were built with.
bool MainWindow::follows_financial_year(const QString& page_name) {
    static const QStringList pages = {"sales",     "purchases", "inventory", "accounting",
                                      "customers", "suppliers", "banking"};
    return pages.contains(page_name);
}

// Maps a search kind to the record type string given to Page::select_record. Purchase bills are
// called "purchase_invoice" there.
QString MainWindow::record_type_for(SearchKind kind) {
    switch (kind) {
        case SearchKind::PRODUCT:
            return QStringLiteral("product");
        case SearchKind::CUSTOMER:
            return QStringLiteral("customer");
        case SearchKind::SUPPLIER:
            return QStringLiteral("supplier");
        case SearchKind::SALES_INVOICE:
            return QStringLiteral("sales_invoice");
        case SearchKind::PURCHASE_BILL:
            return QStringLiteral("purchase_invoice");
        case SearchKind::ACCOUNT:
            return QStringLiteral("account");
    }
    // Reached only for a value outside the listed enumerators. The caller then passes an empty
    // type on.
    return QString();
}

// Matches the module text by substring, ignoring case, in a fixed order, and the first test that
// hits wins. So a name that fits two tests goes to the page of the earlier one. No match gives an
// empty name, and open_record refuses that with a warning toast.
QString MainWindow::page_for_search_module(const QString& module) {
    const QString m = module.toLower();
    const auto has = [&m](const char* a, const char* b = nullptr) {
        return m.contains(QLatin1String(a)) || (b != nullptr && m.contains(QLatin1String(b)));
    };
    if (has("sale", "invoice")) return QStringLiteral("sales");
    if (has("invent", "prod")) return QStringLiteral("inventory");
    if (has("cust")) return QStringLiteral("customers");
    if (has("supp")) return QStringLiteral("suppliers");
    if (has("purch", "bill")) return QStringLiteral("purchases");
    if (has("account", "ledger")) return QStringLiteral("accounting");
    return QString();
}

MainWindow::MainWindow(Session& session, const User& user, const Company& company,
                       const FinancialYear& financial_year, const QString& session_token,
                       const PageRegistry& registry, QWidget* parent)
    : QMainWindow(parent),
      session_(session),
      user_(user),
      company_(company),
      financial_year_(financial_year),
      access_(std::make_shared<AccessControl>(session, user)) {
    // Read once here, so a later change to the setting does not affect how this window closes.
    backup_on_exit_ = get_settings().AUTO_BACKUP_ON_EXIT;
    keeper_ = new SessionKeeper(session_, user_, session_token, this);
    // When the keeper needs the user to log in again, a modal login dialog runs against the same
    // session. Only an accepted dialog that produced a token hands the keeper a new one; any other
    // outcome gives nullopt.
    keeper_->set_reauthenticate([this](const User& who) -> std::optional<QString> {
        LoginDialog dialog(session_, who, this);
        if (dialog.exec() == QDialog::Accepted && dialog.session_token) return dialog.session_token;
        return std::nullopt;
    });
    connect(keeper_, &SessionKeeper::session_lost, this, [this] {
        // Deferred to the next turn of the event loop, so the close does not run inside the
        // keeper's own signal. logged_out_ makes closeEvent treat this as a logout, so the
        // scheduler keeps running and no exit backup is made.
        QTimer::singleShot(0, this, [this] {
            logged_out_ = true;
            close();
        });
    });

    // The pages are built in the user's theme (applied in full at the end).
    theme::set_current(theme::remembered_for(LocalPreferences(), user_.username));
    setWindowTitle(QStringLiteral("Orvessa — ") + company_.name);
    resize(1340, 840);
    setMinimumSize(1080, 680);
    const QIcon icon = get_app_icon();
    if (!icon.isNull()) setWindowIcon(icon);

    // Sidebar on the left, then a column with the header over the page stack. The column and the
    // stack take all spare width and height (stretch 1).
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    build_sidebar(central, row);
    auto* column_widget = new QWidget(central);
    auto* column = new QVBoxLayout(column_widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build_header(column_widget, column);
    stack_ = new QStackedWidget(column_widget);
    column->addWidget(stack_, 1);
    row->addWidget(column_widget, 1);
    setCentralWidget(central);

    status_label_ = new QLabel(
        QStringLiteral(
            "● Offline Database Active (SQLite WAL Mode) | Double-Entry Engine Synchronized"),
        this);
    statusBar()->addPermanentWidget(status_label_, 1);

    // Runs after the sidebar and header exist, because it hides or disables nav_buttons_ and may
    // call navigate_to, which uses both.
    build_pages(registry);

    search_shortcut_ = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), this);
    connect(search_shortcut_, &QShortcut::activated, this, &MainWindow::open_search);
    // Search and alerts offer only what the user's pages show.
    const bool can_search = !searchable_kinds().empty();
    // searchable_kinds reads page_indices_, so these checks only make sense after build_pages.
    search_shortcut_->setEnabled(can_search);
    search_button_->setEnabled(can_search);
    if (!can_search)
        search_button_->setToolTip(QStringLiteral("Nothing to search in your workspace"));
    // Without an inventory or sales page the user may view, there is no alert category, and the
    // bell stays disabled.
    bell_button_->setEnabled(!alert_categories().isEmpty());
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this, &MainWindow::refresh_current_page);
    // Comes after build_pages, because the tooltip numbering skips the buttons that build_pages
    // hid.
    build_shortcuts();

    // The user's own theme, remembered on this computer; the next login shows it.
    LocalPreferences preferences;
    // Applied only here, once every widget that apply_theme styles has been created, so none of
    // its pointers is null.
    apply_theme(theme::remembered_for(preferences, user_.username));
    theme::note_used(preferences, current_theme_);
}

MainWindow::~MainWindow() = default;

// No styling happens here; apply_theme sets every style sheet later, once the header exists too.
void MainWindow::build_sidebar(QWidget* parent, QLayout* into) {
    sidebar_ = new QFrame(parent);
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    auto* layout = new QVBoxLayout(sidebar_);
    layout->setContentsMargins(12, 16, 12, 16);
    layout->setSpacing(4);

    auto* brand = new QHBoxLayout();
    brand->setSpacing(10);
    const QPixmap logo = load_first_asset({"favicon.png", "orvessa_logo.png"});
    // Without either asset the brand row shows only its text.
    if (!logo.isNull()) {
        auto* logo_label = new QLabel(sidebar_);
        logo_label->setPixmap(logo.scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        brand->addWidget(logo_label);
    }
    auto* brand_text = new QVBoxLayout();
    brand_text->setSpacing(0);
    auto* name = plain_label(QStringLiteral("Orvessa"), sidebar_);
    brand_name_ = name;
    brand_text->addWidget(name);
    auto* tagline = plain_label(QStringLiteral("Accounting & Inventory"), sidebar_);
    brand_tagline_ = tagline;
    brand_text->addWidget(tagline);
    brand->addLayout(brand_text);
    brand->addStretch();
    layout->addLayout(brand);
    layout->addSpacing(14);

    for (const auto& page : PAGES()) {
        const QString page_name = QString::fromLatin1(page.name);
        // "&" would turn into a keyboard mnemonic in a button text.
        auto* button = new QPushButton(QString::fromUtf8(page.label).replace("&", "&&"), sidebar_);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        // navigate_to later sets this to "true" for the current page and repolishes the button, so
        // the style picks the change up.
        button->setProperty("active", QStringLiteral("false"));
        connect(button, &QPushButton::clicked, this, [this, page_name] { navigate_to(page_name); });
        layout->addWidget(button);
        // Keyed by page name. build_pages, build_shortcuts and sidebar_pages expect a button for
        // every entry of PAGES().
        nav_buttons_[page_name] = button;
    }
    layout->addStretch();

    profile_card_ = new QFrame(sidebar_);
    profile_card_->setObjectName(QStringLiteral("userProfileFrame"));
    profile_card_->setCursor(Qt::PointingHandCursor);
    // Clicks on the card are caught in eventFilter, which opens the profile dialog.
    profile_card_->installEventFilter(this);
    auto* card = new QHBoxLayout(profile_card_);
    card->setContentsMargins(6, 6, 6, 6);
    card->setSpacing(8);
    avatar_ = new QLabel(profile_card_);
    card->addWidget(avatar_);
    auto* who = new QVBoxLayout();
    who->setSpacing(0);
    sidebar_name_ = plain_label(QString(), profile_card_);
    who->addWidget(sidebar_name_);
    sidebar_role_ = plain_label(QString(), profile_card_);
    who->addWidget(sidebar_role_);
    card->addLayout(who, 1);
    auto* gear = new QPushButton(QStringLiteral("⚙️"), profile_card_);
    gear->setObjectName(QStringLiteral("profileGear"));
    gear->setFixedSize(26, 26);
    gear->setToolTip(QStringLiteral("Edit Profile & Security"));
    gear->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; "
                       "font-size: 13px; padding: 0px; margin: 0px; }"));
    connect(gear, &QPushButton::clicked, this, &MainWindow::open_profile);
    card->addWidget(gear);
    layout->addWidget(profile_card_);
    into->addWidget(sidebar_);
}

// Builds the header: the company card, the year selector, then the search, backup, bell, theme,
// profile and logout buttons, in that order from left to right after a stretch.
void MainWindow::build_header(QWidget* parent, QLayout* into) {
    header_ = new QFrame(parent);
    header_->setObjectName(QStringLiteral("topHeader"));
    auto* layout = new QHBoxLayout(header_);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);

    company_card_ = new QFrame(header_);
    company_card_->setObjectName(QStringLiteral("compCard"));
    company_card_->setCursor(Qt::PointingHandCursor);
    company_card_->setToolTip(QStringLiteral("Click to view/edit Company Profile & Logo"));
    company_card_->installEventFilter(this);
    auto* card = new QHBoxLayout(company_card_);
    card->setContentsMargins(10, 4, 12, 4);
    card->setSpacing(8);
    auto* logo = new QLabel(company_card_);
    logo->setFixedSize(26, 26);
    logo->setAlignment(Qt::AlignCenter);
    // Falls back to a building emoji when the logo file is missing or cannot be loaded.
    const QPixmap company_logo = load_image_file(company_.logo_path);
    if (!company_logo.isNull()) {
        logo->setPixmap(company_logo.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        logo->setText(QStringLiteral("🏢"));
        logo->setStyleSheet(
            QStringLiteral("QLabel { font-size: 15px; background: transparent; border: none; }"));
    }
    card->addWidget(logo);
    company_name_ = plain_label(company_.name, company_card_);
    card->addWidget(company_name_);
    layout->addWidget(company_card_);

    auto* fy_box = new QHBoxLayout();
    fy_box->setSpacing(6);
    fy_label_ = plain_label(QStringLiteral("📅 FY:"), header_);
    fy_box->addWidget(fy_label_);
    fy_combo_ = new QComboBox(header_);
    fy_combo_->setMinimumWidth(100);
    fy_box->addWidget(fy_combo_);
    new_fy_button_ = new QPushButton(QStringLiteral("+ New FY"), header_);
    new_fy_button_->setToolTip(QStringLiteral("Create a new Financial Year"));
    new_fy_button_->setCursor(Qt::PointingHandCursor);
    // Users without settings.manage see the button disabled. open_new_financial_year checks the
    // right again anyway, since rights can change.
    new_fy_button_->setEnabled(access_->can(QStringLiteral("settings.manage")));
    connect(new_fy_button_, &QPushButton::clicked, this, &MainWindow::open_new_financial_year);
    fy_box->addWidget(new_fy_button_);
    layout->addLayout(fy_box);
    // Filled before the signal is connected, so selecting the current year here does not set off a
    // switch.
    fill_fy_combo();
    connect(fy_combo_, &QComboBox::currentIndexChanged, this, &MainWindow::on_fy_changed);

    layout->addStretch();

    search_button_ = new QPushButton(QStringLiteral("🔍  Search (Ctrl+K)"), header_);
    search_button_->setCursor(Qt::PointingHandCursor);
    search_button_->setToolTip(
        QStringLiteral("Search products, customers, suppliers, invoices, "
                       "bills and ledgers"));
    connect(search_button_, &QPushButton::clicked, this, &MainWindow::open_search);
    layout->addWidget(search_button_);
    // Users without backup.manage never get this button at all.
    if (access_->can(QStringLiteral("backup.manage"))) {
        backup_button_ = new QPushButton(QStringLiteral("💾"), header_);
        backup_button_->setCursor(Qt::PointingHandCursor);
        backup_button_->setToolTip(QStringLiteral("Backup & Restore Database"));
        connect(backup_button_, &QPushButton::clicked, this, &MainWindow::open_backup_dialog);
        layout->addWidget(backup_button_);
    }
    bell_button_ = new QPushButton(QStringLiteral("🔔"), header_);
    bell_button_->setCursor(Qt::PointingHandCursor);
    bell_button_->setToolTip(QStringLiteral("System Notifications & Alerts"));
    connect(bell_button_, &QPushButton::clicked, this, &MainWindow::show_notifications);
    layout->addWidget(bell_button_);
    theme_button_ = new QPushButton(header_);
    theme_button_->setToolTip(QStringLiteral("Toggle Dark/Light Mode"));
    theme_button_->setCursor(Qt::PointingHandCursor);
    connect(theme_button_, &QPushButton::clicked, this, &MainWindow::toggle_theme);
    layout->addWidget(theme_button_);
    profile_button_ = new QPushButton(header_);
    profile_button_->setToolTip(QStringLiteral("My Profile & Security Settings"));
    profile_button_->setCursor(Qt::PointingHandCursor);
    connect(profile_button_, &QPushButton::clicked, this, &MainWindow::open_profile);
    layout->addWidget(profile_button_);
    logout_button_ = new QPushButton(QStringLiteral("Logout"), header_);
    logout_button_->setCursor(Qt::PointingHandCursor);
    connect(logout_button_, &QPushButton::clicked, this, &MainWindow::logout);
    layout->addWidget(logout_button_);
    into->addWidget(header_);
    // Needs profile_button_ and the sidebar labels, so build_sidebar must have run first.
    repaint_profile();
}

void MainWindow::build_shortcuts() {
    // Ctrl+N anywhere in the window, whichever widget has the focus.
    new_shortcut_ = new QShortcut(QKeySequence::New, this);
    new_shortcut_->setContext(Qt::WindowShortcut);
    connect(new_shortcut_, &QShortcut::activated, this, &MainWindow::new_record);
    // Ctrl+1 … Ctrl+9: the sidebar's pages as the user sees them, top to bottom.
    for (int n = 1; n <= 9; ++n) {
        // Qt::Key_0 + n gives Key_1 … Key_9, because the digit key codes are consecutive.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, n] { open_sidebar_entry(n); });
    }
    // Only visible buttons are counted, the same as in open_sidebar_entry. A visible but disabled
    // button (no page built) still takes a number.
    int n = 0;
    for (const auto& info : PAGES()) {
        QPushButton* button = nav_buttons_[QString::fromLatin1(info.name)];
        if (button->isHidden()) continue;
        // With more than nine visible pages, the ones after the ninth get no shortcut in their
        // tooltip.
        if (++n > 9) break;
        name_shortcut_in_tip(button, QStringLiteral("Ctrl+%1").arg(n));
    }
}

// Names of the visible sidebar buttons in PAGES() order. Disabled ones are included, and
// navigate_to ignores them since they have no index.
std::vector<QString> MainWindow::sidebar_pages() const {
    std::vector<QString> names;
    for (const auto& info : PAGES()) {
        const QString name = QString::fromLatin1(info.name);
        if (!nav_buttons_.at(name)->isHidden()) names.push_back(name);
    }
    return names;
}

void MainWindow::open_sidebar_entry(int position) {
    const auto names = sidebar_pages();
    // Positions outside the list do nothing, for example Ctrl+9 when only five pages are visible.
    if (position < 1 || position > int(names.size())) return;
    navigate_to(names[size_t(position - 1)]);
}

// Returns true when something handled Ctrl+N. The page's own new_record() is tried first. Failing
// that, the page's Ctrl+N shortcuts (disabled in build_pages) are fired by emitting activated
// directly. Nothing happens while a modal dialog is open, or when the current page has no entry in
// pages_.
bool MainWindow::new_record() {
    const QString name = current_page();
    Page* p = page(name);
    if (p == nullptr || QApplication::activeModalWidget() != nullptr) return false;
    if (p->new_record()) return true;
    // A page with its own Ctrl+N (switched off so that the two never clash) still gets it.
    const auto own = page_new_shortcuts_.find(name);
    if (own == page_new_shortcuts_.end()) return false;
    for (const auto& shortcut : own->second) {
        if (shortcut) emit shortcut->activated();
    }
    return !own->second.empty();
}

// Goes through PAGES() in order. An entry the user may not view has its button hidden. One the
// registry cannot build has its button disabled. Any other is added to the stack and recorded in
// pages_ and page_indices_. The first page built is opened; if none was built, a welcome
// placeholder fills the stack.
void MainWindow::build_pages(const PageRegistry& registry) {
    PageContext context;
    context.session = &session_;
    context.company_id = company_.id;
    context.financial_year_id = financial_year_.id;
    context.access = access_;
    // Pages reach these through the context. choose_theme also remembers the choice for this user.
    context.apply_theme = [this](const QString& theme) { choose_theme(theme); };
    context.open_backups = [this] { open_backup_dialog(); };

    QString first;
    for (const auto& info : PAGES()) {
        const QString name = QString::fromLatin1(info.name);
        QPushButton* button = nav_buttons_[name];
        if (!access_->can_view_page(name)) {
            button->setVisible(false);
            continue;
        }
        Page* page = registry.has(name) ? registry.create(name, context, stack_) : nullptr;
        if (page == nullptr) {
            button->setEnabled(false);
            button->setToolTip(QStringLiteral("This module is not available in this build yet"));
            continue;
        }
        // Lets a page ask the window to switch pages. The access check in navigate_to still
        // applies.
        connect(page, &Page::navigate_to_page, this, &MainWindow::navigate_to);
        // Two Ctrl+N in reach of the focus would cancel each other out: the
        // window's own one takes over from a page's.
        for (auto* shortcut : page->findChildren<QShortcut*>()) {
            if (shortcut->key() == QKeySequence(QKeySequence::New)) {
                shortcut->setEnabled(false);
                page_new_shortcuts_[name].push_back(shortcut);
            }
        }
        if (auto* dashboard = qobject_cast<DashboardPage*>(page)) {
            connect(dashboard, &DashboardPage::record_requested, this,
                    [this](const QString& p, const QString& type, std::int64_t id) {
                        open_record(p, type, id);
                    });
        }
        pages_[name] = page;
        // The index that addWidget returns is what current_page and navigate_to compare against.
        page_indices_[name] = stack_->addWidget(page);
        if (first.isEmpty()) first = name;
    }
    if (!first.isEmpty()) {
        navigate_to(first);
        return;
    }
    // Nothing to show this user (yet): a welcome card instead of an empty stack.
    auto* welcome = new PlaceholderPage(
        context,
        QStringLiteral("Welcome, %1")
            .arg(user_.full_name.isEmpty() ? user_.username : user_.full_name),
        QStringLiteral("%1 is open for the financial year %2. No module of the workspace is "
                       "available to your account in this build.")
            .arg(company_.name, financial_year_.name),
        stack_);
    welcome->setObjectName(WELCOME);
    // The placeholder is kept out of pages_ and page_indices_, so navigation, search and refresh
    // never reach it.
    stack_->setCurrentIndex(stack_->addWidget(welcome));
}

QPushButton* MainWindow::nav_button(const QString& page_name) const {
    const auto it = nav_buttons_.find(page_name);
    return it == nav_buttons_.end() ? nullptr : it->second;
}

Page* MainWindow::page(const QString& page_name) const {
    const auto it = pages_.find(page_name);
    return it == pages_.end() ? nullptr : it->second;
}

// Looks a page up by its stack index. The welcome card gives an empty name, which page() maps to
// nullptr.
QString MainWindow::current_page() const {
    for (const auto& [name, index] : page_indices_) {
        if (index == stack_->currentIndex()) return name;
    }
    return QString();
}

void MainWindow::navigate_to(const QString& page_name) {
    const auto it = page_indices_.find(page_name);
    if (it == page_indices_.end()) return;
    // Rights can change while the window is open: ask again before showing.
    if (!access_->can_view_page(page_name)) return;
    stack_->setCurrentIndex(it->second);
    // Every button is updated, not only the old and the new one. unpolish/polish makes the style
    // read the changed "active" property again.
    for (const auto& [name, button] : nav_buttons_) {
        const bool active = name == page_name;
        button->setChecked(active);
        button->setProperty("active", active ? QStringLiteral("true") : QStringLiteral("false"));
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    // Every visit reloads the page's data.
    refresh_page(page_name);
}

void MainWindow::refresh_page(const QString& page_name) {
    Page* p = page(page_name);
    if (p == nullptr) return;
    try {
        p->refresh_data();
    } catch (...) {
        // A failed refresh goes to the global handler; the window stays open.
        try {
            // The rollback comes first, so a half-done transaction from the failed refresh does
            // not carry over. An error from the rollback itself is dropped, and the original error
            // is the one reported.
            session_.rollback();
        } catch (...) {
        }
        exception_hook(std::current_exception());
    }
}

void MainWindow::refresh_current_page() {
    refresh_page(current_page());
    // The toast appears even when no page is current and nothing was refreshed.
    show_toast(this, QStringLiteral("Page refreshed"), QStringLiteral("info"));
}

void MainWindow::fill_fy_combo() {
    // Signals are blocked while rebuilding, so clear() and addItem do not call on_fy_changed and
    // switch years by accident.
    const QSignalBlocker block(fy_combo_);
    fy_combo_->clear();
    std::vector<FinancialYear> years;
    guard_action(this, &session_, QStringLiteral("Error"),
                 QStringLiteral("Failed to load financial years: %1"),
                 [&] { years = CompanyService(session_).list_financial_years(company_.id); });
    // If the current year is not among those loaded, the first item is selected. If loading
    // failed, the combo stays empty.
    int selected = 0;
    for (const auto& fy : years) {
        if (fy.id == financial_year_.id) selected = fy_combo_->count();
        // The year id travels in the item data, where on_fy_changed reads it.
        fy_combo_->addItem(fy.name, QVariant::fromValue<qlonglong>(fy.id));
    }
    if (fy_combo_->count() > 0) fy_combo_->setCurrentIndex(selected);
}

void MainWindow::on_fy_changed(int index) {
    const QVariant data = fy_combo_->itemData(index);
    if (!data.isValid()) return;
    // Asks the company service to make this year current. The window's own state changes only
    // after that succeeds.
    const std::int64_t fy_id = data.toLongLong();
    std::optional<FinancialYear> switched;
    const bool ok = guard_action(this, &session_, QStringLiteral("Error"),
                                 QStringLiteral("Failed to switch the financial year: %1"), [&] {
                                     switched = CompanyService(session_).set_current_financial_year(
                                         company_.id, fy_id);
                                 });
    if (!ok || !switched) {
        fill_fy_combo();  // show the year that is still in force
        return;
    }
    financial_year_ = *switched;
    for (const auto& [name, p] : pages_) {
        // Only pages listed by follows_financial_year get the new id; the others stay on the year
        // they had.
        if (follows_financial_year(name)) p->financial_year_id = financial_year_.id;
    }
    refresh_current_page();
    show_toast(this,
               QStringLiteral("Active Financial Year switched to: %1").arg(financial_year_.name),
               QStringLiteral("success"));
}

void MainWindow::open_new_financial_year() {
    if (!access_->require(this, QStringLiteral("settings.manage"))) return;
    NewFinancialYearDialog dialog(session_, company_.id, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.created_fy) return;
    // Set before refilling, so the combo selects the new year. on_fy_changed then makes it current
    // in the database and passes it to the pages.
    financial_year_ = *dialog.created_fy;
    fill_fy_combo();
    on_fy_changed(fy_combo_->currentIndex());
    show_toast(
        this,
        QStringLiteral("Financial Year '%1' created & activated!").arg(dialog.created_fy->name),
        QStringLiteral("success"));
}

// On profile_updated the user is reloaded from the database and handed to access control, so later
// rights checks use the fresh roles. The sidebar card and header button are repainted even when
// the reload fails.
void MainWindow::open_profile() {
    UserProfileDialog dialog(session_, user_, current_theme_ == QLatin1String("dark"), this);
    connect(&dialog, &UserProfileDialog::profile_updated, this, [this] {
        guard_action(this, &session_, QStringLiteral("Error"), QStringLiteral("%1"), [this] {
            if (const auto fresh = AuthService(session_).get_user(user_.id)) {
                user_ = *fresh;
                access_->set_user(user_);
            }
        });
        repaint_profile();
        show_toast(this, QStringLiteral("Profile details refreshed!"), QStringLiteral("info"));
    });
    dialog.exec();
}

// The constructor uses this to enable search, and open_search passes it to the dialog, so the
// dialog offers no kind whose page the user cannot open.
std::vector<SearchKind> MainWindow::searchable_kinds() const {
    static const std::pair<SearchKind, const char*> pages[] = {
        {SearchKind::PRODUCT, "inventory"},       {SearchKind::CUSTOMER, "customers"},
        {SearchKind::SUPPLIER, "suppliers"},      {SearchKind::SALES_INVOICE, "sales"},
        {SearchKind::PURCHASE_BILL, "purchases"}, {SearchKind::ACCOUNT, "accounting"},
    };
    std::vector<SearchKind> kinds;
    for (const auto& [kind, page_name] : pages) {
        const QString name = QString::fromLatin1(page_name);
        // A result must lead somewhere: its page is built and open to the user.
        if (page_indices_.count(name) && access_->can_view_page(name)) kinds.push_back(kind);
    }
    return kinds;
}

// Same rule for notification categories: stock alerts need the inventory page, and overdue
// invoices need the sales page.
QStringList MainWindow::alert_categories() const {
    QStringList categories;
    if (page_indices_.count("inventory") && access_->can_view_page("inventory")) {
        categories << QStringLiteral("LowStock") << QStringLiteral("OversoldStock");
    }
    if (page_indices_.count("sales") && access_->can_view_page("sales")) {
        categories << QStringLiteral("OverdueInvoice");
    }
    return categories;
}

void MainWindow::open_search() {
    const auto kinds = searchable_kinds();
    if (kinds.empty()) return;
    GlobalSearchDialog dialog(session_, company_.id, current_theme_ == QLatin1String("dark"), this,
                              kinds);
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen()) return;
    const SearchResult& chosen = *dialog.chosen();
    // The page comes from the result's module text and the record type from its kind. An unknown
    // module gives an empty page name, which open_record turns into a warning toast.
    open_record(page_for_search_module(chosen.module), record_type_for(chosen.kind()), chosen.id);
}

// Returns true only when the page is available and its select_record finds the record. An
// exception goes to guard_action, and the record then counts as not found.
bool MainWindow::open_record(const QString& page_name, const QString& record_type,
                             std::int64_t record_id) {
    if (!page_indices_.count(page_name) || !access_->can_view_page(page_name)) {
        show_toast(this, QStringLiteral("That record's page is not available to you"),
                   QStringLiteral("warning"));
        return false;
    }
    // Navigation comes before selection, so the user lands on the page even when the record is
    // gone.
    navigate_to(page_name);
    Page* target = page(page_name);
    bool found = false;
    guard_action(this, &session_, QStringLiteral("Error"), QStringLiteral("%1"), [&] {
        found = target != nullptr && target->select_record(record_type, record_id);
    });
    if (!found) {
        show_toast(this, QStringLiteral("The record is no longer in this list"),
                   QStringLiteral("warning"));
    }
    return found;
}

void MainWindow::show_notifications() {
    const QStringList categories = alert_categories();
    if (categories.isEmpty()) return;
    std::vector<Notification> alerts;
    const bool ok =
        guard_action(this, &session_, QStringLiteral("Error"),
                     QStringLiteral("Failed to load notifications: %1"), [&] {
                         // Generating alerts, reading the unread ones and marking them read all
                         // happen in one write unit. commit is reached only if every step
                         // succeeded; otherwise ok is false and no panel opens.
                         WriteUnit unit(session_);
                         NotificationService notifications(session_);
                         notifications.generate_system_alerts(company_.id);
                         alerts = notifications.get_unread_notifications(company_.id, categories);
                         // Shown now, so read: the next scan brings back what still holds.
                         notifications.mark_all_as_read(company_.id, categories);
                         unit.commit();
                     });
    if (!ok) return;
    // Only one panel at a time: an older panel that is still open is closed first.
    if (notification_panel_) notification_panel_->close();
    auto* panel = new NotificationPanel(alerts, current_theme_ == QLatin1String("dark"), this);
    connect(panel, &NotificationPanel::alert_chosen, this, [this](const Notification& alert) {
        if (alert.category == QLatin1String("OversoldStock")) {
            // A count of products, not one record: their page is where to look.
            navigate_to(QStringLiteral("inventory"));
            return;
        }
        const bool stock = alert.category == QLatin1String("LowStock");
        // The other alerts open the record they point to: a product for LowStock, otherwise a
        // sales invoice. A missing module gives an empty page, and open_record reports that as
        // unavailable. A missing reference id becomes 0.
        open_record(page_for_search_module(alert.reference_module.value_or(QString())),
                    stock ? QStringLiteral("product") : QStringLiteral("sales_invoice"),
                    alert.reference_id.value_or(QString()).toLongLong());
    });
    // Right edge lined up with the bell and 4 px below it, mapped to global coordinates for
    // move().
    const QPoint below =
        bell_button_->mapToGlobal(QPoint(bell_button_->width(), bell_button_->height() + 4));
    panel->move(below.x() - panel->width(), below.y());
    panel->show();
    notification_panel_ = panel;
}

void MainWindow::repaint_profile() {
    // The full name, or the username when it is empty. It is elided to 118 px using the 11 px bold
    // font that apply_theme gives this label, and the whole name goes in the tooltip.
    const QString name = user_.full_name.isEmpty() ? user_.username : user_.full_name;
    QFont name_font = sidebar_name_->font();
    name_font.setPixelSize(11);
    name_font.setBold(true);
    sidebar_name_->setText(QFontMetrics(name_font).elidedText(name, Qt::ElideRight, 118));
    sidebar_name_->setToolTip(name);
    QStringList roles;
    guard_action(this, &session_, QStringLiteral("Error"), QStringLiteral("%1"),
                 [&] { roles = AuthService(session_).role_names(user_.id); });
    // The first role name, else "Super Admin" or "User" depending on the superuser flag. A failed
    // role lookup also falls back to these.
    sidebar_role_->setText(!roles.isEmpty()     ? roles.front()
                           : user_.is_superuser ? QStringLiteral("Super Admin")
                                                : QStringLiteral("User"));
    profile_button_->setText(QStringLiteral("👤 ") + user_.username);
    paint_avatar(avatar_, user_, user_.avatar_path, 34, 11);
}

void MainWindow::toggle_theme() {
    // Any theme other than "dark" switches to dark.
    const QString next =
        current_theme_ == QLatin1String("dark") ? QStringLiteral("light") : QStringLiteral("dark");
    choose_theme(next);
    QString name = next;
    // Capitalised for the toast: "light" becomes "Light".
    name[0] = name[0].toUpper();
    show_toast(this, QStringLiteral("Switched to %1 Theme").arg(name), QStringLiteral("info"));
}

// Unlike apply_theme, this also stores the choice for this user on this computer.
void MainWindow::choose_theme(const QString& theme_name) {
    apply_theme(theme_name);
    LocalPreferences preferences;
    theme::remember(preferences, user_.username, current_theme_);
}

// Sets the application-wide style sheet, then per-widget sheets whose ${…} placeholders
// theme::fill fills from the dark or light palette, then passes the normalised name on to every
// page.
void MainWindow::apply_theme(const QString& theme_name) {
    const bool dark = theme::is_dark(theme_name);
    // current_theme_ holds the normalised name, which the later comparisons with "dark" rely on.
    current_theme_ = theme::normalised(theme_name);
    theme::set_current(current_theme_);
    qApp->setStyleSheet(get_theme_stylesheet(current_theme_));

    const auto style = [dark](QWidget* widget, const char* sheet) {
        widget->setStyleSheet(theme::fill(QString::fromLatin1(sheet), dark));
    };
    style(brand_name_,
          "QLabel { color: ${brand}; font-size: 16px; font-weight: 800; letter-spacing: 0.5px; }");
    style(brand_tagline_, "QLabel { color: ${text_muted}; font-size: 10px; font-weight: 600; }");
    style(sidebar_,
          "QFrame#sidebar { background-color: ${chrome_bg}; border: none; "
          "border-right: 1px solid ${chrome_border}; min-width: 220px; max-width: 240px; }");
    style(profile_card_,
          "QFrame#userProfileFrame { background-color: ${surface_alt}; border: 1px solid "
          "${border_strong}; border-radius: 8px; padding: 4px; }"
          "QFrame#userProfileFrame:hover { background-color: ${border}; }");
    style(sidebar_name_,
          "QLabel { color: ${text}; font-size: 11px; font-weight: 700; "
          "background: transparent; border: none; }");
    style(
        sidebar_role_,
        "QLabel { color: ${text_muted}; font-size: 10px; background: transparent; border: none; }");
    style(header_,
          "QFrame#topHeader { background-color: ${chrome_bg}; border: none; "
          "border-bottom: 1px solid ${chrome_border}; min-height: 52px; max-height: 56px; }");
    style(company_card_,
          "QFrame#compCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
          "stop:0 ${company_card_from}, stop:1 ${company_card_to}); "
          "border: 1.5px solid ${company_card_border}; border-radius: 8px; }"
          "QFrame#compCard:hover { border-color: ${company_card_hover}; }");
    style(company_name_,
          "QLabel { color: ${company_name}; font-size: 13px; font-weight: 800; "
          "letter-spacing: -0.2px; background: transparent; border: none; }");
    style(fy_label_, "QLabel { color: ${fy_text}; font-weight: 700; font-size: 12px; }");
    style(fy_combo_,
          "QComboBox { color: ${fy_text}; font-weight: 700; padding: 5px 12px; "
          "border-radius: 6px; min-width: 100px; background-color: ${surface_sunken}; "
          "border: 1px solid ${border_strong}; }"
          "QComboBox::drop-down { border: none; }");
    style(new_fy_button_,
          "QPushButton { background-color: ${badge_green_bg}; color: ${badge_green_text}; "
          "font-weight: 700; padding: 5px 10px; border-radius: 6px; "
          "border: 1px solid ${badge_green_border}; font-size: 11px; }"
          "QPushButton:hover { background-color: ${toast_success_deep}; color: ${on_accent}; }"
          "QPushButton:disabled { background-color: ${button_disabled_bg}; "
          "color: ${button_disabled_text}; border-color: ${button_disabled_border}; }");
    style(search_button_,
          "QPushButton { padding: 6px 16px; border-radius: 6px; background-color: "
          "${surface_alt}; border: 1px solid ${border_strong}; color: ${header_section_text}; }"
          "QPushButton:disabled { color: ${text_faint}; }");
    style(profile_button_,
          "QPushButton { color: ${brand}; font-weight: 700; padding: 6px 14px; "
          "border-radius: 6px; background-color: ${surface_sunken}; "
          "border: 1px solid ${border_strong}; }");
    style(logout_button_,
          "QPushButton { background-color: ${action_danger}; color: ${on_accent}; "
          "padding: 5px 12px; border-radius: 6px; font-weight: 600; "
          "border: 1px solid ${action_danger}; }"
          "QPushButton:hover { background-color: ${danger_border}; }");
    style(status_label_,
          "QLabel { font-size: 11px; color: ${status_text}; background: transparent; }");
    statusBar()->setStyleSheet(
        theme::fill(QStringLiteral("QStatusBar { background-color: ${status_bar_bg}; }"), dark));

    // The button shows the theme it switches to: a sun while the window is dark.
    theme_button_->setText(dark ? QStringLiteral("☀️") : QStringLiteral("🌙"));
    for (const auto& [name, p] : pages_) p->apply_theme(current_theme_);
}

// Marked as a logout, so closeEvent leaves the scheduler running and skips the exit backup.
void MainWindow::logout() {
    logged_out_ = true;
    close();
}

void MainWindow::open_backup_dialog() {
    if (!access_->require(this, QStringLiteral("backup.manage"))) return;
    BackupDialog dialog(this, BackupDialog::company_code_for(company_.id), company_.id,
                        current_theme_ == QStringLiteral("dark"));
    // While a restore runs nothing here may open the books again: the login
    // keeper's activity write is the one thing that would.
    connect(&dialog, &BackupDialog::restore_starting, this, [this] {
        keeper_->set_paused(true);
        session_.close();
    });
    connect(&dialog, &BackupDialog::restore_ended, this, [this](bool replaced) {
        session_.close();
        // If the books were replaced, the keeper stays paused, because reopen_books is about to
        // close the window.
        if (!replaced) keeper_->set_paused(false);
    });
    dialog.exec();
    if (dialog.books_replaced()) reopen_books();
}

void MainWindow::reopen_books() {
    // The pages, the user and the login belong to the books that were replaced:
    // back to the login, which reads the restored ones.
    ORV_LOG_INFO("The books were restored from a backup; returning to the login.");
    // books_replaced_ tells closeEvent not to end the login row. logged_out_ keeps the close from
    // being treated as a full exit.
    books_replaced_ = true;
    logged_out_ = true;
    session_.close();
    close();
}

// Three states. A second close while the first is still under way is ignored. After DONE the event
// goes straight to the base class. Otherwise the shutdown steps run once.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (closing_ == Closing::UNDER_WAY) {
        event->ignore();  // asked again while the first close waits
        return;
    }
    if (closing_ == Closing::DONE) {
        QMainWindow::closeEvent(event);
        return;
    }
    closing_ = Closing::UNDER_WAY;
    // A logout keeps the program (and its scheduler) running; only an exit ends them.
    const bool exiting = !logged_out_;
    if (exiting) task_scheduler().shutdown();
    wait_for_running_operations(this);
    // The login row lives in the replaced books; the restored ones never had it.
    if (!books_replaced_) keeper_->end_session();
    // The exit backup is made only on a real exit with the setting on, and after the login has
    // been ended.
    if (exiting && backup_on_exit_) {
        make_exit_backup(this, BackupDialog::company_code_for(company_.id), company_.id,
                         user_.username, exit_backup_vault_);
    }
    closing_ = Closing::DONE;
    QMainWindow::closeEvent(event);
}

// A left-button release on the profile card opens the profile dialog. On the company card it opens
// the settings page, which does nothing if that page is not built or viewable. The event is
// consumed in both cases.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == profile_card_) {
            open_profile();
            return true;
        }
        if (watched == company_card_) {
            navigate_to(QStringLiteral("settings"));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace orv
