#pragma once

#include <functional>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/services/statement_sheets.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// How one statement is saved: the save dialogs' titles and default file
// names, and the toast after the workbook is written.
struct StatementExport {
    QString excel_caption;  // "Export Trial Balance"
    QString excel_file;     // "Trial_Balance.xlsx"
    QString excel_done;     // "Trial Balance exported to Excel!"
    QString pdf_caption;    // "Print Trial Balance"
    QString pdf_file;       // "Trial_Balance.pdf"
};

// A tab of a report page: one statement in a DataTable, its totals below, and
// its own Excel export (the table's "Export Excel" button writes the statement's
// sheet, one save dialog per click) and PDF print.
class StatementTab : public QWidget {
    Q_OBJECT
public:
    StatementTab(const QStringList& columns, StatementExport names,
                 std::function<QString()> company_name, PermissionCheck may_export,
                 QWidget* parent = nullptr);

    void show_sheet(const StatementSheet& sheet);

    // Through the Prompts seam; a cancelled dialog does nothing.
    void export_excel();
    void print_pdf();

    // The lines the table shows after its search, in order.
    std::vector<ReportLine> shown_lines() const;
    const StatementSheet& sheet() const { return sheet_; }

    DataTable* table = nullptr;
    QLabel* totals_label = nullptr;
    QPushButton* print_button = nullptr;

signals:
    // A line that shows an account was double-clicked (its ledger can open).
    void account_activated(qint64 account_id);

private:
    bool export_allowed();

    StatementExport names_;
    std::function<QString()> company_name_;
    PermissionCheck may_export_;
    StatementSheet sheet_;
};

}  // namespace orv
