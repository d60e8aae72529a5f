#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/session.h"
#include "app/services/inventory_service.h"

namespace orv {

struct MonthlyTotal {
    Date month_start;
    QString label;  // "Jul 2026"
    Decimal sales;
    Decimal purchases;
};

struct DashboardKpis {
    Decimal today_sales;
    Decimal today_purchases;
    Decimal today_receipts;
    Decimal today_payments;
    Decimal total_sales_fy;  // the current financial year
    Decimal total_purchases_fy;
    Decimal month_sales;  // the current calendar month
    Decimal month_purchases;
    Decimal net_profit;
    bool is_profitable = true;
    Decimal outstanding_receivables;  // the open invoices' balances
    Decimal total_receivable;         // and the customers' opening balances still due
    Decimal outstanding_payables;     // the open bills' balances
    Decimal total_payable;            // and the suppliers' opening balances still due
    Decimal cash_balance;
    Decimal bank_balance;
    Decimal total_cash_and_bank;
    Decimal stock_valuation;
    Decimal inventory_valuation;
    std::int64_t low_stock_count = 0;
    std::int64_t low_stock_items_count = 0;
    // Products whose quantity stands below zero (valued at 0).
    std::int64_t oversold_count = 0;
    std::int64_t overdue_invoices_count = 0;
    std::int64_t pending_bills_count = 0;
    std::vector<MonthlyTotal> monthly;  // the last six months, oldest first
};

struct TrialBalanceRow {
    std::int64_t account_id = 0;
    QString code;
    QString name;
    QString group_name;
    QString nature;
    Decimal debit;
    Decimal credit;
};

struct TrialBalance {
    Date as_of_date;
    std::vector<TrialBalanceRow> rows;
    Decimal total_debit;
    Decimal total_credit;
    bool is_balanced = true;
    Decimal difference;
    // Opening debits less opening credits. An opening balance has no counterpart
    // in the book, so this is what a sound book's totals differ by.
    Decimal opening_difference;
    // The totals differ, and by exactly the opening balances.
    bool balanced_apart_from_openings() const {
        return !is_balanced && total_debit - total_credit == opening_difference;
    }
};

struct StatementRow {
    std::int64_t account_id = 0;
    QString code;
    QString name;
    QString group;
    Decimal amount;
};

// Whether the statements carry the value of stock (a trading account in the
// profit and loss, "Closing Stock" among the assets) or only the ledger's
// accounts, as they always have.
enum class StockInStatements { EXCLUDED, INCLUDED };

// The trading section of a profit and loss that carries stock.
struct TradingAccount {
    std::vector<StatementRow> sales_rows;     // the sales accounts
    std::vector<StatementRow> purchase_rows;  // the purchase accounts
    Decimal sales;
    Decimal opening_stock;  // at the period's start, with opening-stock rows dated inside it
    Decimal purchases;
    Decimal closing_stock;       // at the period's end, at weighted average
    Decimal cost_of_goods_sold;  // opening_stock + purchases - closing_stock
    Decimal gross_profit;        // sales - cost_of_goods_sold
};

struct ProfitAndLoss {
    Date start_date;
    Date end_date;
    std::vector<StatementRow> income_rows;
    std::vector<StatementRow> expense_rows;
    Decimal total_income;
    Decimal total_expense;
    Decimal net_profit;
    bool is_profit = true;
    // Set when stock is included; income_rows and expense_rows then hold the
    // other income and expenses, and net_profit starts from the gross profit.
    std::optional<TradingAccount> trading;
};

struct BalanceSheet {
    Date as_of_date;
    std::vector<StatementRow> asset_rows;
    std::vector<StatementRow> liability_rows;
    std::vector<StatementRow> equity_rows;
    Decimal total_assets;
    Decimal total_liabilities;
    Decimal total_equity;
    Decimal current_period_profit;
    Decimal total_equity_and_liabilities;
    bool is_balanced = true;
    // Set when stock is included: "Closing Stock" among the assets.
    std::optional<Decimal> closing_stock;
    // Opening debits less opening credits of the accounts shown here.
    Decimal opening_difference;
    bool balanced_apart_from_openings() const {
        return !is_balanced && total_assets - total_equity_and_liabilities == opening_difference;
    }
};

struct StockValuationRow {
    std::int64_t product_id = 0;
    QString sku;
    QString name;
    QString unit;
    Decimal quantity;
    Decimal average_rate;
    Decimal total_value;
    Decimal selling_price;
    Decimal potential_sales_value;
};

struct StockValuationReport {
    // The date the stock is valued at the end of; none: after every movement.
    std::optional<Date> as_of_date;
    std::vector<StockValuationRow> rows;
    Decimal total_valuation;
    std::int64_t product_count = 0;
    // "Sold beyond stock": products below zero, told apart from the valued rows.
    // At a date these are the products below zero then, without the warehouse
    // split and last movement (which describe today).
    std::vector<OversoldProduct> sold_beyond_stock;
};

// The financial statements and dashboard figures, read from the books on
// demand with exact sums. Nothing here writes.
class ReportService {
public:
    explicit ReportService(Session& session) : session_(session), inventory_(session) {}

    DashboardKpis get_dashboard_kpis(std::int64_t company_id);
    TrialBalance get_trial_balance(std::int64_t company_id,
                                   std::optional<Date> as_of_date = std::nullopt);
    // Refuses a period whose start is after its end.
    ProfitAndLoss get_profit_and_loss(std::int64_t company_id, const Date& start_date,
                                      const Date& end_date,
                                      StockInStatements stock = StockInStatements::EXCLUDED);
    BalanceSheet get_balance_sheet(std::int64_t company_id,
                                   std::optional<Date> as_of_date = std::nullopt,
                                   StockInStatements stock = StockInStatements::EXCLUDED);
    // With a date: the stock at the end of that day, the figure the statements
    // carry for it.
    StockValuationReport get_stock_valuation_report(std::int64_t company_id,
                                                    std::optional<Date> as_of_date = std::nullopt);

    // Sales and purchase totals of the six calendar months up to the given one.
    std::vector<MonthlyTotal> monthly_totals(std::int64_t company_id, const Date& in_month);

private:
    Session& session_;
    InventoryService inventory_;
};

}  // namespace orv
