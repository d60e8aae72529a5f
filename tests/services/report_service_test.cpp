/*
 * Checks the report service's trial balance, profit and loss, balance sheet, stock valuation and
 * dashboard figures. The books behind them are built through the sales, purchase, payment, party,
 * accounting and inventory services, and are sometimes altered in direct SQL to mimic another
 * program writing to the same database. ReportTest installs a fixed clock before the trading
 * fixture's own setup, so "today" and any default as-of date fall on one known day, and it removes
 * the clock only after teardown. Many expectations are cross-checked against independent
 * computations: brute-force SQL sums, a full weighted-average recomputation, and the book check
 * service.
 */
#include <gtest/gtest.h>

#include "app/services/accounting_service.h"
#include "app/services/book_check_service.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/purchase_service.h"
#include "app/services/report_service.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"
#include "support/trading_test.h"

namespace orv {
namespace {

class ReportTest : public test::TradingTest {
protected:
    // The clock override goes in before TradingTest::SetUp, so anything the base setup dates
    // already sees the fixed time. TearDown reverses the order and drops the override only after
    // the base has finished.
    void SetUp() override {
        clock_ = std::make_shared<FixedClock>(DateTime(Date(2026, 7, 15), 6));
        override_ = std::make_unique<ClockOverride>(clock_);
        TradingTest::SetUp();
    }
    void TearDown() override {
        TradingTest::TearDown();
        override_.reset();
    }
    // Creates and commits one single-line sales invoice to the local customer from the fixture
    // warehouse, and returns it. buy does the same for a purchase bill from the fixture supplier.
    SalesInvoice sell(std::int64_t product, const char* qty, const char* price, Date day) {
        const auto inv = SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = local_customer_,
                          .warehouse_id = warehouse_,
                          .invoice_date = day,
                          .items = {{.product_id = product,
                                     .quantity = Decimal::parse(qty),
                                     .unit_price = Decimal::parse(price)}}});
        session().commit();
        return inv;
    }
    PurchaseInvoice buy(std::int64_t product, const char* qty, const char* price, Date day) {
        const auto bill = PurchaseService(session()).create_purchase_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .supplier_id = supplier_,
                          .warehouse_id = warehouse_,
                          .bill_date = day,
                          .items = {{.product_id = product,
                                     .quantity = Decimal::parse(qty),
                                     .unit_price = Decimal::parse(price)}}});
        session().commit();
        return bill;
    }
    // The fixed clock, and the override whose reset in TearDown ends its use.
    std::shared_ptr<FixedClock> clock_;
    std::unique_ptr<ClockOverride> override_;
};

TEST_F(ReportTest, AFreshCompanyIsBalancedAndEmpty) {
    ReportService reports(session());
    // Without a date argument, the trial balance takes its as-of date from the fixed clock.
    const auto tb = reports.get_trial_balance(company_id_);
    EXPECT_TRUE(tb.rows.empty());
    EXPECT_TRUE(tb.is_balanced);
    EXPECT_EQ(tb.total_debit.to_string(), "0.0000");
    EXPECT_EQ(tb.as_of_date, Date(2026, 7, 15));
    const auto pl = reports.get_profit_and_loss(company_id_, Date(2026, 4, 1), Date(2027, 3, 31));
    EXPECT_TRUE(pl.income_rows.empty());
    // A zero result counts as a profit, not a loss.
    EXPECT_TRUE(pl.is_profit);
    EXPECT_EQ(pl.net_profit.to_string(), "0.0000");
    EXPECT_TRUE(reports.get_balance_sheet(company_id_).is_balanced);
}

