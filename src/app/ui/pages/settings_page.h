#pragma once

#include <functional>
#include <vector>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include "app/ui/pages/page.h"

class QVBoxLayout;

namespace orv {

class CompanyProfileTab;
class UsersTab;

// The settings screen: the company profile with its pictures, the user
// accounts, the financial years, the number series and the theme, each tab
// shown by the permission it needs; the backup dialog and the books' self-check.
class SettingsPage : public Page {
    Q_OBJECT
public:
    SettingsPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    void apply_theme(const QString& theme_name) override;

    // "Check the books": the self-check with progress, its findings, and the
    // offer to rebuild the kept summaries when they differ.
    void check_books();
    // The backup dialog: the window's own when there is one (it reopens the
    // books after a restore), else one for this company.
    void open_backups();

    QTabWidget* tabs = nullptr;
    // Null when the user may not see that tab.
    CompanyProfileTab* profile_tab = nullptr;
    UsersTab* users_tab = nullptr;
    QComboBox* theme_combo = nullptr;
    QPushButton* backup_button = nullptr;       // null without backup.manage
    QPushButton* check_books_button = nullptr;  // null without settings.manage

private:
    void build_header(QVBoxLayout* layout);
    void build_tabs();
    QWidget* build_appearance_tab();
    // Adds a tab and how refresh_data() reloads it.
    void add_tab(QWidget* tab, const QString& label, std::function<void()> refresh);
    void show_findings(const std::vector<QString>& findings, bool summaries_differ);

    std::vector<std::function<void()>> refreshers_;
};

}  // namespace orv
