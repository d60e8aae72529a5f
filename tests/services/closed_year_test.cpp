// Closed financial years: nothing dated in one posts, by any service, until it
// is reopened; closing and reopening are audited.

#include <gtest/gtest.h>

#include <functional>

#include "app/database/models/audit_log.h"
#include "app/database/record_mapping.h"
#include "app/database/repositories/user_repository.h"
#include "app/services/accounting_service.h"
#include "app/services/company_service.h"
#include "app/services/inventory_service.h"
#include "app/services/payment_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "support/table_rows.h"
#include "support/trading_test.h"

namespace orv {
namespace {

class ClosedYearTest : public test::TradingTest {
protected:
    // The rows of every table, and how far every series has counted.
    std::map<std::string, std::int64_t> written() {
        auto rows = test::rows_per_table(session());
        rows["numbers drawn"] = count("SELECT sum(next_number) FROM number_sequences");
        return rows;
    }
    SalesInvoice sell(const Date& day, std::int64_t fy) {
        return SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy,
                          .customer_id = local_customer_,
                          .warehouse_id = warehouse_,
                          .invoice_date = day,
                          .items = {{.product_id = bag_, .unit_price = Decimal(500)}}});
    }
    std::vector<AuditLog> audits(const QString& module) {
        return select_records<AuditLog>(other_session(), "WHERE module = ? ORDER BY id", {module});
    }
};

TEST_F(ClosedYearTest, NothingPostsIntoAClosedYearUntilItIsReopened) {
    const Date day(2026, 6, 14);
    const auto cash = account_id("CASH01");
    const auto capital = account_id("CAP01");
    struct Case {
        const char* what;
        std::function<void()> post;
    };
    const Case cases[] = {
        {"sales invoice", [&] { sell(day, fy_id_); }},
        {"quotation",
         [&] {
             SalesService(session()).create_quotation(company_id_,
                                                      {.financial_year_id = fy_id_,
                                                       .customer_id = local_customer_,
                                                       .quotation_date = day,
                                                       .items = {{.product_id = bag_}}});
         }},
        {"purchase bill",
         [&] {
             PurchaseService(session()).create_purchase_invoice(
                 company_id_, {.financial_year_id = fy_id_,
                               .supplier_id = supplier_,
                               .warehouse_id = warehouse_,
                               .bill_date = day,
                               .items = {{.product_id = pen_, .unit_price = Decimal(300)}}});
         }},
        {"customer receipt",
         [&] {
             PaymentService(session()).receive_customer_payment(company_id_,
                                                                {.financial_year_id = fy_id_,
                                                                 .party_id = local_customer_,
                                                                 .payment_date = day,
                                                                 .amount = Decimal(100)});
         }},
        {"supplier payment",
         [&] {
             PaymentService(session()).make_supplier_payment(company_id_,
                                                             {.financial_year_id = fy_id_,
                                                              .party_id = supplier_,
                                                              .payment_date = day,
                                                              .amount = Decimal(100)});
         }},
        {"journal voucher",
         [&] {
             AccountingService(session()).post_journal_entry(
                 company_id_, fy_id_, day, "Journal Entry",
                 {{.account_id = cash, .debit = Decimal(250)},
                  {.account_id = capital, .credit = Decimal(250)}});
         }},
        {"stock movement",
         [&] {
             InventoryService(session()).record_stock_movement(company_id_,
                                                               {.financial_year_id = fy_id_,
                                                                .product_id = pen_,
                                                                .warehouse_id = warehouse_,
                                                                .transaction_date = day,
                                                                .transaction_type = "Adjustment In",
                                                                .voucher_type = "Stock Adjustment",
                                                                .quantity_in = Decimal(2),
                                                                .unit_rate = Decimal(300)});
         }},
    };

    CompanyService(session()).close_financial_year(company_id_, fy_id_);
    session().commit();
    const auto before = written();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.post();
            ADD_FAILURE() << "posted into the closed year";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(),
                      "The financial year 2026-27 is closed. Reopen it in Settings to post "
                      "entries dated 14 Jun 2026.");
        }
        session().rollback();
        EXPECT_EQ(written(), before);
    }

    CompanyService(session()).reopen_financial_year(company_id_, fy_id_);
    session().commit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NO_THROW(c.post());
        session().commit();
    }
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM payments"), 2);
    expect_books_consistent();
}