TEST_F(ReportTest, StatementsFollowTheLedger) {
    // Sale: 4 × 250 = 1000 plus 180 tax. Purchase: 1000 plus 180 tax.
    sell(pen_, "4", "250", Date(2026, 7, 15));        // 1000 + 180 tax, today
    buy(pen_, "10", "100", Date(2026, 5, 1));         // 1000 + 180 input tax
    AccountingService(session()).post_journal_entry(  // after the reference date below
        company_id_, fy_id_, Date(2026, 12, 1), "Journal Entry",
        {{.account_id = account_id("CASH01"), .debit = Decimal(50)},
         {.account_id = account_id("CAP01"), .credit = Decimal(50)}});
    session().commit();
    ReportService reports(session());

    const auto tb = reports.get_trial_balance(company_id_, Date(2026, 7, 31));
    EXPECT_TRUE(tb.is_balanced);
    std::map<QString, std::pair<QString, QString>> rows;
    for (const auto& r : tb.rows) rows[r.code] = {r.debit.to_qstring(), r.credit.to_qstring()};
    EXPECT_EQ(rows["SALES01"], std::make_pair(QString("0.0000"), QString("1000.0000")));
    EXPECT_EQ(rows["CGST_OUT"], std::make_pair(QString("0.0000"), QString("90.0000")));
    EXPECT_EQ(rows["CGST_IN"], std::make_pair(QString("90.0000"), QString("0.0000")));
    EXPECT_FALSE(rows.count("CASH01"));  // the December voucher is later than the date
    // 2360 is the debit side: 1180 owed by the customer, 1000 of purchases and 180 of input tax.
    // It is matched by 1000 of sales, 180 of output tax and 1180 owed to the supplier.
    EXPECT_EQ(tb.total_debit.to_string(), "2360.0000");

    // Over the whole year, 1000 of sales against 1000 of purchases nets to zero. The later 50
    // journal touches only cash and capital, so it changes neither total.
    const auto pl = reports.get_profit_and_loss(company_id_, Date(2026, 4, 1), Date(2027, 3, 31));
    EXPECT_EQ(pl.total_income.to_string(), "1000.0000");
    EXPECT_EQ(pl.total_expense.to_string(), "1000.0000");
    EXPECT_TRUE(pl.is_profit);
    // A month with no postings yields no income rows rather than zero-value rows.
    EXPECT_TRUE(reports.get_profit_and_loss(company_id_, Date(2026, 8, 1), Date(2026, 8, 31))
                    .income_rows.empty());

    const auto bs = reports.get_balance_sheet(company_id_, Date(2026, 7, 31));
    EXPECT_TRUE(bs.is_balanced);
    // Input and output tax cancel out here: the duties accounts show as equal and opposite
    // liabilities.
    std::map<QString, QString> liabilities;
    for (const auto& r : bs.liability_rows) liabilities[r.code] = r.amount.to_qstring();
    EXPECT_EQ(liabilities["CGST_IN"], "-90.0000");
    EXPECT_EQ(liabilities["CGST_OUT"], "90.0000");
    EXPECT_EQ(bs.current_period_profit.to_string(), "0.0000");
}

TEST_F(ReportTest, OpeningBalancesShowAsADifferenceAndSumsAreExact) {
    // The customer's opening balance is a debit with no matching credit, so the totals differ by
    // exactly 5000.
    PartyService(session()).create_customer(
        company_id_, {.name = "Old debtor", .opening_balance = Decimal(5000)});
    session().commit();
    ReportService reports(session());
    auto tb = reports.get_trial_balance(company_id_);
    EXPECT_FALSE(tb.is_balanced);
    EXPECT_EQ(tb.difference.to_string(), "5000.0000");

    // Ten thousand lines of 0.1 add up to exactly 1000.
    AccountingService acc(session());
    // Decimal sums 10000 × 0.1 to exactly 1000. Binary floating point would drift from that.
    std::vector<JournalLineInput> lines;
    for (int i = 0; i < 10000; ++i)
        lines.push_back({.account_id = account_id("CASH01"), .debit = Decimal::parse("0.1")});
    lines.push_back({.account_id = account_id("CAP01"), .credit = Decimal(1000)});
    acc.post_journal_entry(company_id_, fy_id_, Date(2026, 7, 1), "Journal Entry", lines);
    session().commit();
    tb = reports.get_trial_balance(company_id_);
    for (const auto& r : tb.rows) {
        if (r.code == "CASH01") {
            EXPECT_EQ(r.debit.to_string(), "1000.0000");
        }
    }
    // The large entry balances on its own, so the opening difference is still the only gap.
    EXPECT_EQ(tb.difference.to_string(), "5000.0000");
}

