#pragma once

#include <optional>

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

#include "app/ui/pages/page.h"
#include "app/ui/pages/period_picker.h"
#include "app/ui/pages/statement_tab.h"

namespace orv {

// The financial statements for a chosen period: trial balance, profit and
// loss and balance sheet (with stock unless "Without stock" is ticked) and the
// stock valuation, each exported to Excel and printed to PDF.
class ReportsPage : public Page {
    Q_OBJECT
public:
    explicit ReportsPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override { refresh_reports(); }
    void refresh_reports();

    static constexpr int TRIAL_BALANCE_TAB = 0;
    static constexpr int PROFIT_AND_LOSS_TAB = 1;
    static constexpr int BALANCE_SHEET_TAB = 2;
    static constexpr int STOCK_VALUATION_TAB = 3;

    // The period last generated in this run of the program; the next reports
    // page opens on it.
    static std::optional<DatePeriod>& remembered_period();

    PeriodPicker* period = nullptr;
    QCheckBox* without_stock = nullptr;
    QPushButton* generate_button = nullptr;
    QTabWidget* tabs = nullptr;
    StatementTab* trial_balance = nullptr;
    StatementTab* profit_and_loss = nullptr;
    StatementTab* balance_sheet = nullptr;
    StatementTab* stock_valuation = nullptr;

signals:
    // An account's row was double-clicked in the trial balance or a statement:
    // its ledger for the period on screen can open.
    void account_ledger_requested(qint64 account_id, const QDate& from, const QDate& to);

private:
    void generate();
    QString company_name();
};

}  // namespace orv
