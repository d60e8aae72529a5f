/*
 * Proposes a financial year around a given day, lets the user adjust its name, dates and active
 * flag, and creates it through the company service. The constructor fills the fields from the
 * April-to-March span containing the given date, or today. save checks the name and the date
 * order, writes inside one write unit, keeps the result in created_fy and accepts. On any failure
 * the dialog stays open.
 */
#include "app/ui/dialogs/new_financial_year_dialog.h"

#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/company_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"
#include "app/utils/clock.h"

namespace orv {

NewFinancialYearDialog::NewFinancialYearDialog(Session& session, std::int64_t company_id,
                                               QWidget* parent,
                                               const std::optional<Date>& containing)
    : QDialog(parent), session_(session), company_id_(company_id) {
    setWindowTitle(QStringLiteral("Create New Financial Year"));
    setFixedSize(420, 320);

    // In January to March the year that holds the day began the April before.
    const FinancialYearSpan proposed =
        indian_financial_year_containing(containing.value_or(Clock::current()->today()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    auto* form = new QFormLayout();
    form->setVerticalSpacing(12);
    // The proposed name is only a starting value, and the column limit keeps any edit within the
    // table's name column.
    name_edit = new QLineEdit(proposed.name);
    name_edit->setPlaceholderText(QStringLiteral("e.g. 2026-27"));
    limit_to_column(name_edit, FinancialYear::TABLE, "name");
    form->addRow(QStringLiteral("Financial Year Name *:"), name_edit);
    // Both dates start from the proposed span and can be changed freely; only their order is
    // checked at save.
    start_edit = new QDateEdit(to_qdate(proposed.start_date));
    start_edit->setCalendarPopup(true);
    start_edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    form->addRow(QStringLiteral("Start Date *:"), start_edit);
    end_edit = new QDateEdit(to_qdate(proposed.end_date));
    end_edit->setCalendarPopup(true);
    end_edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    form->addRow(QStringLiteral("End Date *:"), end_edit);
    current_check = new QCheckBox(QStringLiteral("Set as Active Working Financial Year"));
    // Ticked by default, so the new year becomes the working one unless the user clears it.
    current_check->setChecked(true);
    form->addRow(current_check);  // wider than the field column
    layout->addLayout(form);
    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    save_button = new QPushButton(QStringLiteral("Create Financial Year"));
    save_button->setObjectName(QStringLiteral("primaryBtn"));
    // Save is the default button, and install_dialog_keys also links its shortcut to it.
    save_button->setDefault(true);
    connect(save_button, &QPushButton::clicked, this, &NewFinancialYearDialog::save);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);
    install_dialog_keys(this, save_button);
}

void NewFinancialYearDialog::save() {
    const QString name = name_edit->text().trimmed();
    if (name.isEmpty()) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please enter a Financial Year name."));
        return;
    }
    // Strictly before: equal start and end dates are refused, as are reversed ones.
    if (!(start_edit->date() < end_edit->date())) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Start Date must be before End Date."));
        return;
    }
    // Filled inside the guarded call and copied to created_fy only after the call ran through, so
    // a failed save leaves created_fy empty.
    std::optional<FinancialYear> fy;
    const bool ok = guard_action(this, &session_, QStringLiteral("Error"),
                                 QStringLiteral("Failed to create Financial Year: %1"), [&] {
                                     WriteUnit unit(session_);
                                     // The checkbox's state goes to the service as the flag that
                                     // makes this the current year.
                                     fy = CompanyService(session_).create_financial_year(
                                         company_id_, name, from_qdate(start_edit->date()),
                                         from_qdate(end_edit->date()), current_check->isChecked());
                                     unit.commit();
                                 });
    if (!ok) return;
    created_fy = fy;
    accept();
}

}  // namespace orv
