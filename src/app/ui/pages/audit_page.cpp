/*
 * Lists the company's audit trail in a DataTable and opens an HTML detail box for one entry. The
 * header's module combo box and refresh button both call reload, which runs refresh_data inside
 * guard_action. refresh_data asks AuditLogService for the rows of the chosen module and turns each
 * row into a Record keyed by column title, plus some hidden fields. show_detail reads those
 * Records back from the table by their id, so it can only show entries loaded by the latest
 * refresh.
 */
#include "app/ui/pages/audit_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/services/audit_log_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/prompts.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const QString ALL_MODULES = QStringLiteral("All Modules");

// Falls back when the value is absent or empty: nullopt and an empty string both give fallback,
// and any other text is returned as it is.
QString or_text(const std::optional<QString>& value, const QString& fallback) {
    return value && !value->isEmpty() ? *value : fallback;
}

}  // namespace

AuditPage::AuditPage(const PageContext& context, QWidget* parent) : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    QHBoxLayout* header = make_page_header(
        QStringLiteral("Audit Trail & Security Logs"),
        QStringLiteral("Immutable historical log of all business transactions, modifications, and "
                       "user actions."));
    header->addWidget(new QLabel(QStringLiteral("Module Filter:")));
    module_filter = new QComboBox();
    module_filter->setMinimumHeight(36);
    // Index 0, ALL_MODULES, is the initial selection, so the first load sends no module name.
    module_filter->addItems({ALL_MODULES, "Sales", "Purchases", "Inventory", "Parties",
                             "Accounting", "Payments", "Company", "Auth", "Users", "Database"});
    // Changing the selection reloads at once; refresh_data reads the current text itself, not the
    // index.
    connect(module_filter, &QComboBox::currentIndexChanged, this, &AuditPage::reload);
    header->addWidget(module_filter);
    refresh_button = new QPushButton(QStringLiteral("🔄 Refresh"));
    refresh_button->setCursor(Qt::PointingHandCursor);
    connect(refresh_button, &QPushButton::clicked, this, &AuditPage::reload);
    header->addWidget(refresh_button);
    layout->addLayout(header);

    // Audit rows are never deleted: no bulk delete.
    table =
        new DataTable({"Timestamp", "User", "Module", "Action", "Record ID", "Activity Details"},
                      nullptr, 25, false);
    table->set_export_permission([this] { return access().can(QStringLiteral("reports.export")); });
    stretch_columns(*table, {QStringLiteral("Activity Details")});
    connect(table, &DataTable::row_double_clicked, this, [this](qint64 id) { show_detail(id); });
    layout->addWidget(table, 1);

    refresh_data();
}

void AuditPage::refresh_data() {
    const QString module = module_filter->currentText();
    // The ALL_MODULES entry is sent as an empty QString, and any other choice is sent as its
    // label.
    const auto rows = AuditLogService(session).company_trail(
        company_id, module == ALL_MODULES ? QString() : module);
    QList<Record> records;
    records.reserve(qsizetype(rows.size()));
    for (const auto& r : rows) {
        // Keys match the column titles, plus "id" for show_detail and the double-click signal.
        // Details are stored twice: the column gets "-" for a missing text, while raw_details
        // stays empty so that show_detail can put its own "No additional details." there instead.
        records << Record{
            {QStringLiteral("id"), QVariant::fromValue<qlonglong>(r.id)},
            {QStringLiteral("Timestamp"), format_datetime(r.timestamp)},
            {QStringLiteral("User"), or_text(r.user_name, QStringLiteral("System"))},
            {QStringLiteral("Module"), r.module},
            {QStringLiteral("Action"), r.action},
            {QStringLiteral("Record ID"), or_text(r.record_id, QString())},
            {QStringLiteral("Activity Details"), or_text(r.details, QStringLiteral("-"))},
            // Unseen fields for the detail box.
            {QStringLiteral("ip_address"), or_text(r.ip_address, QString())},
            {QStringLiteral("raw_details"), or_text(r.details, QString())}};
    }
    table->set_data(records);
}

void AuditPage::reload() {
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load the audit trail: %1"), [this] { refresh_data(); });
}

// Searches the loaded rows one by one for audit_id. An id that is no longer in the table, for
// example after a reload with another filter, makes it return without showing anything.
void AuditPage::show_detail(std::int64_t audit_id) {
    const QList<Record>& records = table->all_data();
    const auto it = std::find_if(records.begin(), records.end(), [audit_id](const Record& r) {
        return r.value(QStringLiteral("id")).toLongLong() == audit_id;
    });
    if (it == records.end()) return;
    const Record& r = *it;
    // Every stored text is escaped: a detail holding markup shows as typed.
    const auto text = [&r](const QString& field, const QString& fallback = QString()) {
        const QString value = r.value(field).toString();
        return (value.isEmpty() ? fallback : value).toHtmlEscaped();
    };
    const auto line = [](const QString& label, const QString& value) {
        return QStringLiteral("<b>%1</b> %2<br>").arg(label, value);
    };
    QString html = QStringLiteral("<h3>Audit Activity #%1</h3>").arg(audit_id);
    html += line(QStringLiteral("Timestamp:"), text(QStringLiteral("Timestamp")));
    html += line(QStringLiteral("User:"), text(QStringLiteral("User"), QStringLiteral("System")));
    html += line(QStringLiteral("Module:"), text(QStringLiteral("Module")));
    html += line(QStringLiteral("Action:"), text(QStringLiteral("Action")));
    html +=
        line(QStringLiteral("Record ID:"), text(QStringLiteral("Record ID"), QStringLiteral("-")));
    // An empty ip_address shows as "Local".
    html += line(QStringLiteral("IP Address:"),
                 text(QStringLiteral("ip_address"), QStringLiteral("Local")));
    // Newlines become <br> only after escaping, so the inserted tags stay markup while any tags
    // typed in the details stay text. For example, "a<b>\nc" shows "a<b>" and "c" on two lines.
    html += QStringLiteral("<br><b>Activity Details:</b><br>") +
            text(QStringLiteral("raw_details"), QStringLiteral("No additional details."))
                .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    prompts().rich_information(this, QStringLiteral("Audit Log Detail #%1").arg(audit_id), html);
}

}  // namespace orv
