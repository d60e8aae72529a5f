#include <gtest/gtest.h>

#include "app/database/record_mapping.h"
#include "app/services/inventory_service.h"
#include "app/services/notification_service.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/sales_service.h"
#include "app/utils/clock.h"
#include "support/trading_test.h"

namespace orv {
namespace {

class NotificationServiceTest : public test::TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        clock_ = std::make_unique<ClockOverride>(
            std::make_shared<FixedClock>(DateTime(Date(2026, 12, 14), 6)));
    }
    void TearDown() override {
        clock_.reset();
        TradingTest::TearDown();
    }

    std::int64_t invoice(std::int64_t customer, std::int64_t product, const char* quantity,
                         const Date& date, const Date& due) {
        const auto id =
            SalesService(session())
                .create_sales_invoice(
                    company_id_,
                    {.financial_year_id = fy_id_,
                     .customer_id = customer,
                     .warehouse_id = warehouse_,
                     .invoice_date = date,
                     .items = {{.product_id = product, .quantity = Decimal::parse(quantity)}},
                     .due_date = due})
                .id;
        session().commit();
        return id;
    }
    void receive(std::int64_t customer, std::int64_t invoice_id, const char* amount) {
        PaymentService(session()).receive_customer_payment(
            company_id_,
            {.financial_year_id = fy_id_,
             .party_id = customer,
             .payment_date = Date(2026, 12, 1),
             .amount = Decimal::parse(amount),
             .allocations = std::vector<AllocationRequest>{
                 {.document_id = invoice_id, .allocated_amount = Decimal::parse(amount)}}});
        session().commit();
    }
    // "[Severity] title | message" of the unread alerts, newest first.
    std::vector<QString> unread(const QStringList& categories = {}) {
        std::vector<QString> out;
        for (const auto& n :
             NotificationService(session()).get_unread_notifications(company_id_, categories)) {
            out.push_back("[" + n.severity + "] " + n.title + " | " + n.message);
        }
        return out;
    }

    std::unique_ptr<ClockOverride> clock_;
};

TEST_F(NotificationServiceTest, AlertsForLowStockAndOverdueInvoicesOnceWhileUnread) {
    InventoryService inventory(session());
    inventory.create_product(company_id_, {.financial_year_id = fy_id_,
                                           .name = "Ink",
                                           .unit_id = unit_,
                                           .reorder_level = Decimal(10),
                                           .opening_quantity = Decimal(3)});
    // Low by its minimum stock alone: the message names the level that applies.
    inventory.create_product(company_id_, {.financial_year_id = fy_id_,
                                           .name = "Glue",
                                           .unit_id = unit_,
                                           .min_stock = Decimal(4),
                                           .opening_quantity = Decimal::parse("2.5")});
    inventory.create_product(company_id_, {.financial_year_id = fy_id_,
                                           .name = "Tape",
                                           .unit_id = unit_,
                                           .reorder_level = Decimal(2),
                                           .opening_quantity = Decimal(50)});
    session().commit();

    // 12,300 bags at 100.40, less a receipt of 352.50: 12,34,567.50 due since yesterday.
    const auto big =
        invoice(local_customer_, bag_, "12300", Date(2026, 11, 13), Date(2026, 12, 13));
    receive(local_customer_, big, "352.50");
    invoice(outstation_customer_, bag_, "1", Date(2026, 10, 1), Date(2026, 10, 31));
    invoice(outstation_customer_, bag_, "1", Date(2026, 11, 14), Date(2026, 12, 14));  // due today
    const auto paid = invoice(local_customer_, bag_, "2", Date(2026, 10, 2), Date(2026, 10, 10));
    receive(local_customer_, paid, "201");
    ASSERT_EQ(count("SELECT count(*) FROM sales_invoices WHERE id = ? AND balance_due = 0", {paid}),
              1);
    ASSERT_EQ(count("SELECT count(*) FROM sales_invoices WHERE id = ? AND balance_due > 0", {big}),
              1);

    NotificationService alerts(session());
    alerts.generate_system_alerts(company_id_);
    session().commit();
    const std::vector<QString> expected = {
        // Newest first: the overdue invoices were stored after the stock alerts.
        "[Critical] Overdue Invoice: INV-00002 | Invoice INV-00002 for Far Away is 44 days "
        "overdue. Balance due: ₹100.00.",
        "[Critical] Overdue Invoice: INV-00001 | Invoice INV-00001 for Local Mart is 1 days "
        "overdue. Balance due: ₹1,234,567.50.",
        // The bags were all sold without any in stock.
        "[Warning] Sold Beyond Stock: 1 product | Stock is below zero and valued at 0 for: Bag "
        "(short 12304.0000). See the stock valuation report.",
        "[Warning] Low Stock Alert: Glue | Current stock (2.5000 PCS) is below reorder level "
        "(4.0000). Shortage: 1.5000.",
        "[Warning] Low Stock Alert: Ink | Current stock (3.0000 PCS) is below reorder level "
        "(10.0000). Shortage: 7.0000.",
    };
    EXPECT_EQ(unread(), expected);

    // A second scan adds nothing while the alerts are unread.
    alerts.generate_system_alerts(company_id_);
    EXPECT_EQ(unread().size(), 5u);
    EXPECT_EQ(unread({"LowStock"}).size(), 2u);

    // Once read, a condition that lasts is reported again at the next scan.
    alerts.mark_all_as_read(company_id_, {"LowStock"});
    EXPECT_EQ(unread().size(), 3u);
    alerts.mark_all_as_read(company_id_);
    EXPECT_TRUE(unread().empty());
    alerts.generate_system_alerts(company_id_);
    session().commit();
    EXPECT_EQ(unread(), expected);
    EXPECT_EQ(count("SELECT count(*) FROM notifications"), 10);
}

