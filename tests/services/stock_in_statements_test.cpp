// The value of stock in the profit and loss and the balance sheet, and the
// stock value at a past date that both read.
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "app/database/database_setup.h"
#include "app/services/accounting_service.h"
#include "app/services/inventory_service.h"
#include "app/services/purchase_service.h"
#include "app/services/report_service.h"
#include "app/services/sales_service.h"
#include "app/utils/clock.h"
#include "support/trading_test.h"

namespace orv {
namespace {

class StockInStatementsTest : public test::TradingTest {
protected:
    void SetUp() override {
        override_ = std::make_unique<ClockOverride>(
            std::make_shared<FixedClock>(DateTime(Date(2026, 9, 15), 6)));
        TradingTest::SetUp();
    }
    void TearDown() override {
        TradingTest::TearDown();
        override_.reset();
    }
    void sell(std::int64_t product, const char* qty, const char* price, Date day) {
        SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = local_customer_,
                          .warehouse_id = warehouse_,
                          .invoice_date = day,
                          .items = {{.product_id = product,
                                     .quantity = Decimal::parse(qty),
                                     .unit_price = Decimal::parse(price)}}});
        session().commit();
    }
    void buy(std::int64_t product, const char* qty, const char* price, Date day) {
        PurchaseService(session()).create_purchase_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .supplier_id = supplier_,
                          .warehouse_id = warehouse_,
                          .bill_date = day,
                          .items = {{.product_id = product,
                                     .quantity = Decimal::parse(qty),
                                     .unit_price = Decimal::parse(price)}}});
        session().commit();
    }
    // A product brought in with opening stock on `day` (no voucher).
    std::int64_t with_opening(const QString& name, const char* qty, const char* rate, Date day) {
        const auto id = InventoryService(session())
                            .create_product(company_id_, {.financial_year_id = fy_id_,
                                                          .name = name,
                                                          .unit_id = unit_,
                                                          .opening_quantity = Decimal::parse(qty),
                                                          .opening_rate = Decimal::parse(rate),
                                                          .warehouse_id = warehouse_,
                                                          .opening_date = day})
                            .id;
        session().commit();
        return id;
    }
    void rent(const char* amount, Date day) {
        AccountingService accounting(session());
        const auto expense = accounting._get_or_create_account(
            company_id_, "RENT", "Shop Rent", group_id("Indirect / Operating Expenses"));
        accounting.post_journal_entry(
            company_id_, fy_id_, day, "Journal Entry",
            {{.account_id = expense.id, .debit = Decimal::parse(amount)},
             {.account_id = account_id("CASH01"), .credit = Decimal::parse(amount)}});
        session().commit();
    }
    std::int64_t group_id(const char* name) {
        return value_as_int(session().scalar(
                                "SELECT id FROM account_groups WHERE company_id = ? AND name = ?",
                                {company_id_, QString(name)}))
            .value_or(0);
    }

    // Straight from the ledger, row by row: the value of all goods at the end of
    // `day`, and the cost at which goods left (at the average of the moment)
    // within [from, day].
    struct Reference {
        Decimal value;
        Decimal cost_of_sales;
    };
    Reference reference(const Date& day, const Date& from = Date(1900, 1, 1)) {
        std::map<std::int64_t, WeightedAverage> states;
        Decimal cost;
        for (const auto& r : session().query(
                 "SELECT l.product_id, l.quantity_in, l.total_value, l.quantity_out, "
                 "l.transaction_type, l.transaction_date FROM stock_ledger l JOIN products p ON "
                 "p.id = l.product_id WHERE l.company_id = ? AND p.is_service = 0 AND "
                 "l.transaction_date <= ? ORDER BY l.product_id, l.transaction_date, l.id",
                 {company_id_, day.to_qstring()})) {
            WeightedAverage& wa = states[r.int_at(0)];
            const Decimal before = wa.pool;
            wa.apply(decimal_from_db(r[1], 4), decimal_from_db(r[2], 4), decimal_from_db(r[3], 4),
                     leaves_at_own_value(r.text_at(4)));
            if (r.text_at(5) >= from.to_qstring() && decimal_from_db(r[3], 4).sign() > 0)
                cost += before - wa.pool;
        }
        Decimal value = Decimal::parse("0.0000");
        for (const auto& [id, wa] : states) value += wa.result().total_value;
        return {value, cost};
    }

    std::unique_ptr<ClockOverride> override_;
};

