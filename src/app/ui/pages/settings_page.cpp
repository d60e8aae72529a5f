#include "app/ui/pages/settings_page.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/book_check_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/backup_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/pages/settings/book_check_runner.h"
#include "app/ui/pages/settings/company_profile_tab.h"
#include "app/ui/pages/settings/financial_years_tab.h"
#include "app/ui/pages/settings/numbering_tab.h"
#include "app/ui/pages/settings/users_tab.h"
#include "app/ui/prompts.h"
#include "app/ui/theme/palette.h"
#include "app/ui/widgets/toast_notification.h"

namespace orv {
namespace {

const QString SETTINGS = QStringLiteral("settings.manage");
const QString BACKUPS = QStringLiteral("backup.manage");
// Findings listed in the box; the rest are counted.
constexpr std::size_t SHOWN_FINDINGS = 25;

}  // namespace

SettingsPage::SettingsPage(const PageContext& context, QWidget* parent) : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    build_header(layout);
    tabs = new QTabWidget();
    layout->addWidget(tabs, 1);
    build_tabs();
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load the settings: %1"), [this] { refresh_data(); });
}

void SettingsPage::build_header(QVBoxLayout* layout) {
    QHBoxLayout* header = make_page_header(
        QStringLiteral("System Settings & Configuration"),
        QStringLiteral("Company profile, user accounts & RBAC, numbering sequences, backup "
                       "schedule, and themes."));
    if (access().can(SETTINGS)) {
        check_books_button = new QPushButton(QStringLiteral("🩺 Check the Books"));
        check_books_button->setToolTip(
            QStringLiteral("Check that every voucher balances and that running totals, "
                           "documents, payments and stock agree with their lines"));
        connect(check_books_button, &QPushButton::clicked, this, &SettingsPage::check_books);
        header->addWidget(check_books_button);
    }
    if (access().can(BACKUPS)) {
        backup_button = new QPushButton(QStringLiteral("💾 Backup && Restore Database"));
        backup_button->setObjectName(QStringLiteral("primaryBtn"));
        backup_button->setToolTip(QStringLiteral(
            "Google Drive and local backups, restores and the backup encryption key"));
        connect(backup_button, &QPushButton::clicked, this, &SettingsPage::open_backups);
        header->addWidget(backup_button);
    }
    layout->addLayout(header);
}

// Labels are the texts as shown: a "&" in them is written "&&" (one alone
// would mark a keyboard mnemonic).
void SettingsPage::add_tab(QWidget* tab, const QString& label, std::function<void()> refresh) {
    tabs->addTab(tab, label);
    if (refresh) refreshers_.push_back(std::move(refresh));
}

// The tabs in their order; each needs its permission (the users tab shows
// a notice instead to whoever may not manage users).
void SettingsPage::build_tabs() {
    const bool manages_settings = access().can(SETTINGS);
    if (manages_settings) {
        profile_tab = new CompanyProfileTab(session, company_id, access());
        add_tab(profile_tab, QStringLiteral("Company Profile"),
                [this] { profile_tab->refresh_data(); });
    }
    users_tab = new UsersTab(session, access());
    add_tab(users_tab, QStringLiteral("Users && Roles (RBAC)"),
            [this] { users_tab->refresh_data(); });
    if (manages_settings) {
        auto* years_tab = new FinancialYearsTab(context());
        add_tab(years_tab, QStringLiteral("Financial Years"), [years_tab] { years_tab->reload(); });
        auto* numbering_tab = new NumberingTab(context());
        add_tab(numbering_tab, QStringLiteral("Document Numbering"),
                [numbering_tab] { numbering_tab->reload(); });
        // A year added or closed can change how the series read.
        connect(years_tab, &FinancialYearsTab::years_changed, numbering_tab, &NumberingTab::reload);
        add_tab(build_appearance_tab(), QStringLiteral("Appearance && Theme"), {});
    }
}

QWidget* SettingsPage::build_appearance_tab() {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* form = new QFormLayout();
    theme_combo = new QComboBox();
    theme_combo->setMinimumHeight(30);
    theme_combo->addItems({QStringLiteral("Light Theme (Clean Professional)"),
                           QStringLiteral("Dark Theme (Modern Enterprise)")});
    theme_combo->setCurrentIndex(theme::is_dark(current_theme()) ? 1 : 0);
    connect(theme_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString theme_name = index == 1 ? QStringLiteral("dark") : QStringLiteral("light");
        // The window applies it at once and remembers it as the user's choice.
        if (context().apply_theme) context().apply_theme(theme_name);
    });
    form->addRow(QStringLiteral("Application Theme:"), theme_combo);
    layout->addLayout(form);
    layout->addStretch();
    return tab;
}

void SettingsPage::refresh_data() {
    for (const auto& refresh : refreshers_) refresh();
}

void SettingsPage::apply_theme(const QString& theme_name) {
    // The picture cards follow the application style sheet; the choice shown
    // follows the window's theme however it was switched.
    if (theme_combo == nullptr) return;
    const QSignalBlocker quiet(theme_combo);
    theme_combo->setCurrentIndex(theme::is_dark(theme_name) ? 1 : 0);
}

void SettingsPage::open_backups() {
    if (!access().require(this, BACKUPS)) return;
    if (context().open_backups) {
        context().open_backups();
        return;
    }
    BackupDialog dialog(this, BackupDialog::company_code_for(company_id), company_id,
                        current_theme() == QStringLiteral("dark"));
    dialog.exec();
}

void SettingsPage::check_books() {
    if (!access().require(this, SETTINGS)) return;
    const BookCheckOutcome outcome = run_book_check(this, session, company_id);
    if (!outcome.report) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("Failed to check the books: %1").arg(outcome.error));
        return;
    }
    show_findings(outcome.report->findings, outcome.report->summaries_differ);
}

void SettingsPage::show_findings(const std::vector<QString>& findings, bool summaries_differ) {
    const QString title = QStringLiteral("Check the Books");
    if (findings.empty()) {
        prompts().information(this, title,
                              QStringLiteral("No findings: the books are consistent."));
        return;
    }
    QStringList lines;
    for (std::size_t i = 0; i < findings.size() && i < SHOWN_FINDINGS; ++i) {
        lines << QStringLiteral("• ") + findings[i];
    }
    if (findings.size() > SHOWN_FINDINGS) {
        lines << QStringLiteral("... and %1 more.").arg(findings.size() - SHOWN_FINDINGS);
    }
    const QString summary =
        QStringLiteral("The check found %1 in the books:\n\n%2")
            .arg(findings.size() == 1 ? QStringLiteral("1 finding")
                                      : QStringLiteral("%1 findings").arg(findings.size()),
                 lines.join(QLatin1Char('\n')));
    if (!summaries_differ) {
        prompts().warning(this, title, summary);
        return;
    }
    // The kept summaries are derived data: rebuilding them from the books is safe.
    if (!prompts().question(this, title,
                            summary + QStringLiteral("\n\nThe kept summaries differ from the "
                                                     "books. Rebuild them from the books now?"))) {
        return;
    }
    const bool rebuilt = guard_action(
        this, &session, QStringLiteral("Error"),
        QStringLiteral("Failed to rebuild the summaries: %1"),
        [&] { BookCheckService(session).rebuild_summaries_for_user(access().user().username); });
    if (!rebuilt) return;
    show_toast(window(), QStringLiteral("The kept summaries were rebuilt from the books."),
               QStringLiteral("success"));
}

}  // namespace orv