TEST_F(NotificationServiceTest, TheOversoldAlertCarriesTheCountAndFollowsIt) {
    InventoryService inventory(session());
    const auto sell = [&](std::int64_t product, const char* quantity) {
        inventory.record_stock_movement(company_id_, {.financial_year_id = fy_id_,
                                                      .product_id = product,
                                                      .warehouse_id = warehouse_,
                                                      .transaction_date = Date(2026, 12, 1),
                                                      .transaction_type = "Sales Out",
                                                      .voucher_type = "Sales Invoice",
                                                      .quantity_out = Decimal::parse(quantity)});
        session().commit();
    };
    NotificationService alerts(session());
    const auto scan = [&] {
        alerts.generate_system_alerts(company_id_);
        session().commit();
        return unread({"OversoldStock"});
    };
    sell(pen_, "2");
    const std::vector<QString> one = {
        "[Warning] Sold Beyond Stock: 1 product | Stock is below zero and valued at 0 for: Pen "
        "(short 2.0000). See the stock valuation report."};
    EXPECT_EQ(scan(), one);
    EXPECT_EQ(scan(), one);  // nothing new while the same count is unread

    // A second product short: a new alert with the new count.
    sell(bag_, "1");
    const auto two = scan();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two.front(),
              "[Warning] Sold Beyond Stock: 2 products | Stock is below zero and valued at 0 for: "
              "Pen (short 2.0000), Bag (short 1.0000). See the stock valuation report.");
    EXPECT_EQ(count("SELECT count(*) FROM notifications WHERE category = 'OversoldStock' AND "
                    "reference_module = 'Inventory' AND reference_id = '2'"),
              1);
}

