#include "app/ui/pages/statement_tab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/services/export_service.h"
#include "app/services/report_pdf.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/toast_notification.h"

namespace orv {
namespace {

const QString KIND = QStringLiteral("line_kind");

}  // namespace

StatementTab::StatementTab(const QStringList& columns, StatementExport names,
                           std::function<QString()> company_name, PermissionCheck may_export,
                           QWidget* parent)
    : QWidget(parent),
      names_(std::move(names)),
      company_name_(std::move(company_name)),
      may_export_(std::move(may_export)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    // Report rows are never deleted here: no bulk delete.
    table = new DataTable(columns, nullptr, 50, false);
    table->set_export_permission(may_export_);
    // The statement's own sheet replaces the generic export, so that a click
    // asks for one file, not two.
    disconnect(table->btn_export_excel, &QPushButton::clicked, table, nullptr);
    connect(table->btn_export_excel, &QPushButton::clicked, this, &StatementTab::export_excel);
    stretch_columns(*table, {columns.value(1), columns.value(2)});
    connect(table, &DataTable::row_double_clicked, this, [this](qint64 id) {
        if (id > 0) emit account_activated(id);
    });
    layout->addWidget(table, 1);

    auto* foot = new QHBoxLayout();
    totals_label = new QLabel();
    totals_label->setObjectName(QStringLiteral("subtitleLabel"));
    totals_label->setWordWrap(true);
    totals_label->setTextFormat(Qt::PlainText);
    foot->addWidget(totals_label, 1);
    print_button = new QPushButton(QStringLiteral("🖨️ Print PDF"));
    print_button->setCursor(Qt::PointingHandCursor);
    print_button->setToolTip(QStringLiteral("Save this report as a PDF to print or share"));
    connect(print_button, &QPushButton::clicked, this, &StatementTab::print_pdf);
    foot->addWidget(print_button);
    layout->addLayout(foot);
}

void StatementTab::show_sheet(const StatementSheet& sheet) {
    sheet_ = sheet;
    QList<Record> records;
    records.reserve(qsizetype(sheet.lines.size()));
    for (std::size_t i = 0; i < sheet.lines.size(); ++i) {
        const ReportLine& line = sheet.lines[i];
        Record r;
        // Account lines carry the account's id, the others a negative one of their own.
        const qlonglong id = line.account_id > 0 ? qlonglong(line.account_id) : -qlonglong(i) - 1;
        r.insert(QStringLiteral("id"), QVariant::fromValue<qlonglong>(id));
        r.insert(KIND, int(line.kind));
        for (int c = 0; c < sheet.columns.size(); ++c) {
            r.insert(sheet.columns[c], line.cells.value(c));
        }
        records << r;
    }
    table->set_data(records);
    QStringList totals;
    for (const auto& t : sheet.totals) {
        QStringList filled;
        for (const auto& cell : t.cells) {
            if (!cell.isEmpty()) filled << cell;
        }
        // "Total: ₹ 6,000.00 | ₹ 6,000.00": the label, then its figures.
        if (filled.isEmpty()) continue;
        const QString label = filled.takeFirst();
        totals << (filled.isEmpty()
                       ? label
                       : label + QStringLiteral(": ") + filled.join(QStringLiteral(" | ")));
    }
    totals << sheet.notes;
    totals_label->setText(totals.join(QStringLiteral("   ·   ")));
    const bool allowed = export_allowed();
    print_button->setEnabled(allowed);
}

std::vector<ReportLine> StatementTab::shown_lines() const {
    std::vector<ReportLine> out;
    for (const auto& r : table->filtered_data()) {
        ReportLine line;
        line.kind = static_cast<ReportLineKind>(r.value(KIND).toInt());
        for (const auto& c : sheet_.columns) line.cells << r.value(c).toString();
        out.push_back(line);
    }
    return out;
}

bool StatementTab::export_allowed() {
    return !may_export_ || may_export_();
}

void StatementTab::export_excel() {
    if (!export_allowed()) {
        prompts().warning(this, QStringLiteral("Access Denied"),
                          QStringLiteral("Your role does not allow exporting reports."));
        return;
    }
    const QString path = prompts().save_file_name(this, names_.excel_caption, names_.excel_file,
                                                  QStringLiteral("Excel Files (*.xlsx)"));
    if (path.isEmpty()) return;
    QList<ExportRow> rows;
    for (const auto& line : shown_lines()) {
        ExportRow row;
        for (const auto& cell : line.cells) row << cell;
        rows << row;
    }
    try {
        ExportService::export_to_excel(path, sheet_.sheet_title, sheet_.export_columns, rows);
    } catch (const std::exception& e) {
        prompts().critical(
            this, QStringLiteral("Export Error"),
            QStringLiteral("Failed to export Excel file: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    show_toast(window(), names_.excel_done, QStringLiteral("success"));
}

void StatementTab::print_pdf() {
    if (!export_allowed()) {
        prompts().warning(this, QStringLiteral("Access Denied"),
                          QStringLiteral("Your role does not allow exporting reports."));
        return;
    }
    const QString path = prompts().save_file_name(this, names_.pdf_caption, names_.pdf_file,
                                                  QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty()) return;
    try {
        write_report_pdf(path, sheet_.printed(company_name_(), shown_lines()));
    } catch (const std::exception& e) {
        prompts().critical(
            this, QStringLiteral("Print Error"),
            QStringLiteral("Failed to save the PDF: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    show_toast(window(), QStringLiteral("%1 saved as PDF!").arg(sheet_.title),
               QStringLiteral("success"));
}

}  // namespace orv