// One-sided opening balances of banks, customers and suppliers make the totals
// differ by exactly their net: the statements say how much, and that it explains
// the whole difference; anything beyond it still reads as not balanced.
TEST_F(ReportTest, OpeningBalancesAreNamedAsTheDifferenceOfASoundBook) {
    struct Case {
        const char* name;
        const char* bank;      // the bank's opening balance (an asset, debit)
        const char* customer;  // the customer owes us (debit)
        const char* supplier;  // we owe the supplier (credit)
        // Expected net of the openings: bank plus customer minus supplier. For "all three" that is
        // 10000 + 12345678 − 4000 = 12351678. A credit surplus is negative, as in the
        // supplier-alone case.
        const char* opening_difference;
    };
    const Case cases[] = {
        {"bank alone", "10000", "0", "0", "10000.0000"},
        {"overdrawn bank", "-2500.5", "0", "0", "-2500.5000"},
        {"supplier alone", "0", "0", "4000", "-4000.0000"},
        {"all three", "10000", "12345678", "4000", "12351678.0000"},
        {"they cancel out", "0", "4000", "4000", "0.0000"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a company of its own.
        const std::int64_t company = make_other_company(QStringLiteral("Case %1").arg(++n));
        // A zero opening creates no record at all, so only non-zero openings reach the books.
        if (Decimal::parse(c.bank).sign() != 0) {
            PaymentService(session()).create_bank_account(
                company, {.account_name = "Current",
                          .bank_name = "SBI",
                          .account_number = QStringLiteral("1000%1").arg(n),
                          .opening_balance = Decimal::parse(c.bank)});
        }
        PartyService parties(session());
        if (Decimal::parse(c.customer).sign() != 0) {
            parties.create_customer(
                company, {.name = "Old debtor", .opening_balance = Decimal::parse(c.customer)});
        }
        if (Decimal::parse(c.supplier).sign() != 0) {
            parties.create_supplier(
                company, {.name = "Old creditor", .opening_balance = Decimal::parse(c.supplier)});
        }
        // The company's financial year id is read straight from SQL, with 0 if none is found. A
        // balanced 700 cash sale gives each book activity besides its openings.
        AccountingService(session()).post_journal_entry(
            company,
            value_as_int(
                session().scalar("SELECT id FROM financial_years WHERE company_id = ?", {company}))
                .value_or(0),
            Date(2026, 6, 1), "Journal Entry",
            {{.account_id = account_id("CASH01", company), .debit = Decimal(700)},
             {.account_id = account_id("SALES01", company), .credit = Decimal(700)}});
        session().commit();

        ReportService reports(session());
        const auto tb = reports.get_trial_balance(company);
        const auto bs = reports.get_balance_sheet(company);
        EXPECT_EQ(tb.opening_difference.to_string(), c.opening_difference);
        EXPECT_EQ(bs.opening_difference.to_string(), c.opening_difference);
        // The openings net to zero only in the cancel-out case.
        const bool sound = Decimal::parse(c.opening_difference).is_zero();
        // The records keep what callers read: the plain comparison and its size.
        EXPECT_EQ(tb.is_balanced, sound);
        EXPECT_EQ(bs.is_balanced, sound);
        // When only the openings differ, the difference is their absolute size. The overdrawn bank
        // gives 2500.5, not −2500.5.
        EXPECT_EQ(tb.difference, tb.opening_difference.abs());
        // This holds only when a non-zero opening difference accounts for the whole gap. A book
        // that balances outright reports false.
        EXPECT_EQ(tb.balanced_apart_from_openings(), !sound);
        EXPECT_EQ(bs.balanced_apart_from_openings(), !sound);
        expect_books_consistent(company);
    }

    // A difference the openings do not explain: a voucher line another program
    // put on a deleted account drops out of the statements.
    const std::int64_t company = make_other_company(QStringLiteral("Broken"));
    PartyService(session()).create_customer(
        company, {.name = "Old debtor", .opening_balance = Decimal(5000)});
    const std::int64_t fy =
        value_as_int(
            session().scalar("SELECT id FROM financial_years WHERE company_id = ?", {company}))
            .value_or(0);
    AccountingService(session()).post_journal_entry(
        company, fy, Date(2026, 6, 1), "Journal Entry",
        {{.account_id = account_id("CASH01", company), .debit = Decimal(700)},
         {.account_id = account_id("SALES01", company), .credit = Decimal(700)}});
    // Marking SALES01 deleted drops its 700 credit from the statements, so the gap grows to 5000 +
    // 700 = 5700 while the openings explain only 5000.
    session().execute("UPDATE accounts SET is_deleted = 1 WHERE id = ?",
                      {account_id("SALES01", company)});
    session().commit();
    ReportService reports(session());
    const auto tb = reports.get_trial_balance(company);
    EXPECT_EQ(tb.opening_difference.to_string(), "5000.0000");
    EXPECT_EQ(tb.difference.to_string(), "5700.0000");
    EXPECT_FALSE(tb.balanced_apart_from_openings());
    EXPECT_FALSE(reports.get_balance_sheet(company).balanced_apart_from_openings());
    const auto findings = BookCheckService(session()).verify_books(company);
    ASSERT_EQ(findings.size(), 1u);
    // The book check reports the one unexplained gap, quoting both the whole difference and the
    // part the openings explain.
    EXPECT_EQ(findings[0],
              "The trial balance differs by 5700.0000, of which the difference in "
              "opening balances explains only 5000.0000.");
    // Restores the account and commits, so the company's books end as they were posted.
    session().execute("UPDATE accounts SET is_deleted = 0 WHERE id = ?",
                      {account_id("SALES01", company)});
    session().commit();
}

TEST_F(ReportTest, APeriodThatEndsBeforeItStartsIsRefused) {
    sell(pen_, "1", "100", Date(2026, 4, 20));
    sell(pen_, "1", "100", Date(2026, 5, 5));
    ReportService reports(session());
    struct Case {
        Date from, to;
        bool refused;
    };
    // One sale falls on the single-day period and both fall within the two-month period, so each
    // accepted case must show income rows.
    const Case cases[] = {
        {Date(2026, 5, 15), Date(2026, 4, 10), true},   // two ragged slices once added up
        {Date(2026, 4, 2), Date(2026, 4, 1), true},     // within one month
        {Date(2027, 4, 1), Date(2026, 4, 1), true},     // whole months
        {Date(2026, 4, 20), Date(2026, 4, 20), false},  // one day is a period
        {Date(2026, 4, 1), Date(2026, 5, 31), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.from.to_iso() + " .. " + c.to.to_iso()));
        // A refused case that returns normally records a failure and the loop goes on. Any
        // exception other than ValidationError escapes the test.
        if (c.refused) {
            try {
                reports.get_profit_and_loss(company_id_, c.from, c.to);
                ADD_FAILURE() << "not refused";
            } catch (const ValidationError& e) {
                // The message quotes both dates in format_date's form, start first.
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          QStringLiteral("The period starts on %1, after its end on %2: choose a "
                                         "start date on or before the end date.")
                              .arg(format_date(c.from), format_date(c.to)));
            }
        } else {
            EXPECT_FALSE(
                reports.get_profit_and_loss(company_id_, c.from, c.to).income_rows.empty());
        }
    }
}