std::map<QString, QString> by_code(const std::vector<StatementRow>& rows) {
    std::map<QString, QString> out;
    for (const auto& r : rows) out[r.code] = r.amount.to_qstring();
    return out;
}

// A small shop's quarter, checked by hand: opening stock entered with the
// product on the first day, a purchase, a sale, rent.
TEST_F(StockInStatementsTest, ATradingAccountOnAFixedBook) {
    const auto ink = with_opening("Ink", "10", "100", Date(2026, 4, 1));
    buy(ink, "10", "130", Date(2026, 5, 10));
    sell(ink, "5", "200", Date(2026, 6, 15));
    rent("100", Date(2026, 6, 1));
    ReportService reports(session());

    const auto pl = reports.get_profit_and_loss(company_id_, Date(2026, 4, 1), Date(2026, 6, 30),
                                                StockInStatements::INCLUDED);
    ASSERT_TRUE(pl.trading);
    const TradingAccount& t = *pl.trading;
    EXPECT_EQ(t.opening_stock.to_string(), "1000.0000");  // the opening row, inside the period
    EXPECT_EQ(t.purchases.to_string(), "1300.0000");
    EXPECT_EQ(t.closing_stock.to_string(), "1725.0000");      // 15 at 115
    EXPECT_EQ(t.cost_of_goods_sold.to_string(), "575.0000");  // 5 at 115
    EXPECT_EQ(t.sales.to_string(), "1000.0000");
    EXPECT_EQ(t.gross_profit.to_string(), "425.0000");
    EXPECT_EQ(by_code(t.sales_rows), (std::map<QString, QString>{{"SALES01", "1000.0000"}}));
    EXPECT_EQ(by_code(t.purchase_rows), (std::map<QString, QString>{{"PUR01", "1300.0000"}}));
    // The other income and expenses stay below the gross profit.
    EXPECT_TRUE(pl.income_rows.empty());
    EXPECT_EQ(by_code(pl.expense_rows), (std::map<QString, QString>{{"RENT", "100.0000"}}));
    EXPECT_EQ(pl.total_income.to_string(), "0.0000");
    EXPECT_EQ(pl.total_expense.to_string(), "100.0000");
    EXPECT_EQ(pl.net_profit.to_string(), "325.0000");
    EXPECT_TRUE(pl.is_profit);

    // Without stock: the rows and figures the statements always gave.
    const auto plain =
        reports.get_profit_and_loss(company_id_, Date(2026, 4, 1), Date(2026, 6, 30));
    EXPECT_FALSE(plain.trading);
    EXPECT_EQ(by_code(plain.income_rows), (std::map<QString, QString>{{"SALES01", "1000.0000"}}));
    EXPECT_EQ(by_code(plain.expense_rows),
              (std::map<QString, QString>{{"PUR01", "1300.0000"}, {"RENT", "100.0000"}}));
    EXPECT_EQ(plain.net_profit.to_string(), "-400.0000");
    EXPECT_FALSE(plain.is_profit);

    // The balance sheet on the period's last day: stock among the assets, the
    // same profit, and the opening stock in the difference in opening balances.
    const auto bs =
        reports.get_balance_sheet(company_id_, Date(2026, 6, 30), StockInStatements::INCLUDED);
    const auto plain_bs = reports.get_balance_sheet(company_id_, Date(2026, 6, 30));
    ASSERT_TRUE(bs.closing_stock);
    EXPECT_FALSE(plain_bs.closing_stock);
    EXPECT_EQ(bs.closing_stock->to_string(), "1725.0000");
    EXPECT_EQ(bs.total_assets, plain_bs.total_assets + *bs.closing_stock);
    EXPECT_EQ(by_code(bs.asset_rows), by_code(plain_bs.asset_rows));
    EXPECT_EQ(bs.current_period_profit, pl.net_profit);
    EXPECT_EQ(bs.opening_difference, plain_bs.opening_difference + Decimal(1000));
    EXPECT_TRUE(bs.balanced_apart_from_openings());
    EXPECT_EQ(bs.total_assets - bs.total_equity_and_liabilities, bs.opening_difference);
    // The valuation report gives the same figure for that date.
    const auto valuation = reports.get_stock_valuation_report(company_id_, Date(2026, 6, 30));
    EXPECT_EQ(valuation.total_valuation, *bs.closing_stock);
    ASSERT_EQ(valuation.rows.size(), 1u);
    EXPECT_EQ(valuation.rows[0].quantity.to_string(), "15.0000");
    EXPECT_EQ(valuation.rows[0].average_rate.to_string(), "115.0000");
}

