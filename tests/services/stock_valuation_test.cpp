/*
 * Checks the weighted-average valuation kept for a product against the one computed again from its
 * whole ledger. In the first test, each case gets a fresh product with opening stock, then posts
 * bills, sales and cancellations on consecutive days under a fixed clock. After each step it
 * commits and compares the kept state with the full computation, and at the end it compares both
 * with an expected "quantity @ rate = value" string. The second test feeds rows straight into
 * WeightedAverage to show how out rows at their own value are limited by the pool and by the
 * quantity on hand.
 */
#include <gtest/gtest.h>

#include "app/services/inventory_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/utils/clock.h"
#include "support/trading_test.h"

namespace orv {
namespace {

class StockValuationTest : public test::TradingTest {
protected:
    // Every expected string in these tests is in this form, for example "10.0000 @ 100.0000 =
    // 1000.0000".
    static std::string text(const StockValuation& v) {
        return v.quantity.to_string() + " @ " + v.unit_rate.to_string() + " = " +
               v.total_value.to_string();
    }
    // Goes through the service's valuation entry point, so the figures are the ones a caller of
    // InventoryService gets.
    std::string valuation(std::int64_t product) {
        return text(
            InventoryService(session()).calculate_valuation_weighted_average(company_id_, product));
    }
    // The kept state must equal the full computation from the ledger.
    void expect_kept_is_full(std::int64_t product) {
        InventoryService inv(session());
        const auto kept = inv.kept_states(company_id_);
        // In a void helper, ASSERT_TRUE returns from the helper only, so the test goes on to its
        // final checks even when the kept state is missing.
        ASSERT_TRUE(kept.count(product)) << "no fresh kept state";
        const WeightedAverage full = inv.full_weighted_average(company_id_, product);
        // Quantity and pool are compared as text, so the kept and full figures must agree in every
        // printed digit.
        EXPECT_EQ(kept.at(product).quantity.to_string(), full.quantity.to_string());
        EXPECT_EQ(kept.at(product).pool.to_string(), full.pool.to_string());
    }
    std::int64_t product_with_opening(const char* quantity, const char* rate,
                                      const char* purchase_price) {
        // Cases in one test share a company, so each product gets a new name ("Item 1", "Item 2",
        // ...) from products_.
        const auto id =
            InventoryService(session())
                .create_product(company_id_, {.financial_year_id = fy_id_,
                                              .name = QStringLiteral("Item %1").arg(++products_),
                                              .unit_id = unit_,
                                              .purchase_price = Decimal::parse(purchase_price),
                                              .opening_quantity = Decimal::parse(quantity),
                                              .opening_rate = Decimal::parse(rate)})
                .id;
        // Committed before any document is posted against the product.
        session().commit();
        return id;
    }
    // Counts the products made by this fixture instance, that is, within one test.
    int products_ = 0;
};

// Each step is a bill (B), a sale (S) or the cancellation (C) of an earlier step,
// one day after the step before it; the figures are those of the product after
// the last step.
TEST_F(StockValuationTest, CancellingADocumentUndoesExactlyItsOwnValue) {
    struct Step {
        char kind;
        const char* quantity = "0";
        const char* price = "0";
        int target = -1;  // the step a cancellation undoes
    };
    struct Case {
        const char* what;
        const char* opening[3];  // quantity, rate, purchase price
        std::vector<Step> steps;
        const char* expected;
    };
    // For example, in the second case the bills give 20 units worth 3000 at 150. The sale takes
    // out 10 units, leaving 1500, and its cancellation brings 10 units back at 150 each, giving
    // 3000 again. In the repeating case, 1@100 and 2@50 make 3 units worth 200 at 66.6667, and
    // cancelling the sale must restore exactly 200.0000.
    const Case cases[] = {
        {"a cancelled bill takes out what it brought in",
         {"10", "100", "100"},
         {{'B', "10", "200"}, {'C', "0", "0", 0}},
         "10.0000 @ 100.0000 = 1000.0000"},
        {"a cancelled sale brings the goods back at the cost at which they left",
         {"0", "0", "0"},
         {{'B', "10", "100"}, {'B', "10", "200"}, {'S', "10"}, {'C', "0", "0", 2}},
         "20.0000 @ 150.0000 = 3000.0000"},
        {"a product priced at 0 still comes back at its cost",
         {"10", "100", "0"},
         {{'S', "4"}, {'C', "0", "0", 0}},
         "10.0000 @ 100.0000 = 1000.0000"},
        {"a sale and then its bill cancelled: the opening stock as it was",
         {"10", "100", "100"},
         {{'B', "10", "200"}, {'S', "5"}, {'C', "0", "0", 1}, {'C', "0", "0", 0}},
         "10.0000 @ 100.0000 = 1000.0000"},
        {"a repeating average comes back to the paisa",
         {"0", "0", "0"},
         {{'B', "1", "100"}, {'B', "2", "50"}, {'S', "1"}, {'C', "0", "0", 2}},
         "3.0000 @ 66.6667 = 200.0000"},
        {"a bill cancelled after its goods were sold leaves no negative value",
         {"10", "100", "100"},
         {{'B', "10", "200"}, {'S', "10"}, {'C', "0", "0", 0}},
         "0.0000 @ 0.0000 = 0.0000"},
        {"and the next purchase is valued at its own cost",
         {"10", "100", "100"},
         {{'B', "10", "200"}, {'S', "10"}, {'C', "0", "0", 0}, {'B', "10", "100"}},
         "10.0000 @ 100.0000 = 1000.0000"},
    };
    // Every step is dated at 06:00 on successive days, so the ledger's order is the order of the
    // steps.
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 5, 1), 6));
    // The override holds for the whole loop, so every case runs on this clock.
    ClockOverride fixed(clock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Date day(2026, 5, 1);  // the opening stock's date; each step a day later
        clock->set(DateTime(day, 6));
        // A new product per case keeps the cases' ledgers apart.
        const auto product = product_with_opening(c.opening[0], c.opening[1], c.opening[2]);
        std::vector<std::int64_t> documents;
        for (const Step& s : c.steps) {
            day = day.add_days(1);
            clock->set(DateTime(day, 6));
            // Sales are made at a selling price; only bills carry a cost.
            const LineInput line{.product_id = product,
                                 .quantity = Decimal::parse(s.quantity),
                                 .unit_price = Decimal::parse(s.kind == 'S' ? "500" : s.price)};
            // A cancellation leaves id at 0 but still pushes it, so documents[i] always belongs to
            // steps[i] and a target index can be used in both vectors.
            std::int64_t id = 0;
            if (s.kind == 'B') {
                id = PurchaseService(session())
                         .create_purchase_invoice(company_id_, {.financial_year_id = fy_id_,
                                                                .supplier_id = supplier_,
                                                                .warehouse_id = warehouse_,
                                                                .bill_date = day,
                                                                .items = {line}})
                         .id;
            } else if (s.kind == 'S') {
                id = SalesService(session())
                         .create_sales_invoice(company_id_, {.financial_year_id = fy_id_,
                                                             .customer_id = local_customer_,
                                                             .warehouse_id = warehouse_,
                                                             .invoice_date = day,
                                                             .items = {line}})
                         .id;
            } else if (c.steps[size_t(s.target)].kind == 'B') {
                // The target step's kind decides whether a purchase or a sales invoice is
                // cancelled.
                PurchaseService(session()).cancel_purchase_invoice(company_id_,
                                                                   documents[size_t(s.target)]);
            } else {
                SalesService(session()).cancel_sales_invoice(company_id_,
                                                             documents[size_t(s.target)]);
            }
            // Each step is committed before the kept state is read.
            session().commit();
            documents.push_back(id);
            // Checking after every step, not only at the end, catches a kept state that drifts and
            // only matches again later.
            expect_kept_is_full(product);
        }
        EXPECT_EQ(valuation(product), c.expected);
        // The full computation gives the same figures as the kept state.
        EXPECT_EQ(
            text(InventoryService(session()).full_weighted_average(company_id_, product).result()),
            c.expected);
    }
}