TEST_F(ReportTest, StockValuationAndABackDatedPurchase) {
    // Ten pens at 50 are worth 500. At the new selling price of 80, they could sell for 800.
    buy(pen_, "10", "50", Date(2026, 6, 1));
    session().execute("UPDATE products SET selling_price = 80 WHERE id = ?", {pen_});
    // The bags are sold with none bought, which leaves a negative quantity. Such a product gets no
    // valuation row.
    sell(bag_, "3", "10", Date(2026, 6, 2));  // negative stock: left out
    session().commit();
    ReportService reports(session());
    auto report = reports.get_stock_valuation_report(company_id_);
    ASSERT_EQ(report.rows.size(), 1u);
    EXPECT_EQ(report.rows[0].total_value.to_string(), "500.0000");
    EXPECT_EQ(report.rows[0].potential_sales_value.to_string(), "800.0000");
    EXPECT_EQ(report.rows[0].unit, "PCS");

    // A sale, then a purchase dated before it: the average is recomputed in date order.
    sell(pen_, "5", "80", Date(2026, 6, 10));
    buy(pen_, "10", "80", Date(2026, 6, 5));
    report = reports.get_stock_valuation_report(company_id_);
    const auto full =
        InventoryService(session()).calculate_valuation_weighted_average(company_id_, pen_);
    EXPECT_EQ(report.rows[0].total_value, full.total_value);
    EXPECT_EQ(full.quantity.to_string(), "15.0000");
    EXPECT_EQ(full.total_value.to_string(), "975.0000");  // 20 at 65 average, 5 out
    EXPECT_EQ(report.total_valuation, full.total_value);

    // Another program adds a movement straight to the ledger: the kept state is
    // stale from then on and the report computes that product afresh.
    session().execute(
        "INSERT INTO stock_ledger (company_id, financial_year_id, product_id, warehouse_id, "
        "transaction_date, created_at, transaction_type, voucher_type, quantity_in, quantity_out, "
        "unit_rate, total_value) VALUES (?, ?, ?, ?, '2026-06-01', '2026-06-01 00:00:00.000000', "
        "'Adjustment Add', 'Manual', 5, 0, 100, 500)",
        {company_id_, fy_id_, pen_, warehouse_});
    session().commit();
    report = reports.get_stock_valuation_report(company_id_);
    EXPECT_EQ(report.rows[0].quantity.to_string(), "20.0000");
    EXPECT_EQ(
        report.rows[0].total_value,
        InventoryService(session()).full_weighted_average(company_id_, pen_).result().total_value);
    EXPECT_EQ(InventoryService(session()).get_low_stock_products(company_id_).size(), 0u);
    // The dashboard's shortcuts give the same figures as the full report and list.
    session().execute("UPDATE products SET reorder_level = 25 WHERE id = ?", {pen_});
    session().execute("UPDATE products SET min_stock = 1 WHERE id = ?", {bag_});
    session().commit();
    const auto k = reports.get_dashboard_kpis(company_id_);
    // The dashboard's figures must equal the full report's total and the low-stock list's length.
    EXPECT_EQ(k.stock_valuation, reports.get_stock_valuation_report(company_id_).total_valuation);
    EXPECT_EQ(k.low_stock_count,
              std::int64_t(InventoryService(session()).get_low_stock_products(company_id_).size()));
    EXPECT_EQ(k.low_stock_count, 2);
}