// Periods of every shape over a book with several products: opening stock
// plus purchases less closing stock is the cost of what left at weighted
// average, the closing stock is the stock valued straight from the ledger and
// the valuation report's figure, and the balance sheet balances apart from
// the openings.
TEST_F(StockInStatementsTest, TheTradingAccountAgreesWithTheLedgerForAnyPeriod) {
    const auto ink = with_opening("Ink", "10", "100", Date(2026, 4, 1));
    const auto late = with_opening("Late arrival", "4", "25", Date(2026, 6, 10));
    buy(ink, "10", "130", Date(2026, 5, 10));
    buy(pen_, "20", "33.33", Date(2026, 5, 12));
    sell(ink, "5", "200", Date(2026, 6, 15));
    sell(pen_, "7", "50", Date(2026, 6, 15));
    buy(pen_, "3", "41", Date(2026, 7, 5));
    sell(late, "1", "40", Date(2026, 7, 8));
    sell(pen_, "16", "45", Date(2026, 7, 20));  // all there was
    buy(bag_, "9", "60", Date(2026, 8, 31));
    ReportService reports(session());

    struct Period {
        const char* name;
        Date from, to;
    };
    const Period periods[] = {
        {"the year so far", Date(2026, 4, 1), Date(2026, 9, 15)},
        {"a quarter", Date(2026, 4, 1), Date(2026, 6, 30)},
        {"after the first opening stock", Date(2026, 5, 1), Date(2026, 6, 30)},
        {"a month", Date(2026, 7, 1), Date(2026, 7, 31)},
        {"ragged ends", Date(2026, 6, 12), Date(2026, 7, 6)},
        {"one day", Date(2026, 6, 15), Date(2026, 6, 15)},
        {"a quiet day", Date(2026, 8, 1), Date(2026, 8, 1)},
        {"a month's last day", Date(2026, 8, 31), Date(2026, 8, 31)},
    };
    for (const auto& p : periods) {
        SCOPED_TRACE(p.name);
        const auto pl =
            reports.get_profit_and_loss(company_id_, p.from, p.to, StockInStatements::INCLUDED);
        const auto plain = reports.get_profit_and_loss(company_id_, p.from, p.to);
        ASSERT_TRUE(pl.trading);
        const TradingAccount& t = *pl.trading;
        const Reference end = reference(p.to, p.from);
        EXPECT_EQ(t.closing_stock, end.value);
        EXPECT_EQ(t.closing_stock,
                  reports.get_stock_valuation_report(company_id_, p.to).total_valuation);
        EXPECT_EQ(t.cost_of_goods_sold, t.opening_stock + t.purchases - t.closing_stock);
        // Each product's value is rounded to the paisa's hundredth on its own.
        EXPECT_LE((t.cost_of_goods_sold - end.cost_of_sales).abs(), Decimal::parse("0.0005"))
            << t.cost_of_goods_sold.to_string() << " " << end.cost_of_sales.to_string();
        // Stock only moves the line between gross and net: the ledger's own
        // figures are those of the plain statement.
        EXPECT_EQ(pl.net_profit - plain.net_profit, t.closing_stock - t.opening_stock);

        const auto bs = reports.get_balance_sheet(company_id_, p.to, StockInStatements::INCLUDED);
        EXPECT_EQ(*bs.closing_stock, t.closing_stock);
        EXPECT_TRUE(bs.balanced_apart_from_openings());
    }
    // The year from its first day is the balance sheet's profit.
    EXPECT_EQ(reports.get_balance_sheet(company_id_, Date(2026, 7, 31), StockInStatements::INCLUDED)
                  .current_period_profit,
              reports
                  .get_profit_and_loss(company_id_, Date(2026, 4, 1), Date(2026, 7, 31),
                                       StockInStatements::INCLUDED)
                  .net_profit);
    // Before the first movement there is no stock at all.
    EXPECT_EQ(InventoryService(session()).stock_value_at(company_id_, Date(2026, 3, 31)),
              Decimal());
}

