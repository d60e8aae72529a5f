/*
 * Tests the dashboard page on a trading company fixture, with the clock fixed on 14 December 2026.
 * Helpers post sales invoices and purchase bills through the services and commit each one.
 * small_book lays down a known set of documents, and open builds a page for a given user, whose
 * AccessControl decides which shortcuts show. Tests read the cards, charts and tables through the
 * page's accessors, and row_texts flattens a table to text. Pages live in pages_ and are destroyed
 * in TearDown before the clock override is released.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/database/record_mapping.h"
#include "app/services/auth_service.h"
#include "app/services/inventory_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/ui/pages/dashboard_page.h"
#include "app/ui/widgets/status_badge.h"
#include "app/utils/clock.h"
#include "support/provisioned_book.h"
#include "support/trading_test.h"

namespace orv {
namespace {

// Joins each row's cells with " | ". A cell holding a widget gives the text of its StatusBadge, or
// "?" without one. A cell with neither item nor widget adds nothing, so that row comes out
// shorter.
QStringList row_texts(QTableWidget* table) {
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            if (auto* item = table->item(r, c)) {
                cells << item->text();
            } else if (auto* widget = table->cellWidget(r, c)) {
                const auto* badge = widget->findChild<StatusBadge*>();
                cells << (badge ? badge->text() : QString("?"));
            }
        }
        rows << cells.join(" | ");
    }
    return rows;
}

class DashboardTest : public test::TradingTest {
protected:
    // Fixes the clock so "today", the month and the six chart months are the same on every run.
    void SetUp() override {
        TradingTest::SetUp();
        clock_ = std::make_unique<ClockOverride>(
            std::make_shared<FixedClock>(DateTime(Date(2026, 12, 14), 6)));
        admin_ = test::admin_user(session(), "Administrator");
    }
    // Pages are cleared first so they are destroyed while the session and clock override still
    // exist.
    void TearDown() override {
        pages_.clear();
        clock_.reset();
        TradingTest::TearDown();
    }

    // The page is owned by pages_. The returned pointer stays valid until TearDown.
    DashboardPage* open(const User& user) {
        PageContext context;
        context.session = &session();
        context.company_id = company_id_;
        context.financial_year_id = fy_id_;
        context.access = std::make_shared<AccessControl>(session(), user);
        pages_.push_back(std::make_unique<DashboardPage>(context));
        return pages_.back().get();
    }

    // Sells bags, one line at the given quantity, and commits so a page opened later reads it.
    void invoice(std::int64_t customer, const char* quantity, const Date& date) {
        SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = customer,
                          .warehouse_id = warehouse_,
                          .invoice_date = date,
                          .items = {{.product_id = bag_, .quantity = Decimal::parse(quantity)}}});
        session().commit();
    }

    // Buys bags from the fixture's supplier and commits in the same way.
    void bill(const char* quantity, const Date& date) {
        PurchaseService(session()).create_purchase_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .supplier_id = supplier_,
                          .warehouse_id = warehouse_,
                          .bill_date = date,
                          .items = {{.product_id = bag_, .quantity = Decimal::parse(quantity)}}});
        session().commit();
    }

    // Bills in June and October, sales in June (both outside the chart's months),
    // November and today; pens out of stock and bags below their reorder level.
    void small_book() {
        bill("50", Date(2026, 6, 1));
        bill("5", Date(2026, 10, 20));
        invoice(local_customer_, "10", Date(2026, 6, 10));
        invoice(outstation_customer_, "5", Date(2026, 11, 5));
        invoice(local_customer_, "1", Date(2026, 12, 14));
        // Pens stay at 0 against a level of 5. Bags end at 50 + 5 − 10 − 5 − 1 = 39 against 40, so
        // both are low.
        session().execute("UPDATE products SET reorder_level = 5 WHERE id = ?", {pen_});
        session().execute("UPDATE products SET reorder_level = 40 WHERE id = ?", {bag_});
        // Ink opens at 12 with a minimum of 10, which is why it never appears in the low-stock
        // list.
        InventoryService(session()).create_product(company_id_, {.financial_year_id = fy_id_,
                                                                 .sku = "INK-1",
                                                                 .name = "Ink",
                                                                 .unit_id = unit_,
                                                                 .min_stock = Decimal(10),
                                                                 .opening_quantity = Decimal(12)});
        session().commit();
    }

    std::unique_ptr<ClockOverride> clock_;
    User admin_;
    std::vector<std::unique_ptr<DashboardPage>> pages_;
};

TEST_F(DashboardTest, FiguresChartsAndListsOfASmallBook) {
    small_book();
    auto* page = open(admin_);
    // The date comes from the fixed clock.
    EXPECT_EQ(page->date_label()->text(), "Overview as of Monday, December 14, 2026");

    // Receivables of 1,606.00 are the three unpaid sales, 100 + 502 + 1,004. "Month" is only
    // today's sale of 100.00.
    const QStringList cards = {
        "₹ 1,606.00 | Month: ₹ 100.00",      "-₹ 1,694.00 | Operating Net Loss",
        "₹ 1,606.00 | Overdue: 2 invoices",  "₹ 3,300.00 | Pending Bills: 2",
        "₹ 2,340.00 | 2 items low on stock", "₹ 0.00 | Combined Cash & Bank Balances",
    };
    QStringList shown;
    for (auto* card : page->cards()) {
        shown << card->value_label()->text() + " | " + card->subtitle_label()->text();
    }
    EXPECT_EQ(shown, cards);

    // The six months up to today, each with its real totals.
    QStringList bars;
    // The chart covers July to December. The June bill and sale fall outside it, leaving October's
    // bill and the November and December sales.
    for (const auto& b : page->trend_chart()->bars()) {
        bars << QString("%1 %2/%3").arg(b.label).arg(b.sales).arg(b.purchases);
    }
    EXPECT_EQ(bars, QStringList({"Jul 2026 0/0", "Aug 2026 0/0", "Sep 2026 0/0", "Oct 2026 0/300",
                                 "Nov 2026 502/0", "Dec 2026 100/0"}));

    EXPECT_EQ(page->donut_chart()->legend_texts(),
              QStringList({"Sales Revenue (2%)", "Cash & Bank (2%)", "Receivables (39%)",
                           "Stock Value (56%)"}));
    EXPECT_EQ(page->donut_chart()->center_label(), "Liquid Cash");
    EXPECT_EQ(page->donut_chart()->center_value(), "₹ 0.00");

    // Newest first; the products that are low, lowest stock first.
    const auto number = [&](const char* date) {
        return session().scalar("SELECT invoice_number FROM sales_invoices WHERE invoice_date = ?",
                                {QString(date)});
    };
    EXPECT_EQ(
        row_texts(page->invoices_table()),
        QStringList(
            {value_as_text(number("2026-12-14")).value() + " | Local Mart | ₹ 100.00 | Unpaid",
             value_as_text(number("2026-11-05")).value() + " | Far Away | ₹ 502.00 | Unpaid",
             value_as_text(number("2026-06-10")).value() + " | Local Mart | ₹ 1,004.00 | Unpaid"}));
    // Pen at 0 is listed before Bag at 39: lowest stock first.
    const QStringList stock = row_texts(page->stock_table());
    ASSERT_EQ(stock.size(), 2);
    EXPECT_TRUE(stock[0].startsWith("Pen (") && stock[0].endsWith(" | 0 PCS | Low"))
        << stock[0].toStdString();
    EXPECT_TRUE(stock[1].startsWith("Bag (") && stock[1].endsWith(" | 39 PCS | Low"))
        << stock[1].toStdString();

    // A refresh reads the books again.
    invoice(outstation_customer_, "2", Date(2026, 12, 14));
    page->refresh_data();
    EXPECT_EQ(page->cards()[0]->subtitle_label()->text(), "Month: ₹ 301.00");
    EXPECT_EQ(page->trend_chart()->bars().back().sales, 301);
    EXPECT_EQ(page->invoices_table()->rowCount(), 4);
    EXPECT_TRUE(row_texts(page->stock_table())[1].contains("37 PCS"));
}

// Selling 2 pens with none in stock leaves them 2 short. The stock value does not change, and the
// subtitle adds a count of products sold beyond stock.
TEST_F(DashboardTest, TheInventoryCardCountsProductsSoldBeyondStock) {
    small_book();
    // Pens have none in stock: two sold leave them 2 short, valued at 0.
    SalesService(session()).create_sales_invoice(
        company_id_, {.financial_year_id = fy_id_,
                      .customer_id = local_customer_,
                      .warehouse_id = warehouse_,
                      .invoice_date = Date(2026, 12, 14),
                      .items = {{.product_id = pen_, .quantity = Decimal(2)}}});
    session().commit();
    auto* page = open(admin_);
    auto* card = page->cards()[4];
    EXPECT_EQ(card->value_label()->text(), "₹ 2,340.00");  // the pens add nothing
    EXPECT_EQ(card->subtitle_label()->text(), "2 items low on stock · 1 sold beyond stock");
}

// With no documents, every card reads zero and the chart keeps its 10,000 floor. The ring is
// marked empty, and each table shows a single placeholder row.
TEST_F(DashboardTest, AnEmptyCompanyShowsZerosAndAnEmptyRing) {
    auto* page = open(admin_);
    for (auto* card : page->cards()) EXPECT_EQ(card->value_label()->text(), "₹ 0.00");
    EXPECT_EQ(page->cards()[1]->subtitle_label()->text(), "Profit Margin");
    ASSERT_EQ(page->trend_chart()->bars().size(), 6u);
    for (const auto& b : page->trend_chart()->bars()) {
        EXPECT_EQ(b.sales, 0);
        EXPECT_EQ(b.purchases, 0);
    }
    EXPECT_EQ(page->trend_chart()->scale(), 10000);
    // Nothing to share out: the ring says so rather than showing four equal slices.
    EXPECT_TRUE(page->donut_chart()->is_empty());
    EXPECT_EQ(page->donut_chart()->legend_texts(),
              QStringList({"Sales Revenue (0%)", "Cash & Bank (0%)", "Receivables (0%)",
                           "Stock Value (0%)"}));
    EXPECT_EQ(page->cards()[2]->subtitle_label()->text(), "Overdue: 0 invoices");
    EXPECT_EQ(page->cards()[4]->subtitle_label()->text(), "0 items low on stock");
    EXPECT_EQ(row_texts(page->invoices_table()), QStringList{"No sales invoices yet"});
    EXPECT_EQ(row_texts(page->stock_table()),
              QStringList{"Every product is above its reorder level"});
}

// A Purchase Manager sees no sales shortcuts, and clicking the hidden one emits nothing.
// Double-clicking a row asks for that record through record_requested.
TEST_F(DashboardTest, ShortcutsLeadOnlyToPagesTheUserMayOpen) {
    small_book();
    // Stays 0 if no role has that name.
    std::int64_t role_id = 0;
    for (const auto& r : AuthService(session()).list_roles()) {
        if (r.name == "Purchase Manager") role_id = r.id;
    }
    const User buyer =
        AuthService(session()).create_user({.username = "buyer",
                                            .email = "buyer@example.in",
                                            .password = "secret1",
                                            .full_name = "Buyer",
                                            .role_ids = std::vector<std::int64_t>{role_id}});
    session().commit();

    struct Case {
        const User* user;
        bool sales, inventory, customers;
    };
    for (const Case& c : {Case{&admin_, true, true, true}, Case{&buyer, false, true, true}}) {
        SCOPED_TRACE(c.user->username.toStdString());
        auto* page = open(*c.user);
        // isHidden is used rather than isVisible, because the page is never shown.
        EXPECT_EQ(!page->new_invoice_button()->isHidden(), c.sales);
        EXPECT_EQ(!page->view_sales_button()->isHidden(), c.sales);
        EXPECT_EQ(!page->add_product_button()->isHidden(), c.inventory);
        EXPECT_EQ(!page->inventory_details_button()->isHidden(), c.inventory);
        EXPECT_EQ(!page->record_payment_button()->isHidden(), c.customers);
        // Records each navigate_to_page target in click order.
        QSignalSpy navigate(page, &Page::navigate_to_page);
        page->add_product_button()->click();
        page->record_payment_button()->click();
        page->new_invoice_button()->click();  // hidden from the buyer, and refused if clicked
        QStringList targets;
        for (const auto& call : navigate) targets << call.at(0).toString();
        EXPECT_EQ(targets, c.sales ? QStringList({"inventory", "customers", "sales"})
                                   : QStringList({"inventory", "customers"}));
    }

    // Double-clicking a row asks for its record.
    auto* page = pages_.front().get();
    QSignalSpy requested(page, &DashboardPage::record_requested);
    // Row 0 of the invoice list is the newest invoice, hence max(id). Row 0 of the stock list is
    // Pen.
    emit page->invoices_table()->cellDoubleClicked(0, 1);
    emit page->stock_table()->cellDoubleClicked(0, 0);
    ASSERT_EQ(requested.size(), 2);
    EXPECT_EQ(requested[0].at(0).toString(), "sales");
    EXPECT_EQ(requested[0].at(1).toString(), "sales_invoice");
    EXPECT_EQ(requested[0].at(2).toLongLong(),
              value_as_int(session().scalar("SELECT max(id) FROM sales_invoices")).value());
    EXPECT_EQ(requested[1].at(1).toString(), "product");
    EXPECT_EQ(requested[1].at(2).toLongLong(), pen_);
}

}  // namespace
}  // namespace orv
