#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>

#include "app/database/models/company.h"
#include "app/database/models/notification.h"
#include "app/database/models/search_index.h"
#include "app/database/models/user.h"
#include "app/ui/access_control.h"
#include "app/ui/pages/page_registry.h"
#include "app/ui/windows/session_keeper.h"

namespace orv {

class SecurityVault;
class Session;

// The one main window: sidebar, header, the page stack and the status bar.
// It holds the user, the company, the current financial year and the theme,
// and the login session (ended when the window closes).
class MainWindow : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(QString current_theme READ current_theme)
public:
    struct PageInfo {
        const char* name;
        const char* label;
    };
    // The twelve entries, in stack order.
    static const std::vector<PageInfo>& PAGES();
    // Pages that work in a financial year and follow the year switch.
    static bool follows_financial_year(const QString& page_name);
    // Where a global-search result of `module` leads ("" for nowhere).
    static QString page_for_search_module(const QString& module);
    // The record type a page's select_record takes for a kind of search result.
    static QString record_type_for(SearchKind kind);

    MainWindow(Session& session, const User& user, const Company& company,
               const FinancialYear& financial_year, const QString& session_token,
               const PageRegistry& registry = PageRegistry::standard(), QWidget* parent = nullptr);
    ~MainWindow() override;

    void navigate_to(const QString& page_name);
    // Restyles the window and its pages; choose_theme() also remembers the
    // choice for this user on this computer.
    void apply_theme(const QString& theme_name);
    void choose_theme(const QString& theme_name);
    // Calls the visible page's refresh and confirms with a toast.
    void refresh_current_page();

    // True after Logout: the caller returns to the login dialog.
    bool logged_out() const { return logged_out_; }
    void logout();
    // Whether closing the program (not a logout) makes a local backup of the
    // books; AUTO_BACKUP_ON_EXIT by default. `vault` null: the process's vault.
    void set_backup_on_exit(bool enabled, SecurityVault* vault = nullptr) {
        backup_on_exit_ = enabled;
        exit_backup_vault_ = vault;
    }
    // True after a restore replaced the books: the caller reopens them
    // (reopen_books_after_restore) before the login.
    bool books_replaced() const { return books_replaced_; }

    // The backup dialog for this company (backup.manage); after a restore
    // the window closes and the books are reopened at the login.
    void open_backup_dialog();

    const QString& current_theme() const { return current_theme_; }
    const User& user() const { return user_; }
    const Company& company() const { return company_; }
    const FinancialYear& financial_year() const { return financial_year_; }
    std::int64_t financial_year_id() const { return financial_year_.id; }
    QString current_page() const;
    Page* page(const QString& page_name) const;
    SessionKeeper* session_keeper() const { return keeper_; }
    const AccessControl& access() const { return *access_; }

    // The widgets, for the screenshots and the tests that drive them.
    QPushButton* nav_button(const QString& page_name) const;
    QComboBox* fy_combo() const { return fy_combo_; }
    QPushButton* new_fy_button() const { return new_fy_button_; }
    QPushButton* search_button() const { return search_button_; }
    QPushButton* bell_button() const { return bell_button_; }
    QPushButton* backup_button() const { return backup_button_; }  // null without backup.manage
    QPushButton* theme_button() const { return theme_button_; }
    QPushButton* profile_button() const { return profile_button_; }
    QPushButton* logout_button() const { return logout_button_; }
    QLabel* sidebar_name_label() const { return sidebar_name_; }
    QLabel* sidebar_role_label() const { return sidebar_role_; }
    QShortcut* search_shortcut() const { return search_shortcut_; }

    // Ctrl+N: the current page's new record; false when it has none.
    bool new_record();
    // Ctrl+1 … Ctrl+9: the n-th page the sidebar shows (1-based).
    void open_sidebar_entry(int position);
    // The pages the sidebar shows this user, top to bottom.
    std::vector<QString> sidebar_pages() const;
    QShortcut* new_shortcut() const { return new_shortcut_; }

    void open_new_financial_year();
    void open_profile();
    // Global search (Ctrl+K): opens the chosen result's record.
    void open_search();
    // The bell: scans for alerts, shows the unread ones and marks them read.
    void show_notifications();
    // Shows `page_name` with one record selected; false (after telling the
    // user) when the page is not open to the user or no longer has the record.
    bool open_record(const QString& page_name, const QString& record_type, std::int64_t record_id);
    // What this user may find with the search, and which alerts the bell shows.
    std::vector<SearchKind> searchable_kinds() const;
    QStringList alert_categories() const;
    // The bell's last drop-down while it is open.
    QWidget* notification_panel() const { return notification_panel_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_sidebar(QWidget* parent, QLayout* into);
    void build_header(QWidget* parent, QLayout* into);
    void build_pages(const PageRegistry& registry);
    void build_shortcuts();
    void fill_fy_combo();
    void on_fy_changed(int index);
    void toggle_theme();
    void repaint_profile();
    void refresh_page(const QString& page_name);
    void reopen_books();

    Session& session_;
    User user_;
    Company company_;
    FinancialYear financial_year_;
    QString current_theme_ = QStringLiteral("light");
    std::shared_ptr<AccessControl> access_;
    SessionKeeper* keeper_ = nullptr;
    bool logged_out_ = false;
    bool backup_on_exit_ = false;
    SecurityVault* exit_backup_vault_ = nullptr;
    enum class Closing { NO, UNDER_WAY, DONE } closing_ = Closing::NO;
    bool books_replaced_ = false;

    std::map<QString, int> page_indices_;
    std::map<QString, QPushButton*> nav_buttons_;
    std::map<QString, Page*> pages_;  // the pages built (not the placeholders)

    QFrame* sidebar_ = nullptr;
    QLabel* brand_name_ = nullptr;
    QLabel* brand_tagline_ = nullptr;
    QFrame* profile_card_ = nullptr;
    QLabel* avatar_ = nullptr;
    QLabel* sidebar_name_ = nullptr;
    QLabel* sidebar_role_ = nullptr;
    QFrame* header_ = nullptr;
    QFrame* company_card_ = nullptr;
    QLabel* company_name_ = nullptr;
    QLabel* fy_label_ = nullptr;
    QComboBox* fy_combo_ = nullptr;
    QPushButton* new_fy_button_ = nullptr;
    QPushButton* search_button_ = nullptr;
    QPushButton* backup_button_ = nullptr;
    QPushButton* bell_button_ = nullptr;
    QPushButton* theme_button_ = nullptr;
    QPushButton* profile_button_ = nullptr;
    QPushButton* logout_button_ = nullptr;
    QShortcut* search_shortcut_ = nullptr;
    QShortcut* new_shortcut_ = nullptr;
    std::map<QString, std::vector<QPointer<QShortcut>>> page_new_shortcuts_;
    QPointer<QWidget> notification_panel_;
    QStackedWidget* stack_ = nullptr;
    QLabel* status_label_ = nullptr;
};

}  // namespace orv