TEST_F(ReportTest, ProductsSoldBeyondStockAreListedApartAndCounted) {
    InventoryService inventory(session());
    const auto annexe = inventory.create_warehouse(company_id_, "ANX", "Annexe").id;
    buy(pen_, "10", "100", Date(2026, 6, 1));
    // 10 bought, 12 sold: 2 short. The valuation gives the pens no row.
    const auto sale = sell(pen_, "12", "150", Date(2026, 6, 20));  // 2 short, valued 0
    buy(bag_, "5", "40", Date(2026, 6, 1));
    // 5 − 3 leaves 2 bags at 40, worth 80, the only stock with value.
    sell(bag_, "3", "60", Date(2026, 6, 2));  // 2 on hand, worth 80
    // A third product short only in the annexe, while the main store holds more.
    const auto ink = make_product("Ink", std::nullopt);
    // Records a manual adjustment with rate 10 and reference ADJ-7. A positive quantity in is
    // labelled an addition; anything else is labelled a removal.
    const auto move = [&](std::int64_t product, std::int64_t warehouse, const char* in,
                          const char* out, Date day) {
        inventory.record_stock_movement(
            company_id_, {.financial_year_id = fy_id_,
                          .product_id = product,
                          .warehouse_id = warehouse,
                          .transaction_date = day,
                          .transaction_type = Decimal::parse(in).sign() > 0 ? "Adjustment Add"
                                                                            : "Adjustment Remove",
                          .voucher_type = "Manual",
                          .quantity_in = Decimal::parse(in),
                          .quantity_out = Decimal::parse(out),
                          .unit_rate = Decimal(10),
                          .reference_number = QStringLiteral("ADJ-7")});
    };
    move(ink, warehouse_, "4", "0", Date(2026, 6, 3));
    // Ink nets 4 − 5.5 = −1.5 overall. Only the annexe is negative, so only it is listed, with its
    // own shortfall of 5.5.
    move(ink, annexe, "0", "5.5", Date(2026, 6, 4));
    session().commit();

    ReportService reports(session());
    auto report = reports.get_stock_valuation_report(company_id_);
    ASSERT_EQ(report.rows.size(), 1u);  // only the bags have goods on hand
    EXPECT_EQ(report.rows[0].product_id, bag_);
    EXPECT_EQ(report.total_valuation.to_string(), "80.0000");
    // The two short products are expected in this order: pens first, then ink.
    ASSERT_EQ(report.sold_beyond_stock.size(), 2u);
    const OversoldProduct& pen = report.sold_beyond_stock[0];
    EXPECT_EQ(pen.product_id, pen_);
    EXPECT_EQ(pen.name, "Pen");
    EXPECT_EQ(pen.unit, "PCS");
    EXPECT_EQ(pen.quantity_short.to_string(), "2.0000");
    ASSERT_EQ(pen.warehouses.size(), 1u);
    EXPECT_EQ(pen.warehouses[0].second.to_string(), "2.0000");
    // The last movement is the oversale itself, so its reference is the sales invoice number.
    ASSERT_TRUE(pen.last_movement);
    EXPECT_EQ(pen.last_movement->transaction_date, Date(2026, 6, 20));
    EXPECT_EQ(pen.last_movement->reference_number, sale.invoice_number);
    const OversoldProduct& short_ink = report.sold_beyond_stock[1];
    EXPECT_EQ(short_ink.quantity_short.to_string(), "1.5000");
    ASSERT_EQ(short_ink.warehouses.size(), 1u);  // the main store is not short
    EXPECT_EQ(short_ink.warehouses[0].first, "Annexe");
    EXPECT_EQ(short_ink.warehouses[0].second.to_string(), "5.5000");
    EXPECT_EQ(short_ink.last_movement->reference_number, QString("ADJ-7"));

    auto k = reports.get_dashboard_kpis(company_id_);
    EXPECT_EQ(k.oversold_count, 2);
    EXPECT_EQ(k.stock_valuation.to_string(), "80.0000");

    // Ink returns to exactly zero: no longer short, and still worth nothing.
    move(ink, warehouse_, "1.5", "0", Date(2026, 6, 5));
    // Another program adds pens straight to the ledger: their kept state is
    // stale, and the count reads the ledger for them instead.
    session().execute(
        "INSERT INTO stock_ledger (company_id, financial_year_id, product_id, warehouse_id, "
        "transaction_date, created_at, transaction_type, voucher_type, quantity_in, quantity_out, "
        "unit_rate, total_value) VALUES (?, ?, ?, ?, '2026-06-25', '2026-06-25 00:00:00.000000', "
        "'Adjustment Add', 'Manual', 1, 0, 100, 100)",
        {company_id_, fy_id_, pen_, warehouse_});
    session().commit();
    report = reports.get_stock_valuation_report(company_id_);
    ASSERT_EQ(report.sold_beyond_stock.size(), 1u);
    EXPECT_EQ(report.sold_beyond_stock[0].product_id, pen_);
    EXPECT_EQ(report.sold_beyond_stock[0].quantity_short.to_string(), "1.0000");
    EXPECT_EQ(report.rows.size(), 1u);
    k = reports.get_dashboard_kpis(company_id_);
    EXPECT_EQ(k.oversold_count, 1);
    EXPECT_EQ(k.stock_valuation, report.total_valuation);

    // Bought back above zero: listed nowhere as short, valued again.
    buy(pen_, "5", "100", Date(2026, 6, 30));
    report = reports.get_stock_valuation_report(company_id_);
    EXPECT_TRUE(report.sold_beyond_stock.empty());
    EXPECT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(reports.get_dashboard_kpis(company_id_).oversold_count, 0);
}