// Returned purchases leave at their own value in both computations, so that
// a state kept by an earlier build (at the average) is recomputed when the
// file is opened.
TEST_F(StockValuationTest, ReturnedPurchasesLeaveAtTheirOwnValue) {
    struct Case {
        const char* what;
        std::vector<std::array<const char*, 4>> rows;  // in, out, value, own value (y/n)
        const char* expected;
    };
    // First case: 10 units worth 1000 plus 10 worth 2000 make 20 worth 3000; 10 out at the average
    // of 150 leaves 1500. In the shortfall case, 5 units worth 500 remain and 7 go out: the
    // quantity becomes -2, and at the average of 100 the pool becomes -200. The last 10 units
    // worth 1000 then give 8 units worth 800. In the last case, nothing is taken from an empty
    // pool, and 10 in for 1000 against -5 gives 5 units at 200.
    const Case cases[] = {
        {"an out row at the average",
         {{"10", "0", "1000", "n"}, {"10", "0", "2000", "n"}, {"0", "10", "2000", "n"}},
         "10.0000 @ 150.0000 = 1500.0000"},
        {"an out row at its own value",
         {{"10", "0", "1000", "n"}, {"10", "0", "2000", "n"}, {"0", "10", "2000", "y"}},
         "10.0000 @ 100.0000 = 1000.0000"},
        {"never more than the pool",
         {{"10", "0", "1000", "n"}, {"0", "5", "0", "n"}, {"0", "5", "2000", "y"}},
         "0.0000 @ 0.0000 = 0.0000"},
        {"a shortfall keeps the average",
         {{"10", "0", "1000", "n"},
          {"0", "5", "0", "n"},
          {"0", "7", "2000", "y"},
          {"10", "0", "1000", "n"}},
         "8.0000 @ 100.0000 = 800.0000"},
        {"nothing on hand: nothing taken",
         {{"0", "3", "0", "n"}, {"0", "2", "500", "y"}, {"10", "0", "1000", "n"}},
         "5.0000 @ 200.0000 = 1000.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WeightedAverage wa;
        for (const auto& [in, out, value, own] : c.rows) {
            // apply takes the in quantity, the value and then the out quantity, which is not the
            // order of the row's columns.
            wa.apply(Decimal::parse(in), Decimal::parse(value), Decimal::parse(out), *own == 'y');
        }
        EXPECT_EQ(text(wa.result()), c.expected);
    }
    // A purchase return row leaves at its own value; a sales row does not.
    EXPECT_TRUE(leaves_at_own_value(QStringLiteral("Purchase Return Out")));
    EXPECT_FALSE(leaves_at_own_value(QStringLiteral("Sales Out")));
}

}  // namespace
}  // namespace orv