TEST_F(ClosedYearTest, CancellingPostsItsReversalOnlyIntoAnOpenYear) {
    // An invoice of 2026-27, cancelled in May 2027 once 2026-27 is closed.
    const auto later = CompanyService(session())
                           .create_financial_year(company_id_, "2027-28", Date(2027, 4, 1),
                                                  Date(2028, 3, 31), false)
                           .id;
    const auto first = sell(Date(2026, 6, 14), fy_id_);
    const auto second = sell(Date(2026, 7, 1), fy_id_);
    CompanyService(session()).close_financial_year(company_id_, fy_id_);
    session().commit();
    ClockOverride clock(std::make_shared<FixedClock>(DateTime(Date(2027, 5, 2), 6)));

    SalesService(session()).cancel_sales_invoice(company_id_, first.id);
    session().commit();
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE voucher_type = 'Credit Note' AND "
                    "financial_year_id = ?",
                    {later}),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices WHERE id = ? AND status = 'Cancelled'",
                    {first.id}),
              1);

    // With today's year closed as well, the cancellation is refused whole.
    CompanyService(session()).close_financial_year(company_id_, later);
    session().commit();
    const auto before = written();
    try {
        SalesService(session()).cancel_sales_invoice(company_id_, second.id);
        ADD_FAILURE() << "cancelled into a closed year";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(),
                  "The financial year 2027-28 is closed. Reopen it in Settings to post entries "
                  "dated 02 May 2027.");
    }
    session().rollback();
    EXPECT_EQ(written(), before);
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices WHERE id = ? AND status = 'Cancelled'",
                    {second.id}),
              0);
    expect_books_consistent();
}

TEST_F(ClosedYearTest, ClosingAndReopeningAreAuditedAndRefuseWhatMakesNoSense) {
    test::add_users(session(), "System Administrator", {});
    const auto admin = UserRepository(session()).get_by_username("admin")->id;
    CompanyService companies(session());

    const FinancialYear closed = companies.close_financial_year(company_id_, fy_id_, admin);
    session().commit();
    EXPECT_TRUE(closed.is_closed);
    EXPECT_TRUE(closed.is_current);  // the working year may be closed; it stays current
    EXPECT_THROW(companies.close_financial_year(company_id_, fy_id_, admin), ValidationError);
    session().rollback();
    companies.reopen_financial_year(company_id_, fy_id_, admin);
    session().commit();
    EXPECT_THROW(companies.reopen_financial_year(company_id_, fy_id_, admin), ValidationError);
    session().rollback();

    const auto other = make_other_company();
    const auto other_year = companies.list_financial_years(other).front().id;
    EXPECT_THROW(companies.close_financial_year(company_id_, other_year), ValidationError);
    session().rollback();
    EXPECT_EQ(count("SELECT count(*) FROM financial_years WHERE is_closed = 1"), 0);

    const auto log = audits("Company");
    std::vector<std::pair<QString, QString>> seen;
    for (const auto& a : log) {
        if (a.action == "Close" || a.action == "Reopen") {
            seen.emplace_back(a.action, a.details.value_or(QString()));
            EXPECT_EQ(a.user_name.value_or(QString()), QString("admin"));
            EXPECT_EQ(a.record_id.value_or(QString()), QString::number(fy_id_));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::pair<QString, QString>>{
                        {"Close", "Closed Financial Year '2026-27'"},
                        {"Reopen", "Reopened Financial Year '2026-27'"}}));
}

}  // namespace
}  // namespace orv