TEST_F(ReportTest, DashboardFiguresOnASmallBook) {
    // 1000 plus 180 tax on the fixed day. The two bag sales carry no tax, so they total 100 and
    // 200.
    sell(pen_, "4", "250", Date(2026, 7, 15));                  // today, 1180
    sell(bag_, "1", "100", Date(2026, 5, 10));                  // May, 100
    const auto due = sell(bag_, "1", "200", Date(2026, 4, 1));  // overdue by now
    buy(pen_, "2", "100", Date(2026, 7, 1));                    // this month, 236
    PaymentService(session()).receive_customer_payment(company_id_,
                                                       {.financial_year_id = fy_id_,
                                                        .party_id = local_customer_,
                                                        .payment_date = Date(2026, 7, 15),
                                                        .amount = Decimal(300)});
    session().commit();
    const auto k = ReportService(session()).get_dashboard_kpis(company_id_);
    EXPECT_EQ(k.today_sales.to_string(), "1180.0000");
    EXPECT_EQ(k.today_receipts.to_string(), "300.0000");
    // The financial-year sales come to 1180 + 100 + 200 = 1480. The month and the day count only
    // the pen sale.
    EXPECT_EQ(k.total_sales_fy.to_string(), "1480.0000");
    EXPECT_EQ(k.month_sales.to_string(), "1180.0000");
    // The purchase is 200 plus 36 tax.
    EXPECT_EQ(k.month_purchases.to_string(), "236.0000");
    // 1480 invoiced less the 300 received. The receipt exactly clears the two older bag invoices,
    // 200 and 100.
    EXPECT_EQ(k.outstanding_receivables.to_string(), "1180.0000");  // 300 settled the oldest two
    // The receipt names no bank account and is expected in the cash balance.
    EXPECT_EQ(k.cash_balance.to_string(), "300.0000");
    EXPECT_EQ(k.net_profit.to_string(), "1100.0000");  // 1300 sales - 200 purchases
    EXPECT_EQ(k.overdue_invoices_count, 0);
    // The unpaid purchase bill is the one pending bill.
    EXPECT_EQ(k.pending_bills_count, 1);
    // Six months ending with the clock's month, oldest first, so index 3 holds the 100 bag sale.
    ASSERT_EQ(k.monthly.size(), 6u);
    EXPECT_EQ(k.monthly.front().label, "Feb 2026");
    EXPECT_EQ(k.monthly.back().label, "Jul 2026");
    EXPECT_EQ(k.monthly[3].sales.to_string(), "100.0000");  // May
    (void)due;
}