TEST_F(StockInStatementsTest, ABackDatedPurchaseChangesBothStatementsAsTheFullComputation) {
    const auto ink = with_opening("Ink", "10", "100", Date(2026, 4, 1));
    buy(ink, "10", "130", Date(2026, 5, 10));
    sell(ink, "5", "200", Date(2026, 6, 15));
    sell(ink, "2", "200", Date(2026, 7, 3));
    ReportService reports(session());
    const auto quarter = [&] {
        return reports.get_profit_and_loss(company_id_, Date(2026, 4, 1), Date(2026, 6, 30),
                                           StockInStatements::INCLUDED);
    };
    const auto before = quarter();
    EXPECT_EQ(before.trading->closing_stock.to_string(), "1725.0000");

    // Entered in September, dated in May: the months already kept move with it.
    buy(ink, "5", "190", Date(2026, 5, 20));
    const auto after = quarter();
    EXPECT_EQ(after.trading->purchases.to_string(), "2250.0000");
    EXPECT_EQ(after.trading->closing_stock.to_string(), "2600.0000");      // 20 at 130
    EXPECT_EQ(after.trading->cost_of_goods_sold.to_string(), "650.0000");  // 5 at 130
    EXPECT_EQ(after.net_profit - before.net_profit, Decimal(-75));
    const auto bs =
        reports.get_balance_sheet(company_id_, Date(2026, 7, 10), StockInStatements::INCLUDED);
    EXPECT_EQ(bs.closing_stock->to_string(), "2340.0000");  // 18 at 130
    EXPECT_TRUE(bs.balanced_apart_from_openings());

    // The same figures with nothing kept: every product computed from its rows.
    session().execute("DELETE FROM stock_month_states");
    session().execute("DELETE FROM stock_valuation_state");
    session().commit();
    const auto full = quarter();
    EXPECT_EQ(full.trading->closing_stock, after.trading->closing_stock);
    EXPECT_EQ(full.net_profit, after.net_profit);
    EXPECT_EQ(
        *reports.get_balance_sheet(company_id_, Date(2026, 7, 10), StockInStatements::INCLUDED)
             .closing_stock,
        *bs.closing_stock);
}

