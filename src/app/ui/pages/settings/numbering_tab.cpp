#include "app/ui/pages/settings/numbering_tab.h"

#include <map>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/company_service.h"
#include "app/services/numbering_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/series_format_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/toast_notification.h"

namespace orv {
namespace {

const QString MANAGE = QStringLiteral("settings.manage");
const QString YEAR = QStringLiteral("Financial Year");

}  // namespace

NumberingTab::NumberingTab(const PageContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* actions = new QHBoxLayout();
    auto* hint = new QLabel(
        QStringLiteral("A series' prefix, suffix and padding can be changed until its first "
                       "number is issued."));
    hint->setObjectName(QStringLiteral("subtitleLabel"));
    hint->setWordWrap(true);
    actions->addWidget(hint, 1);
    edit_button = new QPushButton(QStringLiteral("✏️ Edit Format"));
    edit_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(edit_button, &QPushButton::clicked, this, &NumberingTab::edit_selected_format);
    actions->addWidget(edit_button);
    layout->addLayout(actions);

    table = new DataTable({"Voucher Type", "Prefix", "Next Number", "Suffix", "Zero Padding", YEAR},
                          nullptr, 25, false);
    table->set_export_permission([this] {
        return context_.access && context_.access->can(QStringLiteral("reports.export"));
    });
    stretch_columns(*table, {QStringLiteral("Voucher Type")});
    connect(table->table(), &QTableWidget::itemSelectionChanged, this,
            &NumberingTab::update_button);
    connect(table, &DataTable::bulk_selection_changed, this, &NumberingTab::update_button);
    connect(table, &DataTable::row_double_clicked, this, [this] { edit_selected_format(); });
    layout->addWidget(table, 1);

    reload();
}

void NumberingTab::reload() {
    Session& session = *context_.session;
    std::map<std::int64_t, QString> year_names;
    for (const auto& fy : CompanyService(session).list_financial_years(context_.company_id)) {
        year_names[fy.id] = fy.name;
    }
    QList<Record> rows;
    for (const auto& seq : NumberingService(session).list_series(context_.company_id)) {
        const QString year = seq.financial_year_id ? year_names[*seq.financial_year_id]
                                                   : QStringLiteral("All years");
        rows << Record{
            {QStringLiteral("id"), QVariant::fromValue<qlonglong>(seq.id)},
            {QStringLiteral("Voucher Type"), seq.voucher_type},
            {QStringLiteral("Prefix"), seq.prefix},
            {QStringLiteral("Next Number"), QVariant::fromValue<qlonglong>(seq.next_number)},
            {QStringLiteral("Suffix"), seq.suffix.isEmpty() ? QStringLiteral("-") : seq.suffix},
            {QStringLiteral("Zero Padding"), QVariant::fromValue<qlonglong>(seq.padding_zeros)},
            {YEAR, year}};
    }
    table->set_data(rows);
    update_button();
}

void NumberingTab::update_button() {
    const bool may = context_.access && context_.access->can(MANAGE);
    edit_button->setEnabled(may && table->get_selected_item().has_value());
    edit_button->setToolTip(
        may ? QStringLiteral("Change the prefix, suffix and padding of the selected series")
            : QStringLiteral("Your role does not allow changing number formats."));
}

void NumberingTab::edit_selected_format() {
    if (!context_.access || !context_.access->require(this, MANAGE)) return;
    const auto record = table->get_selected_item();
    if (!record) {
        prompts().information(this, QStringLiteral("Selection Required"),
                              QStringLiteral("Please select a number series from the table."));
        return;
    }
    Session& session = *context_.session;
    const std::int64_t id = record->value(QStringLiteral("id")).toLongLong();
    std::optional<NumberSequence> series;
    std::optional<QString> lock;
    const bool read =
        guard_action(this, &session, QStringLiteral("Error"),
                     QStringLiteral("Failed to read the number series: %1"), [&] {
                         NumberingService numbering(session);
                         for (const auto& s : numbering.list_series(context_.company_id)) {
                             if (s.id == id) series = s;
                         }
                         if (series) lock = numbering.format_lock(*series);
                     });
    if (!read) return;
    if (!series) {
        reload();
        return;
    }
    if (lock) {
        prompts().information(this, QStringLiteral("Format Locked"), *lock);
        return;
    }
    const QString label =
        QStringLiteral("%1, %2").arg(series->voucher_type, record->value(YEAR).toString());
    SeriesFormatDialog dialog(session, *series, label, context_.access->user().id, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.saved) return;
    QString next;
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load the number series: %1"), [&] {
                     reload();
                     show_record_in_table(*table, id);
                     next = NumberingService(session).peek_next_number(
                         context_.company_id, series->voucher_type, series->financial_year_id);
                 });
    show_toast(window(),
               QStringLiteral("Number format of %1 saved. Next number: %2").arg(label, next),
               QStringLiteral("success"));
}

}  // namespace orv
