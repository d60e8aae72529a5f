#include <gtest/gtest.h>

#include "app/database/models/purchase.h"
#include "app/database/models/sales.h"
#include "app/database/queries/dashboard_queries.h"
#include "app/database/record_mapping.h"
#include "support/trading_test.h"

namespace orv {
namespace {

// Which documents count as still owed, and which as overdue, on the dashboard:
// the same rows are stored as invoices and as bills.
class DashboardQueriesTest : public test::TradingTest {
protected:
    struct Doc {
        const char* status;
        const char* balance_due;
        Date due_date;
        bool is_deleted = false;
    };

    void store(const std::vector<Doc>& docs) {
        int n = 0;
        for (const auto& d : docs) {
            ++n;
            SalesInvoice inv;
            inv.company_id = company_id_;
            inv.financial_year_id = fy_id_;
            inv.invoice_number = QStringLiteral("INV-%1").arg(n);
            inv.invoice_date = Date(2026, 5, 1);
            inv.due_date = d.due_date;
            inv.customer_id = local_customer_;
            inv.warehouse_id = warehouse_;
            inv.total_amount = inv.balance_due = Decimal::parse(d.balance_due);
            inv.status = d.status;
            inv.is_deleted = d.is_deleted;
            insert_record(session(), inv);

            PurchaseInvoice bill;
            bill.company_id = company_id_;
            bill.financial_year_id = fy_id_;
            bill.bill_number = QStringLiteral("BILL-%1").arg(n);
            bill.bill_date = Date(2026, 5, 1);
            bill.due_date = d.due_date;
            bill.supplier_id = supplier_;
            bill.warehouse_id = warehouse_;
            bill.total_amount = bill.balance_due = Decimal::parse(d.balance_due);
            bill.status = d.status;
            bill.is_deleted = d.is_deleted;
            insert_record(session(), bill);
        }
        session().commit();
    }

    // The stored rows are bare documents without items or vouchers: they go
    // before the books' self-check, which would rightly report them.
    void TearDown() override {
        session().execute("DELETE FROM sales_invoices");
        session().execute("DELETE FROM purchase_invoices");
        session().commit();
        TradingTest::TearDown();
    }
};

TEST_F(DashboardQueriesTest, OnlyOpenLiveDocumentsAreOwedAndOnlyPastDueOnesOverdue) {
    const Date today(2026, 7, 15);
    store({
        {"Confirmed", "100.1", Date(2026, 7, 14)},     // owed, overdue by a day
        {"Partially Paid", "0.2", Date(2026, 7, 15)},  // owed, due today: not overdue
        {"Overdue", "0.3", Date(2026, 8, 1)},          // owed
        {"Paid", "0", Date(2026, 6, 1)},               // settled
        {"Confirmed", "0", Date(2026, 6, 1)},          // nothing due
        {"Draft", "50", Date(2026, 9, 1)},             // not issued
        {"Cancelled", "70", Date(2026, 9, 1)},         // void
        {"Confirmed", "900", Date(2026, 6, 1), true},  // deleted
    });
    // Exact: the parts add up to the paisa, not to a double's approximation.
    EXPECT_EQ(open_sales_balance(session(), company_id_).to_string(), "100.6000");
    EXPECT_EQ(open_purchase_balance(session(), company_id_).to_string(), "100.6000");
    EXPECT_EQ(overdue_sales_invoice_count(session(), company_id_, today), 1);
    // Another company's books are not read.
    const auto other = make_other_company();
    EXPECT_TRUE(open_sales_balance(session(), other).is_zero());
    EXPECT_TRUE(open_purchase_balance(session(), other).is_zero());
}

}  // namespace
}  // namespace orv
