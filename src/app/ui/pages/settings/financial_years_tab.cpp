#include "app/ui/pages/settings/financial_years_tab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/company_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/new_financial_year_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const QString MANAGE = QStringLiteral("settings.manage");
const QString CLOSED = QStringLiteral("Closed");
const QString CURRENT = QStringLiteral("★ Active Current");

}  // namespace

FinancialYearsTab::FinancialYearsTab(const PageContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* actions = new QHBoxLayout();
    auto* hint = new QLabel(
        QStringLiteral("A closed year takes no new invoices, bills, payments, vouchers or stock "
                       "movements until it is reopened."));
    hint->setObjectName(QStringLiteral("subtitleLabel"));
    hint->setWordWrap(true);
    actions->addWidget(hint, 1);
    close_button = new QPushButton(QStringLiteral("🔒 Close Year"));
    connect(close_button, &QPushButton::clicked, this, &FinancialYearsTab::close_selected_year);
    actions->addWidget(close_button);
    reopen_button = new QPushButton(QStringLiteral("🔓 Reopen Year"));
    connect(reopen_button, &QPushButton::clicked, this, &FinancialYearsTab::reopen_selected_year);
    actions->addWidget(reopen_button);
    add_button = new QPushButton(QStringLiteral("+ Add Financial Year"));
    add_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(add_button, &QPushButton::clicked, this, &FinancialYearsTab::add_financial_year);
    actions->addWidget(add_button);
    layout->addLayout(actions);

    // Years are never deleted from here: no bulk delete.
    table = new DataTable({"FY Name", "Start Date", "End Date", "Active Working FY", "Status"},
                          nullptr, 25, false);
    table->set_export_permission([this] {
        return context_.access && context_.access->can(QStringLiteral("reports.export"));
    });
    stretch_columns(*table, {QStringLiteral("FY Name")});
    connect(table->table(), &QTableWidget::itemSelectionChanged, this,
            &FinancialYearsTab::update_buttons);
    connect(table, &DataTable::bulk_selection_changed, this, &FinancialYearsTab::update_buttons);
    layout->addWidget(table, 1);

    reload();
}

bool FinancialYearsTab::allowed() const {
    return context_.access && context_.access->can(MANAGE);
}

void FinancialYearsTab::reload() {
    QList<Record> rows;
    for (const auto& fy :
         CompanyService(*context_.session).list_financial_years(context_.company_id)) {
        rows << Record{{QStringLiteral("id"), QVariant::fromValue<qlonglong>(fy.id)},
                       {QStringLiteral("FY Name"), fy.name},
                       {QStringLiteral("Start Date"), format_date(fy.start_date)},
                       {QStringLiteral("End Date"), format_date(fy.end_date)},
                       {QStringLiteral("Active Working FY"),
                        fy.is_current ? CURRENT : QStringLiteral("Inactive")},
                       {QStringLiteral("Status"), fy.is_closed ? CLOSED : QStringLiteral("Open")}};
    }
    table->set_data(rows);
    update_buttons();
}

std::optional<FinancialYearsTab::Selected> FinancialYearsTab::selected_year() const {
    const auto record = table->get_selected_item();
    if (!record) return std::nullopt;
    return Selected{record->value(QStringLiteral("id")).toLongLong(),
                    record->value(QStringLiteral("FY Name")).toString(),
                    record->value(QStringLiteral("Status")).toString() == CLOSED,
                    record->value(QStringLiteral("Active Working FY")).toString() == CURRENT};
}

void FinancialYearsTab::update_buttons() {
    const bool may = allowed();
    const auto year = selected_year();
    add_button->setEnabled(may);
    close_button->setEnabled(may && year && !year->closed);
    reopen_button->setEnabled(may && year && year->closed);
    const QString refused = QStringLiteral("Your role does not allow changing financial years.");
    add_button->setToolTip(may ? QStringLiteral("Create a new financial year") : refused);
    close_button->setToolTip(may ? QStringLiteral("Close the selected year to further posting")
                                 : refused);
    reopen_button->setToolTip(may ? QStringLiteral("Reopen the selected closed year") : refused);
}

void FinancialYearsTab::add_financial_year() {
    if (!context_.access || !context_.access->require(this, MANAGE)) return;
    NewFinancialYearDialog dialog(*context_.session, context_.company_id, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.created_fy) return;
    guard_action(this, context_.session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load financial years: %1"), [this] { reload(); });
    emit years_changed();
    show_toast(
        window(),
        QStringLiteral("Financial Year '%1' created successfully!").arg(dialog.created_fy->name),
        QStringLiteral("success"));
}

void FinancialYearsTab::close_selected_year() {
    set_closed(true);
}

void FinancialYearsTab::reopen_selected_year() {
    set_closed(false);
}

void FinancialYearsTab::set_closed(bool closed) {
    if (!context_.access || !context_.access->require(this, MANAGE)) return;
    const auto year = selected_year();
    if (!year) {
        prompts().information(this, QStringLiteral("Selection Required"),
                              QStringLiteral("Please select a financial year from the table."));
        return;
    }
    QString question;
    if (closed) {
        question = QStringLiteral(
                       "Close the financial year %1?\n\nNo invoice, bill, payment, journal voucher "
                       "or stock movement dated in it can be posted until it is reopened.")
                       .arg(year->name);
        if (year->current) {
            question += QStringLiteral(
                "\n\nIt is the active working year: switch to an open year to go on posting.");
        }
    } else {
        question = QStringLiteral(
                       "Reopen the financial year %1?\n\nEntries dated in it can then be posted "
                       "again.")
                       .arg(year->name);
    }
    if (!prompts().question(this,
                            closed ? QStringLiteral("Close Financial Year")
                                   : QStringLiteral("Reopen Financial Year"),
                            question)) {
        return;
    }
    const std::int64_t user_id = context_.access->user().id;
    const bool ok = guard_action(
        this, context_.session, QStringLiteral("Error"),
        closed ? QStringLiteral("Failed to close the financial year: %1")
               : QStringLiteral("Failed to reopen the financial year: %1"),
        [&] {
            WriteUnit unit(*context_.session);
            CompanyService companies(*context_.session);
            if (closed) {
                companies.close_financial_year(context_.company_id, year->id, user_id);
            } else {
                companies.reopen_financial_year(context_.company_id, year->id, user_id);
            }
            unit.commit();
        });
    // A refusal (the year changed meanwhile) shows the state as it is now.
    guard_action(this, context_.session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load financial years: %1"), [&] {
                     reload();
                     show_record_in_table(*table, year->id);
                 });
    if (!ok) return;
    emit years_changed();
    show_toast(window(),
               (closed ? QStringLiteral("Financial Year '%1' closed.")
                       : QStringLiteral("Financial Year '%1' reopened."))
                   .arg(year->name),
               QStringLiteral("success"));
}

}  // namespace orv
