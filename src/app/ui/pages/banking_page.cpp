/*
 * Shows the company's bank accounts in a DataTable and lets a permitted user add one. refresh_data
 * reads the accounts from BankRegister and keeps each row's own id and its ledger_account_id as
 * hidden Record fields. A double-click maps the row id to that ledger account and opens its
 * ledger. Adding goes through open_new_bank, reached by the button or Ctrl+N, which checks
 * banking.manage, runs NewBankDialog, and on acceptance reloads the table and shows a toast.
 */
#include "app/ui/pages/banking_page.h"

#include <memory>

#include <QShortcut>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/bank_register.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/account_ledger_dialog.h"
#include "app/ui/dialogs/new_bank_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const QString MANAGE = QStringLiteral("banking.manage");

// Whitespace-only text counts as missing and becomes "-"; any other text is returned untrimmed.
QString or_dash(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty() ? *text : QStringLiteral("-");
}

}  // namespace

BankingPage::BankingPage(const PageContext& context, QWidget* parent) : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    QHBoxLayout* header = make_page_header(
        QStringLiteral("Banking & Cash Management"),
        QStringLiteral("Operating bank accounts, liquidity balances, and transaction "
                       "reconciliation."));
    refresh_button = new QPushButton(QStringLiteral("Refresh"));
    // The manual refresh runs refresh_data inside guard_action, handing it the error title and
    // message pattern.
    connect(refresh_button, &QPushButton::clicked, this, [this] {
        guard_action(this, &session, QStringLiteral("Error"),
                     QStringLiteral("Failed to load bank accounts: %1"),
                     [this] { refresh_data(); });
    });
    header->addWidget(refresh_button);
    new_bank_button = new QPushButton(QStringLiteral("+ Add Bank Account"));
    new_bank_button->setObjectName(QStringLiteral("primaryBtn"));
    new_bank_button->setToolTip(QStringLiteral("Add a bank account (Ctrl+N)"));
    connect(new_bank_button, &QPushButton::clicked, this, &BankingPage::open_new_bank);
    header->addWidget(new_bank_button);
    layout->addLayout(header);

    // Bank accounts are never deleted, so the table offers no bulk delete.
    bank_table = new DataTable({"Account Name", "Bank Name", "Account Number", "IFSC / Swift",
                                "Branch", "Current Balance (₹)"},
                               nullptr, 25, false);
    bank_table->set_export_permission(
        [this] { return access().can(QStringLiteral("reports.export")); });
    stretch_columns(*bank_table, {QStringLiteral("Account Name"), QStringLiteral("Bank Name")});
    connect(bank_table, &DataTable::row_double_clicked, this, [this](qint64 id) {
        // The row id belongs to the bank account, not its ledger account, so the row's Record is
        // looked up for ledger_account_id. An id that matches no loaded row opens nothing.
        for (const auto& record : bank_table->all_data()) {
            if (record.value(QStringLiteral("id")).toLongLong() != id) continue;
            open_account_ledger(this, session, company_id, financial_year_id,
                                record.value(QStringLiteral("ledger_account_id")).toLongLong(),
                                &access());
            return;
        }
    });
    layout->addWidget(bank_table, 1);

    auto* shortcut = new QShortcut(QKeySequence::New, this);
    // Ctrl+N fires only while focus is on this page or one of its children.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &BankingPage::open_new_bank);

    update_permissions();
    refresh_data();
}

// Only disables the button and swaps its tooltip. The Ctrl+N shortcut stays live, which is why
// open_new_bank checks the permission again through require.
void BankingPage::update_permissions() {
    const bool allowed = access().can(MANAGE);
    new_bank_button->setEnabled(allowed);
    if (!allowed) {
        new_bank_button->setToolTip(
            QStringLiteral("Your role does not allow managing bank accounts."));
    }
}

void BankingPage::refresh_data() {
    QList<Record> records;
    for (const auto& b : BankRegister(session).bank_accounts(company_id)) {
        records.push_back({{"id", QVariant::fromValue(b.id)},
                           {"ledger_account_id", QVariant::fromValue(b.ledger_account_id)},
                           {"Account Name", b.account_name},
                           {"Bank Name", b.bank_name},
                           {"Account Number", b.account_number},
                           {"IFSC / Swift", or_dash(b.ifsc_swift_code)},
                           {"Branch", or_dash(b.branch)},
                           {"Current Balance (₹)", format_currency(b.current_balance)}});
    }
    bank_table->set_data(records);
}

void BankingPage::open_new_bank() {
    if (!access().require(this, MANAGE)) return;
    NewBankDialog dialog(session, company_id, this, &access());
    // A cancelled dialog leaves the table untouched and shows no toast.
    if (dialog.exec() != QDialog::Accepted) return;
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load bank accounts: %1"), [this] { refresh_data(); });
    show_toast(window(), QStringLiteral("Bank account created successfully!"),
               QStringLiteral("success"));
}

}  // namespace orv
