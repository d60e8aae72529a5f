/*
 * Tests deletion_refusal, the delete calls and the active switches for products and parties. Each
 * case builds a record in some state of use through a lambda and compares the refusal message word
 * for word. It then either deletes the record or checks that deletion throws, rolls back and makes
 * the record inactive instead. The fixture's helpers each commit, so every case starts from
 * committed books.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/report_service.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "support/provisioned_book.h"
#include "support/qt_printers.h"
#include "support/trading_test.h"

namespace orv {
namespace {

// Products and parties still in use are refused deletion with a message that
// says why; they can be made inactive instead and stay in the books.
class MasterDeletionTest : public test::TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        // Uses the provisioned box unit, whose symbol BOX appears in the refusal messages.
        box_ = test::provisioned_book()->box_unit_id;
    }
    // Opening quantity and rate are decimal strings; "0" gives a product with no opening stock.
    std::int64_t product(const QString& name, const char* opening = "0", const char* rate = "0") {
        const auto id =
            InventoryService(session())
                .create_product(company_id_, {.financial_year_id = fy_id_,
                                              .name = name,
                                              .unit_id = box_,
                                              .opening_quantity = Decimal::parse(opening),
                                              .opening_rate = Decimal::parse(rate)})
                .id;
        session().commit();
        return id;
    }
    // Moves stock at rate 10 in or out of the fixture's warehouse on a fixed day and commits.
    void move(std::int64_t product_id, const char* in, const char* out) {
        InventoryService(session()).record_stock_movement(
            company_id_, {.financial_year_id = fy_id_,
                          .product_id = product_id,
                          .warehouse_id = warehouse_,
                          .transaction_date = Date(2026, 5, 1),
                          .transaction_type = *in != '0' ? "Purchase In" : "Sales Out",
                          .voucher_type = "Test",
                          .quantity_in = Decimal::parse(in),
                          .quantity_out = Decimal::parse(out),
                          .unit_rate = Decimal(10)});
        session().commit();
    }
    // Sells at 100 a unit from the fixture's warehouse and commits, leaving the invoice unpaid.
    SalesInvoice sell(std::int64_t customer, std::int64_t product_id, const char* quantity) {
        const auto inv = SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = customer,
                          .warehouse_id = warehouse_,
                          .invoice_date = Date(2026, 5, 2),
                          .items = {{.product_id = product_id,
                                     .quantity = Decimal::parse(quantity),
                                     .unit_price = Decimal(100)}}});
        session().commit();
        return inv;
    }
    std::int64_t box_ = 0;
};

TEST_F(MasterDeletionTest, AProductInUseIsRefusedAndCanBeMadeInactive) {
    // Opening stock is dated before the documents that move it.
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 5, 1), 6));
    ClockOverride fixed(clock);
    struct Case {
        const char* what;
        std::function<std::int64_t()> make;
        QString refusal;  // empty: deleted
    };
    // Messages join every reason that applies with "and", value stock in rupees with Indian digit
    // grouping, e.g. 465 × 250 = 1,16,250.00, and count open documents. A product whose stock came
    // in and went out again has only history and is deleted.
    const Case cases[] = {
        {"stock on hand", [&] { return product("Cartons", "465", "250"); },
         "Product 'Cartons' cannot be deleted: it holds 465 BOX in stock worth ₹ 1,16,250.00."},
        {"sold beyond its stock",
         [&] {
             const auto p = product("Short");
             move(p, "0", "2");
             return p;
         },
         "Product 'Short' cannot be deleted: its stock stands at -2 BOX."},
        {"on an unpaid invoice",
         [&] {
             // Two in stock, two sold: stock ends at zero, so only the unpaid invoice blocks
             // deletion.
             const auto p = product("Sold", "2", "10");
             sell(local_customer_, p, "2");
             return p;
         },
         "Product 'Sold' cannot be deleted: it is on 1 open document(s)."},
        {"on an open quotation, with stock",
         [&] {
             const auto p = product("Quoted", "1", "10");
             SalesService(session()).create_quotation(company_id_,
                                                      {.financial_year_id = fy_id_,
                                                       .customer_id = local_customer_,
                                                       .quotation_date = Date(2026, 5, 3),
                                                       .items = {{.product_id = p}}});
             session().commit();
             return p;
         },
         "Product 'Quoted' cannot be deleted: it holds 1 BOX in stock worth ₹ 10.00 and it is on "
         "1 open document(s)."},
        {"only history: its stock came and went",
         [&] {
             const auto p = product("Gone");
             move(p, "3", "0");
             move(p, "0", "3");
             return p;
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto id = c.make();
        InventoryService inv(session());
        // deletion_refusal gives the same text that delete_product throws, so a caller can show
        // the reason before trying.
        EXPECT_EQ(inv.deletion_refusal(company_id_, inv.require_product(company_id_, id)),
                  c.refusal);
        // An empty refusal means deletion must succeed and remove the product outright.
        if (c.refusal.isEmpty()) {
            inv.delete_product(company_id_, id);
            session().commit();
            EXPECT_FALSE(inv.products().get_by_id(id).has_value());
            continue;
        }
        // Catches the exception to compare its message, not just its type.
        try {
            inv.delete_product(company_id_, id);
            ADD_FAILURE() << "deleted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), c.refusal);
        }
        // Rolls back the failed delete before switching the product inactive.
        session().rollback();
        inv.set_product_active(company_id_, id, false);
        session().commit();
        EXPECT_FALSE(inv.require_product(company_id_, id).is_active);
    }
    // Inactive products stay in the stock valuation with their goods.
    const auto report = ReportService(session()).get_stock_valuation_report(company_id_);
    bool cartons_listed = false;
    for (const auto& row : report.rows) {
        if (row.name == "Cartons") {
            cartons_listed = true;
            // 465 × 250 = 116250; the inactive product keeps its value in the report.
            EXPECT_EQ(row.total_value.to_string(), "116250.0000");
        }
    }
    EXPECT_TRUE(cartons_listed);
    // The oversold product at −2 and the sold-out one add nothing to this total.
    EXPECT_EQ(InventoryService(session()).total_stock_value(company_id_).to_string(),
              "116260.0000");  // the cartons and the quoted box
}

// Party refusals name an opening balance, open documents and vouchers posted to the party's
// ledger, joined with "and" when more than one applies.
TEST_F(MasterDeletionTest, APartyInTheBooksIsRefusedAndCanBeMadeInactive) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 6, 1), 6));
    ClockOverride fixed(clock);
    // Ten boxes in stock cover the two single-box sales below.
    const auto stock = product("Stock", "10", "10");
    struct Case {
        const char* what;
        const char* type;
        std::function<std::int64_t()> make;
        QString refusal;  // empty: deleted
    };
    // 12345678 formats as 1,23,45,678.00. Cancelling an invoice closes the document but leaves two
    // vouchers on the ledger, so that customer still cannot be deleted.
    const Case cases[] = {
        {"an opening balance", "Customer",
         [&] {
             const auto id =
                 PartyService(session())
                     .create_customer(company_id_,
                                      {.name = "Owes", .opening_balance = Decimal(12345678)})
                     .id;
             session().commit();
             return id;
         },
         "Customer 'Owes' cannot be deleted: it has an opening balance of ₹ 1,23,45,678.00."},
        {"an unpaid invoice", "Customer",
         [&] {
             const auto id =
                 PartyService(session()).create_customer(company_id_, {.name = "Buyer"}).id;
             session().commit();
             sell(id, stock, "1");
             return id;
         },
         "Customer 'Buyer' cannot be deleted: it has 1 open document(s) and 1 voucher(s) post to "
         "its ledger."},
        {"a cancelled invoice still has its vouchers", "Customer",
         [&] {
             const auto id =
                 PartyService(session()).create_customer(company_id_, {.name = "Changed Mind"}).id;
             session().commit();
             SalesService(session()).cancel_sales_invoice(company_id_, sell(id, stock, "1").id);
             session().commit();
             return id;
         },
         "Customer 'Changed Mind' cannot be deleted: 2 voucher(s) post to its ledger."},
        {"a supplier we owe", "Supplier",
         [&] {
             const auto id = PartyService(session())
                                 .create_supplier(company_id_, {.name = "Creditor",
                                                                .opening_balance = Decimal(500)})
                                 .id;
             session().commit();
             return id;
         },
         "Supplier 'Creditor' cannot be deleted: it has an opening balance of ₹ 500.00."},
        {"a supplier never used", "Supplier",
         [&] {
             const auto id =
                 PartyService(session()).create_supplier(company_id_, {.name = "New"}).id;
             session().commit();
             return id;
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto id = c.make();
        PartyService parties(session());
        // The type string selects customer or supplier in each party call.
        EXPECT_EQ(parties.deletion_refusal(company_id_, c.type, id), c.refusal);
        if (c.refusal.isEmpty()) {
            parties.delete_party(company_id_, c.type, id);
            session().commit();
            // Only the supplier case expects deletion, so the supplier lookup is enough here.
            EXPECT_FALSE(parties.suppliers().get_by_id(id).has_value());
            continue;
        }
        EXPECT_THROW(parties.delete_party(company_id_, c.type, id), ValidationError);
        session().rollback();
        parties.set_party_active(company_id_, c.type, id, false);
        session().commit();
        // Inactive status is read back through the lookup that matches the party type.
        const bool active = QString(c.type) == "Customer"
                                ? parties.require_customer(company_id_, id).is_active
                                : parties.require_supplier(company_id_, id).is_active;
        EXPECT_FALSE(active);
    }
}

}  // namespace
}  // namespace orv
