/*
 * Collects a new bank account's details in a fixed-size form and saves them through the payment
 * service. The constructor builds the fields, limits each text field by its column in the bank
 * account table, and wires Cancel, Save and the dialog keys. save checks the permission and the
 * three required fields, turns the optional fields and the balance into the record, and creates it
 * inside one write unit. The dialog is accepted only when that call ran through.
 */
#include "app/ui/dialogs/new_bank_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include "app/database/models/payment.h"
#include "app/database/session.h"
#include "app/services/payment_service.h"
#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"

namespace orv {
namespace {

// Created without a parent. The widget becomes a child of the dialog once its form row is laid out
// there.
QLineEdit* line_edit(const QString& placeholder) {
    auto* edit = new QLineEdit();
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Trims and maps blank text to no value, so "  " stores nothing rather than an empty string.
std::optional<QString> or_none(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

}  // namespace

NewBankDialog::NewBankDialog(Session& session, std::int64_t company_id, QWidget* parent,
                             const AccessControl* access)
    : QDialog(parent), session_(session), company_id_(company_id), access_(access) {
    setWindowTitle(QStringLiteral("Add Operating Bank Account"));
    setFixedSize(480, 420);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_edit = line_edit(QStringLiteral("e.g., HDFC Current Account"));
    bank_edit = line_edit(QStringLiteral("e.g., HDFC Bank"));
    number_edit = line_edit(QStringLiteral("Account Number"));
    ifsc_edit = line_edit(QStringLiteral("IFSC / Swift Code"));
    branch_edit = line_edit(QStringLiteral("Branch Name"));
    // Pairs each field with its column name for limit_to_column.
    for (const auto& [edit, column] :
         {std::pair{name_edit, "account_name"}, std::pair{bank_edit, "bank_name"},
          std::pair{number_edit, "account_number"}, std::pair{ifsc_edit, "ifsc_swift_code"},
          std::pair{branch_edit, "branch"}}) {
        limit_to_column(edit, BankAccount::TABLE, column);
    }
    opening_spin = new QDoubleSpinBox();
    // Allows plus or minus 100,000,000 with two decimals; a negative opening balance is accepted.
    opening_spin->setRange(-100000000, 100000000);
    opening_spin->setDecimals(2);
    // The English (India) locale decides the digit grouping and separators shown once grouping is
    // turned on.
    opening_spin->setLocale(QLocale(QLocale::English, QLocale::India));
    opening_spin->setGroupSeparatorShown(true);
    form->addRow(QStringLiteral("Account Display Name *:"), name_edit);
    form->addRow(QStringLiteral("Bank Name *:"), bank_edit);
    form->addRow(QStringLiteral("Account Number *:"), number_edit);
    form->addRow(QStringLiteral("IFSC / Swift:"), ifsc_edit);
    form->addRow(QStringLiteral("Branch:"), branch_edit);
    form->addRow(QStringLiteral("Opening Balance (₹):"), opening_spin);
    layout->addLayout(form);
    layout->addStretch();
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_button);
    save_button = new QPushButton(QStringLiteral("Save Bank Account"));
    save_button->setObjectName(QStringLiteral("primaryBtn"));
    save_button->setToolTip(QStringLiteral("Save (Ctrl+Enter)"));
    connect(save_button, &QPushButton::clicked, this, &NewBankDialog::save);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);
    install_dialog_keys(this, save_button);
}

void NewBankDialog::save() {
    // The permission is checked only when an access control was passed; without one, saving is not
    // restricted here.
    if (access_ != nullptr && !access_->require(this, QStringLiteral("banking.manage"))) return;
    NewBankAccount data;
    data.account_name = name_edit->text().trimmed();
    data.bank_name = bank_edit->text().trimmed();
    data.account_number = number_edit->text().trimmed();
    // Only the name, bank and number are required, matching the asterisks in the labels.
    if (data.account_name.isEmpty() || data.bank_name.isEmpty() || data.account_number.isEmpty()) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please fill in Account Name, Bank Name, and Account "
                                         "Number."));
        return;
    }
    data.ifsc_swift_code = or_none(ifsc_edit->text());
    data.branch = or_none(branch_edit->text());
    // The spin value is a double, so it goes through Decimal and is rounded to two places; for
    // example, 1234.5 becomes 1234.50.
    data.opening_balance = Decimal::from_double(opening_spin->value()).quantize(2);
    // An account added here is never made the default.
    data.is_default = false;
    const bool ok =
        guard_action(this, &session_, QStringLiteral("Error"),
                     QStringLiteral("Failed to save bank account: %1"), [&] {
                         // commit is reached only if create_bank_account returns; an exception
                         // skips it and guard_action reports a failure.
                         WriteUnit unit(session_);
                         PaymentService(session_).create_bank_account(company_id_, data);
                         unit.commit();
                     });
    // On a failure the dialog stays open with the entered values, so they can be corrected.
    if (ok) accept();
}

}  // namespace orv
