#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "app/services/report_pdf.h"
#include "app/services/report_service.h"
#include "app/services/taxation_service.h"

namespace orv {

// One statement laid out for the screen, the workbook and the printed page:
// the lines the page's table lists (display texts in column order, amounts
// through format_currency) and the totals printed below them.
struct StatementSheet {
    QString title;               // "Trial Balance"
    QString sheet_title;         // the workbook's sheet name
    QString period;              // "As of 31-03-2027"
    QStringList columns;         // the page table's column titles
    QStringList export_columns;  // the workbook's column titles
    std::vector<bool> amount_columns;
    std::vector<ReportLine> lines;
    std::vector<ReportLine> totals;
    QStringList notes;
    QString empty_text;

    // The printed form of the sheet for `company_name`: the given lines (the
    // table's, after its search) and then the totals.
    PrintedReport printed(const QString& company_name, const std::vector<ReportLine>& shown) const;
};

StatementSheet trial_balance_sheet(const TrialBalance& tb);
// With a trading account (stock included) the sheet opens with it: sales,
// opening stock, purchases, closing stock, gross profit; then the other income
// and expenses and the net profit. Without one, the ledger's rows as they are.
StatementSheet profit_and_loss_sheet(const ProfitAndLoss& pl);
StatementSheet balance_sheet_sheet(const BalanceSheet& bs);
StatementSheet stock_valuation_sheet(const StockValuationReport& sv);
StatementSheet tax_summary_sheet(const TaxLiabilitySummary& summary);

}  // namespace orv
