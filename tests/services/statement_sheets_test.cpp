// How the statements are laid out for the screen, the workbook and the page.
#include <gtest/gtest.h>

#include "app/services/statement_sheets.h"

namespace orv {
namespace {

Decimal d(const char* text) {
    return Decimal::parse(text);
}

QStringList cells_of(const std::vector<ReportLine>& lines, std::size_t i) {
    return i < lines.size() ? lines[i].cells : QStringList();
}

TEST(StatementSheets, ProfitAndLossSummaryRowForProfitLossAndNothing) {
    struct Case {
        const char* what;
        std::vector<StatementRow> income;
        std::vector<StatementRow> expense;
        QStringList summary;
    };
    const StatementRow sales{1, "4001", "Sales Account", "Sales", d("2500.0000")};
    const StatementRow rent{2, "5100", "Rent", "Indirect Expenses", d("4000.0000")};
    const Case cases[] = {
        {"no postings", {}, {}, {"NET PROFIT / LOSS", "TOTAL", "Net Profit", "Summary", "₹ 0.00"}},
        {"a net loss of 1500",
         {sales},
         {rent},
         {"NET PROFIT / LOSS", "TOTAL", "Net Loss", "Summary", "-₹ 1,500.00"}},
        {"a profit",
         {sales},
         {},
         {"NET PROFIT / LOSS", "TOTAL", "Net Profit", "Summary", "₹ 2,500.00"}},
    };
    for (const auto& c : cases) {
        ProfitAndLoss pl;
        pl.start_date = Date(2026, 4, 1);
        pl.end_date = Date(2027, 3, 31);
        pl.income_rows = c.income;
        pl.expense_rows = c.expense;
        for (const auto& r : c.income) pl.total_income += r.amount;
        for (const auto& r : c.expense) pl.total_expense += r.amount;
        pl.net_profit = pl.total_income - pl.total_expense;
        pl.is_profit = pl.net_profit.sign() >= 0;
        const StatementSheet s = profit_and_loss_sheet(pl);
        ASSERT_EQ(s.lines.size(), c.income.size() + c.expense.size() + 1) << c.what;
        EXPECT_EQ(s.lines.back().cells, c.summary) << c.what;
        EXPECT_EQ(s.period, "01-04-2026 to 31-03-2027");
    }
}

TEST(StatementSheets, WithStockTheTradingAccountComesFirst) {
    ProfitAndLoss pl;
    pl.start_date = Date(2026, 4, 1);
    pl.end_date = Date(2026, 4, 30);
    TradingAccount t;
    t.sales_rows = {{1, "4001", "Sales Account", "Sales Accounts", d("1000")}};
    t.purchase_rows = {{2, "5001", "Purchase Account", "Purchase Accounts", d("800")}};
    t.sales = d("1000");
    t.opening_stock = d("200");
    t.purchases = d("800");
    t.closing_stock = d("400");
    t.cost_of_goods_sold = d("600");
    t.gross_profit = d("400");
    pl.trading = t;
    pl.expense_rows = {{3, "5100", "Rent", "Indirect Expenses", d("100")}};
    pl.income_rows = {{4, "4100", "Interest", "Indirect Incomes", d("10")}};
    pl.total_expense = d("100");
    pl.total_income = d("10");
    pl.net_profit = d("310");
    const StatementSheet s = profit_and_loss_sheet(pl);
    const std::vector<QStringList> expected = {
        {"Sales", "4001", "Sales Account", "Sales Accounts", "₹ 1,000.00"},
        {"Trading", "", "Opening Stock", "Stock", "₹ 200.00"},
        {"Purchases", "5001", "Purchase Account", "Purchase Accounts", "₹ 800.00"},
        {"Trading", "", "Closing Stock", "Stock", "₹ 400.00"},
        {"Trading", "", "Cost of Goods Sold", "Summary", "₹ 600.00"},
        {"GROSS PROFIT / LOSS", "TOTAL", "Gross Profit", "Summary", "₹ 400.00"},
        {"Other Income", "4100", "Interest", "Indirect Incomes", "₹ 10.00"},
        {"Expense", "5100", "Rent", "Indirect Expenses", "₹ 100.00"},
        {"NET PROFIT / LOSS", "TOTAL", "Net Profit", "Summary", "₹ 310.00"},
    };
    ASSERT_EQ(s.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(s.lines[i].cells, expected[i]) << i;
    EXPECT_EQ(s.lines[0].account_id, 1);
    EXPECT_EQ(s.lines[1].account_id, 0);
}

TEST(StatementSheets, BalanceSheetCarriesClosingStockOnlyWhenGiven) {
    BalanceSheet bs;
    bs.as_of_date = Date(2027, 3, 31);
    bs.asset_rows = {{1, "1001", "Cash", "Cash-in-Hand", d("500")}};
    bs.equity_rows = {{2, "3001", "Capital", "Capital Account", d("500")}};
    bs.total_assets = bs.total_equity = bs.total_equity_and_liabilities = d("500");
    const StatementSheet without = balance_sheet_sheet(bs);
    ASSERT_EQ(without.lines.size(), 3u);
    EXPECT_EQ(without.lines.back().cells,
              QStringList({"Equity", "PL_PROFIT", "Current Period Net Profit / (Loss)",
                           "Retained Earnings", "₹ 0.00"}));

    bs.closing_stock = d("1250");
    const StatementSheet with = balance_sheet_sheet(bs);
    ASSERT_EQ(with.lines.size(), 4u);
    EXPECT_EQ(with.lines[1].cells,
              QStringList({"Asset", "", "Closing Stock", "Stock-in-Hand", "₹ 1,250.00"}));
    EXPECT_EQ(with.period, "As of 31-03-2027");
}

TEST(StatementSheets, TrialBalanceShowsADashForAnEmptySideAndTotalsTheOpeningDifference) {
    TrialBalance tb;
    tb.as_of_date = Date(2026, 9, 30);
    tb.rows = {{1, "1200", "Local Mart", "Sundry Debtors", "Asset", d("5000"), d("0")},
               {2, "4001", "Sales Account", "Sales Accounts", "Income", d("0"), d("1000")},
               {3, "1001", "Cash", "Cash-in-Hand", "Asset", d("1000"), d("0")}};
    tb.total_debit = d("6000");
    tb.total_credit = d("1000");
    tb.is_balanced = false;
    tb.difference = d("5000");
    tb.opening_difference = d("5000");  // the customer's opening balance
    const StatementSheet s = trial_balance_sheet(tb);
    EXPECT_EQ(cells_of(s.lines, 0),
              QStringList({"1200", "Local Mart", "Sundry Debtors", "₹ 5,000.00", "-"}));
    EXPECT_EQ(cells_of(s.lines, 1),
              QStringList({"4001", "Sales Account", "Sales Accounts", "-", "₹ 1,000.00"}));
    ASSERT_EQ(s.totals.size(), 2u);
    EXPECT_EQ(s.totals[0].cells,
              QStringList({"", "Difference in opening balances", "", "-", "₹ 5,000.00"}));
    EXPECT_EQ(s.totals[1].cells, QStringList({"", "Total", "", "₹ 6,000.00", "₹ 6,000.00"}));
    EXPECT_TRUE(s.notes.isEmpty());  // balanced apart from the openings

    // The printed form lists the lines shown, then the totals.
    const PrintedReport printed = s.printed("Acme Traders", {s.lines[1]});
    ASSERT_EQ(printed.lines.size(), 3u);
    EXPECT_EQ(printed.lines[0].cells[1], "Sales Account");
    EXPECT_EQ(printed.lines[2].kind, ReportLineKind::TOTAL);
    EXPECT_EQ(printed.columns.size(), 5u);
    EXPECT_TRUE(printed.columns[3].amount);
    EXPECT_FALSE(printed.columns[1].amount);
}

}  // namespace
}  // namespace orv
