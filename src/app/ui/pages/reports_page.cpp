/*
 * Shows four financial statements for the period in a PeriodPicker: trial balance, profit and
 * loss, balance sheet and stock valuation, each in its own StatementTab. Generate, F5 or a quick
 * choice in the picker calls refresh_reports through guard_action; refresh_reports asks
 * ReportService for each statement and hands each sheet to its tab. The last period generated is
 * kept in a process-wide static, and a new page opens on it. Double-clicking an account in the
 * first three tabs emits account_ledger_requested, which the page handles itself by opening that
 * account's ledger.
 */
#include "app/ui/pages/reports_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/services/company_service.h"
#include "app/services/report_service.h"
#include "app/services/statement_sheets.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/account_ledger_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/ui_helpers.h"
#include "app/utils/clock.h"

namespace orv {
namespace {

QDate qdate(const Date& d) {
    return QDate(d.year(), int(d.month()), int(d.day()));
}

}  // namespace

// A function-local static, so one value is shared by every ReportsPage in the process. It stays
// empty until the first refresh_reports that finishes.
std::optional<DatePeriod>& ReportsPage::remembered_period() {
    static std::optional<DatePeriod> period;
    return period;
}

ReportsPage::ReportsPage(const PageContext& context, QWidget* parent) : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    QHBoxLayout* header = make_page_header(
        QStringLiteral("Financial Statements & Business Reports"),
        QStringLiteral("Trial balance, profit & loss, balance sheet, and inventory valuation."));
    layout->addLayout(header);

    auto* controls = new QHBoxLayout();
    period = new PeriodPicker();
    controls->addWidget(period);
    without_stock = new QCheckBox(QStringLiteral("Without stock"));
    without_stock->setToolTip(
        QStringLiteral("Show the ledger's accounts only, without opening and closing stock"));
    controls->addWidget(without_stock);
    controls->addStretch(1);
    generate_button = new QPushButton(QStringLiteral("Generate Reports"));
    generate_button->setObjectName(QStringLiteral("primaryBtn"));
    generate_button->setToolTip(QStringLiteral("Generate Reports (F5)"));
    generate_button->setShortcut(QKeySequence(Qt::Key_F5));
    connect(generate_button, &QPushButton::clicked, this, &ReportsPage::generate);
    controls->addWidget(generate_button);
    layout->addLayout(controls);
    connect(period, &PeriodPicker::period_chosen, this, &ReportsPage::generate);

    // A callable rather than a string, so the tabs get the company's name when they call it, not
    // when they are built.
    const auto name = [this] { return company_name(); };
    const PermissionCheck may_export = [this] {
        return access().can(QStringLiteral("reports.export"));
    };
    // Each tab is built with the columns of a sheet made from empty data, so its headers exist
    // before any report is generated.
    trial_balance = new StatementTab(
        trial_balance_sheet({}).columns,
        {QStringLiteral("Export Trial Balance"), QStringLiteral("Trial_Balance.xlsx"),
         QStringLiteral("Trial Balance exported to Excel!"), QStringLiteral("Print Trial Balance"),
         QStringLiteral("Trial_Balance.pdf")},
        name, may_export);
    profit_and_loss = new StatementTab(
        profit_and_loss_sheet({}).columns,
        {QStringLiteral("Export Profit & Loss"), QStringLiteral("Profit_and_Loss.xlsx"),
         QStringLiteral("Profit & Loss statement exported to Excel!"),
         QStringLiteral("Print Profit & Loss"), QStringLiteral("Profit_and_Loss.pdf")},
        name, may_export);
    balance_sheet = new StatementTab(
        balance_sheet_sheet({}).columns,
        {QStringLiteral("Export Balance Sheet"), QStringLiteral("Balance_Sheet.xlsx"),
         QStringLiteral("Balance Sheet exported to Excel!"), QStringLiteral("Print Balance Sheet"),
         QStringLiteral("Balance_Sheet.pdf")},
        name, may_export);
    stock_valuation = new StatementTab(
        stock_valuation_sheet({}).columns,
        {QStringLiteral("Export Stock Valuation"), QStringLiteral("Stock_Valuation.xlsx"),
         QStringLiteral("Stock valuation report exported to Excel!"),
         QStringLiteral("Print Stock Valuation"), QStringLiteral("Stock_Valuation.pdf")},
        name, may_export);
    tabs = new QTabWidget();
    tabs->addTab(trial_balance, QStringLiteral("Trial Balance"));
    // "&&" shows one ampersand rather than making a shortcut.
    tabs->addTab(profit_and_loss, QStringLiteral("Profit && Loss"));
    tabs->addTab(balance_sheet, QStringLiteral("Balance Sheet"));
    tabs->addTab(stock_valuation, QStringLiteral("Stock Valuation"));
    layout->addWidget(tabs, 1);
    for (StatementTab* tab : {trial_balance, profit_and_loss, balance_sheet}) {
        connect(tab, &StatementTab::account_activated, this, [this](qint64 account_id) {
            // The period is read when the row is activated, so the ledger uses the dates on
            // screen, which may differ from the dates last generated.
            const DatePeriod p = period->period();
            emit account_ledger_requested(account_id, qdate(p.from), qdate(p.to));
        });
    }
    // The page handles its own signal, so the ledger opens even when nothing else is connected;
    // any other receiver gets the same account and dates.
    connect(this, &ReportsPage::account_ledger_requested, this,
            [this](qint64 account_id, const QDate& from, const QDate& to) {
                open_account_ledger(this, session, company_id, account_id, from_qdate(from),
                                    from_qdate(to), &access());
            });

    // The period last chosen in this run, else the financial year to today.
    const Date today = Clock::current()->today();
    // set_period also selects the matching quick choice, so a remembered preset period shows by
    // its name.
    period->set_period(
        remembered_period().value_or(DatePeriod{financial_year_start(today), today}));
    refresh_reports();
}

QString ReportsPage::company_name() {
    const auto company = CompanyService(session).get_company(company_id);
    // Empty when the company is not found.
    return company ? company->name : QString();
}

// An error from any of the reports lands in one box; refresh_reports does not catch errors itself.
void ReportsPage::generate() {
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to generate reports: %1"), [this] { refresh_reports(); });
}

void ReportsPage::refresh_reports() {
    const DatePeriod p = period->period();
    const StockInStatements stock =
        without_stock->isChecked() ? StockInStatements::EXCLUDED : StockInStatements::INCLUDED;
    ReportService reports(session);
    // The profit and loss refuses a reversed period before anything changes on screen.
    const ProfitAndLoss pl = reports.get_profit_and_loss(company_id, p.from, p.to, stock);
    // The trial balance and balance sheet are as at the period's end. Only the profit and loss
    // uses both dates, and the stock valuation takes no date.
    trial_balance->show_sheet(trial_balance_sheet(reports.get_trial_balance(company_id, p.to)));
    profit_and_loss->show_sheet(profit_and_loss_sheet(pl));
    balance_sheet->show_sheet(
        balance_sheet_sheet(reports.get_balance_sheet(company_id, p.to, stock)));
    stock_valuation->show_sheet(
        stock_valuation_sheet(reports.get_stock_valuation_report(company_id)));
    // Remembered only after every report has been shown, so a failed generate leaves the earlier
    // period for the next page.
    remembered_period() = p;
}

}  // namespace orv