// A scan reads only what has no unread alert yet: whatever is already unread
// stays as it is, every new finding gets exactly one alert, in the order of
// the documents, however many there are.
TEST_F(NotificationServiceTest, ALaterScanAddsOnlyTheFindingsWithoutAnUnreadAlert) {
    InventoryService inventory(session());
    const auto glue = make_product("Glue", std::nullopt);
    const auto wire = make_product("Wire", std::nullopt);
    for (const auto product : {pen_, bag_, glue}) {
        inventory.record_stock_movement(company_id_, {.financial_year_id = fy_id_,
                                                      .product_id = product,
                                                      .warehouse_id = warehouse_,
                                                      .transaction_date = Date(2026, 12, 1),
                                                      .transaction_type = "Sales Out",
                                                      .voucher_type = "Sales Invoice",
                                                      .quantity_out = Decimal(3)});
    }
    session().commit();
    const auto first = invoice(local_customer_, bag_, "1", Date(2026, 10, 1), Date(2026, 10, 31));
    const auto due_today =
        invoice(outstation_customer_, bag_, "1", Date(2026, 11, 14), Date(2026, 12, 14));
    NotificationService alerts(session());
    alerts.generate_system_alerts(company_id_);
    session().commit();
    const auto before = unread();
    ASSERT_EQ(before.size(), 2u);  // the first invoice; three products short

    // The next day: the invoice due today is overdue, a fourth product is short,
    // and a thousand more invoices (copies of the first) are overdue.
    clock_ = std::make_unique<ClockOverride>(
        std::make_shared<FixedClock>(DateTime(Date(2026, 12, 15), 6)));
    inventory.record_stock_movement(company_id_, {.financial_year_id = fy_id_,
                                                  .product_id = wire,
                                                  .warehouse_id = warehouse_,
                                                  .transaction_date = Date(2026, 12, 15),
                                                  .transaction_type = "Sales Out",
                                                  .voucher_type = "Sales Invoice",
                                                  .quantity_out = Decimal(1)});
    std::string columns;
    for (const auto& row : session().query("PRAGMA table_info(sales_invoices)")) {
        const auto name = row.text_at(1).toStdString();
        if (name != "id" && name != "invoice_number") columns += ", " + name;
    }
    session().execute(
        "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < "
        "1000) INSERT INTO sales_invoices (invoice_number" +
            columns + ") SELECT printf('COPY-%04d', k)" + columns +
            " FROM n, sales_invoices WHERE id = ?",
        {first});
    session().commit();
    alerts.generate_system_alerts(company_id_);
    session().commit();

    const auto after = unread();
    ASSERT_EQ(after.size(), before.size() + 1 + 1001);
    // What was unread is untouched; the newest are the invoices, by id.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.end() - 2));
    EXPECT_EQ(after[0],
              "[Critical] Overdue Invoice: COPY-1000 | Invoice COPY-1000 for Local Mart is 45 "
              "days overdue. Balance due: ₹100.00.");
    EXPECT_EQ(after[1000],
              "[Critical] Overdue Invoice: INV-00002 | Invoice INV-00002 for Far Away is 1 days "
              "overdue. Balance due: ₹100.00.");
    EXPECT_EQ(after[1001],
              "[Warning] Sold Beyond Stock: 4 products | Stock is below zero and valued at 0 for: "
              "Pen (short 3.0000), Bag (short 5.0000), Glue (short 3.0000), …. See the stock "
              "valuation report.");
    EXPECT_EQ(count("SELECT count(*) FROM notifications WHERE category = 'OverdueInvoice' AND "
                    "reference_id = CAST(? AS TEXT)",
                    {due_today}),
              1);
    // Each overdue invoice has exactly one unread alert.
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT reference_id FROM notifications WHERE "
                    "category = 'OverdueInvoice' AND is_read = 0 GROUP BY reference_id HAVING "
                    "count(*) = 1)"),
              1002);

    alerts.generate_system_alerts(company_id_);  // nothing new
    EXPECT_EQ(unread(), after);
    // The copies have no lines or vouchers: the books' checks would refuse them.
    session().execute("DELETE FROM sales_invoices WHERE invoice_number LIKE 'COPY-%'");
    session().commit();
}

TEST_F(NotificationServiceTest, ReadMarksStayWithinTheCompany) {
    const auto other = make_other_company();
    for (const auto company : {company_id_, other}) {
        Notification n;
        n.company_id = company;
        n.title = "Note";
        n.message = "Something";
        n.category = "LowStock";
        n.reference_id = "1";
        insert_record(session(), n);
    }
    session().commit();
    NotificationService(session()).mark_all_as_read(company_id_);
    EXPECT_TRUE(unread().empty());
    EXPECT_EQ(NotificationService(session()).get_unread_notifications(other).size(), 1u);
    // The scan creates nothing on books without findings.
    NotificationService(session()).generate_system_alerts(company_id_);
    EXPECT_TRUE(unread().empty());
}

TEST_F(NotificationServiceTest, BalancesAreGroupedInThreesWithTwoDecimals) {
    const std::pair<const char*, const char*> cases[] = {
        {"1234567.5", "1,234,567.50"},
        {"100", "100.00"},
        {"1000", "1,000.00"},
        {"0.125", "0.12"},
        {"0.135", "0.14"},
        {"999.995", "1,000.00"},
        {"999999.994", "999,999.99"},
        {"-1234.5", "-1,234.50"},
        {"12345678901.2", "12,345,678,901.20"},
    };
    for (const auto& [amount, text] : cases) {
        EXPECT_EQ(NotificationService::grouped_amount(Decimal::parse(amount)), text) << amount;
    }
}

}  // namespace
}  // namespace orv