TEST_F(ReportTest, SummariesFollowEveryWriteAndAgreeWithTheLines) {
    // Vouchers on many days across months, some on month edges.
    AccountingService acc(session());
    const Date days[] = {Date(2026, 4, 1), Date(2026, 4, 30), Date(2026, 5, 15), Date(2026, 5, 31),
                         Date(2026, 6, 1), Date(2026, 7, 14), Date(2026, 7, 15), Date(2026, 9, 30)};
    int n = 0;
    // n runs from 1 to 8, so each voucher debits ROUND01 and credits DISC_REC with its own
    // position number.
    for (const auto& d : days) {
        acc.post_journal_entry(company_id_, fy_id_, d, "Journal Entry",
                               {{.account_id = account_id("ROUND01"), .debit = Decimal(++n)},
                                {.account_id = account_id("DISC_REC"), .credit = Decimal(n)}});
    }
    session().commit();
    // Another program soft-deletes one voucher and adds a line to another, straight in SQL.
    session().execute("UPDATE journal_entries SET is_deleted = 1 WHERE entry_number = 'JV-00003'");
    session().execute(
        "INSERT INTO journal_lines (entry_id, account_id, debit, credit) SELECT id, ?, 0.5, 0 "
        "FROM journal_entries WHERE entry_number = 'JV-00005'",
        {account_id("ROUND01")});
    session().execute(
        "INSERT INTO journal_lines (entry_id, account_id, debit, credit) SELECT id, ?, 0, 0.5 "
        "FROM journal_entries WHERE entry_number = 'JV-00005'",
        {account_id("DISC_REC")});
    session().execute(
        "UPDATE journal_entries SET entry_date = '2026-08-02' WHERE entry_number = 'JV-00001'");
    session().commit();
    // Running totals are the program's own; put them in step for the self-check.
    session().execute(
        "UPDATE accounts SET current_debit = (SELECT sum(debit) FROM journal_lines WHERE "
        "account_id = accounts.id), "
        "current_credit = (SELECT sum(credit) FROM journal_lines WHERE account_id = accounts.id) "
        "WHERE code IN ('ROUND01', 'DISC_REC') AND company_id = ?",
        {company_id_});
    session().execute(
        "UPDATE journal_entries SET total_debit = 5.5, total_credit = 5.5 WHERE entry_number = "
        "'JV-00005'");
    session().commit();

    ReportService reports(session());
    // brute is the independent sum of ROUND01's debits on live vouchers between two dates,
    // inclusive. sum() over no rows yields null, which becomes 0. quantize(4) matches the
    // four-place values the report returns.
    auto brute = [&](const Date& a, const Date& b) {
        const auto v = session().scalar(
            "SELECT sum(l.debit) FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id "
            "WHERE l.account_id = ? AND e.is_deleted = 0 AND e.entry_date BETWEEN ? AND ?",
            {account_id("ROUND01"), a.to_qstring(), b.to_qstring()});
        return Decimal::from_double(value_as_double(v).value_or(0)).quantize(4);
    };
    const Date edges[] = {Date(2026, 4, 1),  Date(2026, 4, 2),  Date(2026, 4, 30), Date(2026, 5, 1),
                          Date(2026, 5, 31), Date(2026, 6, 1),  Date(2026, 7, 15), Date(2026, 8, 2),
                          Date(2026, 9, 29), Date(2026, 9, 30), Date(2027, 3, 31)};
    // Each ordered pair of edge dates, a single day included, forms a period. The edge dates sit
    // on both sides of every moved, deleted and month-end voucher.
    for (const auto& a : edges) {
        for (const auto& b : edges) {
            if (b < a) continue;
            SCOPED_TRACE(a.to_iso() + " .. " + b.to_iso());
            const auto pl = reports.get_profit_and_loss(company_id_, a, b);
            Decimal expense;
            // The expense rows' total must equal ROUND01's brute-force sum for every pair, since
            // ROUND01 receives every debit posted here.
            for (const auto& r : pl.expense_rows) expense += r.amount;
            EXPECT_EQ(expense.quantize(4), brute(a, b));
        }
    }
    // The trial balance must agree with the same brute sum taken from a date before any posting up
    // to its as-of date.
    const auto tb = reports.get_trial_balance(company_id_, Date(2026, 7, 14));
    for (const auto& r : tb.rows) {
        if (r.code == "ROUND01") {
            EXPECT_EQ(r.debit, brute(Date(2000, 1, 1), Date(2026, 7, 14)));
        }
    }
}

}  // namespace
}  // namespace orv