// The value at every date of a book written in random order (back-dated rows,
// rows another program wrote, a file whose month states are missing) is the
// value replayed from the ledger.
TEST_F(StockInStatementsTest, TheValueAtADateIsTheLedgersWhateverWasKept) {
    std::mt19937 rng(21);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const std::int64_t products[] = {pen_, bag_,
                                     with_opening("Ink", "6", "12.5", Date(2026, 4, 2))};
    const Date first(2026, 4, 1);
    InventoryService inventory(session());
    auto movement = [&](int i) {
        const Date day = first.add_days(pick(160));
        const bool in = pick(3) != 0;
        const QString qty = QString::number(1 + pick(9));
        inventory.record_stock_movement(
            company_id_, {.financial_year_id = fy_id_,
                          .product_id = products[i % 3],
                          .warehouse_id = warehouse_,
                          .transaction_date = day,
                          .transaction_type = in ? "Purchase In" : "Sales Out",
                          .voucher_type = "Test",
                          .quantity_in = in ? Decimal::parse(qty) : Decimal(),
                          .quantity_out = in ? Decimal() : Decimal::parse(qty),
                          .unit_rate = Decimal::parse(QString::number(10 + pick(90)) + ".37")});
        session().commit();
    };
    auto expect_all_dates = [&](const char* when) {
        SCOPED_TRACE(when);
        for (Date d = first.add_days(-1); d <= first.add_days(165); d = d.add_days(1)) {
            ASSERT_EQ(inventory.stock_value_at(company_id_, d), reference(d).value)
                << d.to_qstring().toStdString();
        }
    };
    for (int i = 0; i < 40; ++i) movement(i);
    expect_all_dates("written through the service");

    session().execute(
        "INSERT INTO stock_ledger (company_id, financial_year_id, product_id, warehouse_id, "
        "transaction_date, created_at, transaction_type, voucher_type, quantity_in, quantity_out, "
        "unit_rate, total_value) VALUES (?, ?, ?, ?, '2026-05-03', '2026-05-03 00:00:00.000000', "
        "'Adjustment Add', 'Manual', 5, 0, 100, 500)",
        {company_id_, fy_id_, pen_, warehouse_});
    session().commit();
    expect_all_dates("a row another program wrote");

    // The per-month totals are what the month states add up to, however they
    // were rewritten (appended, rebuilt after a back-dated row).
    auto expect_totals_in_step = [&] {
        const char* totals =
            "SELECT company_id, month, value_e4 FROM stock_value_months WHERE value_e4 != 0 ORDER "
            "BY 1, 2";
        const char* from_states =
            "SELECT company_id, month, SUM(step) FROM (SELECT company_id, month, value_e4 - "
            "coalesce(lag(value_e4) OVER (PARTITION BY product_id ORDER BY month), 0) AS step "
            "FROM stock_month_states) GROUP BY 1, 2 HAVING SUM(step) != 0 ORDER BY 1, 2";
        auto rows = [&](const char* sql) {
            std::vector<QString> out;
            for (const auto& r : session().query(sql)) {
                out.push_back(r.text_at(0) + " " + r.text_at(1) + " " + r.text_at(2));
            }
            return out;
        };
        EXPECT_EQ(rows(totals), rows(from_states));
        EXPECT_FALSE(rows(totals).empty());
    };
    expect_totals_in_step();

    // A file of a build that kept no month states: they are built afresh and
    // the kept states are not trusted until each product moves again.
    session().exec_script("DROP TABLE stock_value_months; DROP TABLE stock_month_states");
    session().commit();
    session().close();
    init_db();
    expect_all_dates("month states missing");
    for (int i = 40; i < 46; ++i) movement(i);  // each product rebuilds what it keeps
    expect_all_dates("after new movements");
    EXPECT_GT(value_as_int(session().scalar("SELECT count(*) FROM stock_month_states")).value_or(0),
              3);
    expect_totals_in_step();

    // A file of a build whose month states carried no value: it gains them.
    session().exec_script(
        "DROP TRIGGER trg_stock_value_month_insert; DROP TRIGGER trg_stock_value_month_delete; "
        "DROP TRIGGER trg_stock_value_month_update; DROP TABLE stock_value_months; ALTER TABLE "
        "stock_month_states DROP COLUMN value_e4");
    session().commit();
    session().close();
    init_db();
    expect_all_dates("month states without their value");
    expect_totals_in_step();
}

}  // namespace
}  // namespace orv
