/*
 * Exercises InventoryService on a BooksTest company: stock movements, on-hand quantities,
 * weighted-average and FIFO valuation, low-stock detection, SKUs and opening stock, deletion, and
 * checks on dates and company ownership. The fixture creates one unit in SetUp. Its helpers each
 * create a warehouse or product and commit at once, while move() records one ledger row and leaves
 * committing to the test. Valuations are compared as "quantity @ rate = total" strings at four
 * decimals, so both values and scale are checked. Each case builds its own product so ledger rows
 * never mix between cases.
 */
#include <gtest/gtest.h>

#include "app/database/models/audit_log.h"
#include "app/database/record_mapping.h"
#include "app/services/accounting_service.h"
#include "app/services/book_check_service.h"
#include "app/services/inventory_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "support/books_test.h"
#include "support/provisioned_book.h"

namespace orv {
namespace {

// Sets up its own warehouses and units.
class InventoryTest : public test::BooksTest {
protected:
    // The chart-only guard is created before BooksTest::SetUp so it is in scope while the base
    // fixture runs; the unit created afterwards is shared by every product in these tests.
    void SetUp() override {
        test::CompanyYearChartOnly chart_only;
        BooksTest::SetUp();
        InventoryService inv(session());
        unit_ = inv.create_unit(company_id_, "Pieces", "PCS").id;
        session().commit();
    }
    // Commits at once so the warehouse exists for later service calls; with the default arguments
    // each new warehouse is made the default, which the last test relies on.
    std::int64_t make_warehouse(const QString& code = "WH-MAIN", bool is_default = true) {
        const auto id = InventoryService(session())
                            .create_warehouse(company_id_, code, code, {}, {}, is_default)
                            .id;
        session().commit();
        return id;
    }
    // reorder and min are decimal strings for Decimal::parse; "0" leaves that threshold unused by
    // the low-stock rules.
    std::int64_t make_product(const QString& name, const char* reorder = "0",
                              const char* min = "0") {
        const auto id = InventoryService(session())
                            .create_product(company_id_, {.financial_year_id = fy_id_,
                                                          .name = name,
                                                          .unit_id = unit_,
                                                          .min_stock = Decimal::parse(min),
                                                          .reorder_level = Decimal::parse(reorder)})
                            .id;
        session().commit();
        return id;
    }
    // Records one movement with the in and out quantities parsed from strings and the rate
    // defaulting to zero. It does not commit, so several rows can go in before the caller commits.
    void move(std::int64_t product, std::int64_t warehouse, const char* in, const char* out,
              const char* rate = "0", Date day = Date(2026, 5, 1)) {
        InventoryService(session()).record_stock_movement(
            company_id_, {.financial_year_id = fy_id_,
                          .product_id = product,
                          .warehouse_id = warehouse,
                          .transaction_date = day,
                          .transaction_type = *in != '0' ? "Purchase In" : "Sales Out",
                          .voucher_type = "Test",
                          .quantity_in = Decimal::parse(in),
                          .quantity_out = Decimal::parse(out),
                          .unit_rate = Decimal::parse(rate)});
    }
    // Formats a valuation with to_string, which prints four decimals, e.g. "5.0000 @ 110.0000 =
    // 550.0000".
    static std::string text(const StockValuation& v) {
        return v.quantity.to_string() + " @ " + v.unit_rate.to_string() + " = " +
               v.total_value.to_string();
    }
    // Id of the "PCS" unit created in SetUp.
    std::int64_t unit_ = 0;
};

TEST_F(InventoryTest, ValuationsFollowTheLedgerInDateOrder) {
    const auto wh = make_warehouse();
    // One product's movement list with its expected on-hand quantity and its valuations by both
    // methods.
    struct Case {
        const char* what;
        std::vector<std::array<const char*, 3>> rows;  // in, out, rate
        const char* on_hand;
        const char* weighted;
        const char* fifo;
    };
    // Two buys of 10 at 100 and 120 give 2200 over 20 units, an average of 110, so the 5 left are
    // worth 550; FIFO sells the first 10 and 5 of the second lot, keeping 5 at 120 = 600. An
    // oversale charges the weighted pool its shortfall at the last rate: buy 5 at 100, sell 8 (3
    // short, 300), buy 10 at 120 leaves 1200 − 300 = 900 over 7 units, 128.5714 each.
    const Case cases[] = {
        {"no rows", {}, "0.0000", "0.0000 @ 0.0000 = 0.0000", "0.0000 @ 0.0000 = 0.0000"},
        {"two buys then a sale",
         {{"10", "0", "100"}, {"10", "0", "120"}, {"0", "15", "0"}},
         "5.0000",
         "5.0000 @ 110.0000 = 550.0000",
         "5.0000 @ 120.0000 = 600.0000"},
        {"oversold in between",
         {{"5", "0", "100"}, {"0", "8", "0"}, {"10", "0", "120"}},
         "7.0000",
         "7.0000 @ 128.5714 = 900.0000",
         "10.0000 @ 120.0000 = 1200.0000"},
        {"sold before any stock",
         {{"0", "3", "0"}, {"10", "0", "100"}},
         "7.0000",
         "7.0000 @ 142.8571 = 1000.0000",
         "10.0000 @ 100.0000 = 1000.0000"},
        {"sold below zero",
         {{"2", "0", "50"}, {"0", "5", "0"}},
         "-3.0000",
         "0.0000 @ 0.0000 = 0.0000",
         "0.0000 @ 0.0000 = 0.0000"},
        {"thirds",
         {{"3", "0", "10"}, {"0", "1", "0"}, {"0", "1", "0"}},
         "1.0000",
         "1.0000 @ 10.0000 = 10.0000",
         "1.0000 @ 10.0000 = 10.0000"},
        {"12 sold of 10",
         {{"10", "0", "100"}, {"0", "12", "0"}},
         "-2.0000",
         "0.0000 @ 0.0000 = 0.0000",
         "0.0000 @ 0.0000 = 0.0000"},
        {"oversold, then bought again",
         {{"10", "0", "100"}, {"0", "12", "0"}, {"5", "0", "100"}},
         "3.0000",
         "3.0000 @ 100.0000 = 300.0000",
         "5.0000 @ 100.0000 = 500.0000"},
        // The sale took nothing from the pool: what it holds is not on hand.
        {"back to exactly zero",
         {{"0", "2", "0"}, {"2", "0", "10"}},
         "0.0000",
         "0.0000 @ 0.0000 = 0.0000",
         "2.0000 @ 10.0000 = 20.0000"},
    };
    int n = 0;
    Decimal total;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = make_product(QString("P%1").arg(n++));
        // Each row is in, out and rate, recorded in the listed order on the same day.
        for (const auto& [in, out, rate] : c.rows) move(p, wh, in, out, rate);
        session().commit();
        InventoryService inv(session());
        // On-hand quantity is the plain sum of ins minus outs and may go negative, as in the
        // oversold cases.
        EXPECT_EQ(inv.get_product_stock(company_id_, p).to_string(), c.on_hand);
        // A shortfall with no earlier rate costs nothing, so selling 3 before buying 10 at 100
        // leaves 1000 over the 7 on hand, 142.8571 each; zero or negative stock values to zero.
        EXPECT_EQ(text(inv.calculate_valuation_weighted_average(company_id_, p)), c.weighted);
        // The full recomputation must agree with calculate_valuation_weighted_average in every
        // case.
        EXPECT_EQ(text(inv.full_weighted_average(company_id_, p).result()), c.weighted);
        // FIFO disregards an earlier shortfall and values only the lots bought after it, so "back
        // to exactly zero" still shows 2 at 10 = 20 though nothing is on hand.
        EXPECT_EQ(text(inv.calculate_valuation_fifo(company_id_, p)), c.fifo);
        // Sums the weighted totals for comparison with the company-wide figure; products with zero
        // or negative stock add zero.
        total += inv.calculate_valuation_weighted_average(company_id_, p).total_value;
    }
    // The total read from the kept states counts the same values.
    EXPECT_EQ(InventoryService(session()).total_stock_value(company_id_), total);
}

TEST_F(InventoryTest, QuantitiesAreSummedExactlyPerWarehouse) {
    const auto a = make_warehouse("A");
    const auto b = make_warehouse("B", false);
    const auto p = make_product("Rice");
    for (int i = 0; i < 3; ++i) move(p, a, "0.1", "0");
    move(p, a, "0", "0.3");
    move(p, b, "2.5", "0");
    session().commit();
    InventoryService inv(session());
    EXPECT_EQ(inv.get_product_stock(company_id_, p, a).to_string(), "0.0000");
    EXPECT_EQ(inv.get_product_stock(company_id_, p, b).to_string(), "2.5000");
    EXPECT_EQ(inv.get_product_stock(company_id_, p, 0).to_string(), "2.5000");
    // The per-product map read from the ledger agrees with the per-warehouse sums.
    EXPECT_EQ(inv.ledger().get_all_product_stock_quantities(company_id_).at(p).to_string(),
              "2.5000");
    // Filtering by warehouse returns only B's single row out of the five recorded.
    EXPECT_EQ(inv.ledger().get_stock_ledger_entries(company_id_, p, b).size(), 1u);
}

// The threshold is the reorder level when set, else the minimum stock. A product is listed when on
// hand is at or below it, with shortage = threshold − on hand. Traced: reorder 10 with stock 10
// gives 0; reorder 0 falls back to min 5, and stock −2 gives 7; with both zero even −4 is not
// listed; stock 11 above reorder 10 is not listed.
TEST_F(InventoryTest, LowStockUsesTheReorderLevelFirst) {
    const auto wh = make_warehouse();
    struct Case {
        const char* reorder;
        const char* min;
        const char* on_hand;
        // nullopt means the product must not appear in the low-stock list.
        std::optional<const char*> shortage;
    };
    const Case cases[] = {
        {"10", "5", "10", "0.0000"},     {"0", "5", "5", "0.0000"},
        {"0", "0", "-4", std::nullopt},  {"0", "5", "-2", "7.0000"},
        {"10", "5", "11", std::nullopt},
    };
    std::vector<std::int64_t> ids;
    int n = 0;
    for (const auto& c : cases) {
        const auto p = make_product(QString("L%1").arg(n++), c.reorder, c.min);
        const Decimal q = Decimal::parse(c.on_hand);
        // Positive stock is bought in and negative stock sold out; zero needs no movement.
        if (q.sign() > 0) move(p, wh, c.on_hand, "0");
        // Negating q gives the quantity to sell, e.g. −2 becomes "2.0000".
        if (q.sign() < 0) move(p, wh, "0", (-q).to_string().c_str());
        ids.push_back(p);
    }
    session().commit();
    const auto low = InventoryService(session()).get_low_stock_products(company_id_);
    std::map<std::int64_t, QString> found;
    // Keyed by product id so each case is found whatever order the list comes in.
    for (const auto& item : low) found[item.product.id] = item.shortage.to_qstring();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        if (cases[i].shortage) {
            // ASSERT ends the test on a missing product, since the lookup below would otherwise
            // insert an empty entry and compare against it.
            ASSERT_TRUE(found.count(ids[i]));
            EXPECT_EQ(found[ids[i]], *cases[i].shortage);
        } else {
            EXPECT_FALSE(found.count(ids[i]));
        }
    }
}

TEST_F(InventoryTest, ProductsTheirSkusAndOpeningStock) {
    InventoryService inv(session());
    // No warehouse yet: the product is created, its opening stock has nowhere to go.
    const Product first =
        inv.create_product(company_id_, {.financial_year_id = fy_id_,
                                         .sku = "  ",
                                         .name = "Pen",
                                         .unit_id = unit_,
                                         .opening_quantity = Decimal(5),
                                         .opening_rate = Decimal::parse("2.345")});
    session().commit();
    // A blank SKU is replaced by the next generated number, and the barcode defaults to the SKU.
    EXPECT_EQ(first.sku, "SKU-00001");
    EXPECT_EQ(first.barcode, QString("SKU-00001"));
    // Opening value is quantity times rate, 5 × 2.345 = 11.725, kept on the product even though no
    // ledger row is written.
    EXPECT_EQ(first.opening_value.to_string(), "11.7250");
    // peek_sku reports the number the next blank SKU would get, one past the one just used.
    EXPECT_EQ(inv.peek_sku(company_id_), "SKU-00002");
    EXPECT_TRUE(inv.ledger().get_stock_ledger_entries(company_id_).empty());

    const auto wh = make_warehouse();
    const Product second = inv.create_product(company_id_, {.financial_year_id = fy_id_,
                                                            .sku = " ABC-1 ",
                                                            .name = "Ink",
                                                            .unit_id = unit_,
                                                            .barcode = "8901234567890",
                                                            .opening_quantity = Decimal(4),
                                                            .opening_rate = Decimal(10)});
    // A service product records no stock despite its opening quantity, and its opening value stays
    // zero.
    const Product service = inv.create_product(company_id_, {.financial_year_id = fy_id_,
                                                             .name = "Repair",
                                                             .unit_id = unit_,
                                                             .opening_quantity = Decimal(4),
                                                             .is_service = true});
    session().commit();
    // The given SKU is stored without its surrounding spaces.
    EXPECT_EQ(second.sku, "ABC-1");
    const auto rows = inv.ledger().get_stock_ledger_entries(company_id_);
    ASSERT_EQ(rows.size(), 1u);  // the service moved nothing
    EXPECT_EQ(rows[0].product_id, second.id);
    EXPECT_EQ(rows[0].warehouse_id, wh);
    EXPECT_EQ(rows[0].transaction_type, "Opening Stock");
    EXPECT_EQ(rows[0].reference_number, QString("OPENING"));
    // 4 × 10 = 40 for the single opening row, placed in the only warehouse.
    EXPECT_EQ(rows[0].total_value.to_string(), "40.0000");
    EXPECT_EQ(inv.resolve_barcode(company_id_, "8901234567890")->id, second.id);
    // The SKU also resolves as a barcode after the lookup text is trimmed; empty text finds
    // nothing.
    EXPECT_EQ(inv.resolve_barcode(company_id_, " ABC-1")->id, second.id);
    EXPECT_FALSE(inv.resolve_barcode(company_id_, "").has_value());
    const auto audit = select_first<AuditLog>(
        session(), "WHERE module = 'Inventory' AND record_id = ?", {QString::number(second.id)});
    EXPECT_EQ(audit->details, QString("Created Product 'Ink' (SKU: ABC-1)"));
    EXPECT_EQ(service.opening_value.to_string(), "0.0000");

    // Not while it holds stock; once its stock is gone, its rows stay in the ledger.
    EXPECT_THROW(inv.delete_product(company_id_, second.id), ValidationError);
    // Rolls back the refused delete before the stock is sold off.
    session().rollback();
    // Sells all 4 so the stock stands at zero and deletion is allowed.
    move(second.id, wh, "0", "4");
    inv.delete_product(company_id_, second.id);
    session().commit();
    EXPECT_FALSE(inv.products().get_by_id(second.id).has_value());
    EXPECT_EQ(inv.ledger().get_stock_ledger_entries(company_id_).size(), 2u);  // the ledger stays
}

// Opening stock is dated today when today lies inside the product's financial year, otherwise on
// the year's first day. A date the user gives is kept if it lies within the year and refused if it
// falls before or after it.
TEST_F(InventoryTest, OpeningStockIsDatedInsideItsYear) {
    make_warehouse();
    struct Case {
        const char* what;
        Date today;
        std::optional<Date> given;
        std::optional<Date> dated;  // absent: refused
    };
    const Case cases[] = {
        {"today inside the year", Date(2026, 9, 15), std::nullopt, Date(2026, 9, 15)},
        {"the year is over", Date(2027, 6, 1), std::nullopt, Date(2026, 4, 1)},
        {"the year has not begun", Date(2026, 2, 1), std::nullopt, Date(2026, 4, 1)},
        {"a date the user gives", Date(2027, 6, 1), Date(2027, 3, 31), Date(2027, 3, 31)},
        {"a given date after the year", Date(2026, 9, 15), Date(2027, 4, 1), std::nullopt},
        {"a given date before the year", Date(2026, 9, 15), Date(2026, 3, 31), std::nullopt},
    };
    // The clock is shared, so set() inside the loop changes the time seen through the override for
    // each case.
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 9, 15), 6));
    ClockOverride fixed(clock);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock->set(DateTime(c.today, 6));
        InventoryService inv(session());
        const NewProduct data{.financial_year_id = fy_id_,
                              .name = QString("O%1").arg(n++),
                              .unit_id = unit_,
                              .opening_quantity = Decimal(5),
                              .opening_rate = Decimal(10),
                              .opening_date = c.given};
        // Refused cases roll back and skip the ledger checks.
        if (!c.dated) {
            EXPECT_THROW(inv.create_product(company_id_, data), ValidationError);
            session().rollback();
            continue;
        }
        const auto id = inv.create_product(company_id_, data).id;
        session().commit();
        const auto rows = inv.ledger().get_stock_ledger_entries(company_id_, id);
        ASSERT_EQ(rows.size(), 1u);
        // Exactly one opening row, carrying the expected date and the product's financial year.
        EXPECT_EQ(rows[0].transaction_date, *c.dated);
        EXPECT_EQ(rows[0].financial_year_id, fy_id_);
    }
}

// verify_books reports stock ledger rows and journal entries dated outside their financial year,
// as messages giving the row, its date and the year's range. The movement is recorded after the
// year's end, which record_stock_movement accepts, and the journal entry is posted inside the year
// then pushed before it with raw SQL.
TEST_F(InventoryTest, TheBookCheckFindsRowsDatedOutsideTheirYear) {
    const auto wh = make_warehouse();
    const auto p = make_product("Dated");
    move(p, wh, "5", "0", "10", Date(2027, 4, 2));
    const auto entry = AccountingService(session()).post_journal_entry(
        company_id_, fy_id_, Date(2026, 5, 1), "Journal",
        {{.account_id = account_id("CASH01"), .debit = Decimal(5)},
         {.account_id = account_id("CAP01"), .credit = Decimal(5)}});
    session().execute("UPDATE journal_entries SET entry_date = '2026-03-31' WHERE id = ?",
                      {entry.id});
    session().commit();
    // The movement's row is the newest in stock_ledger, so max(id) finds it for the expected
    // message.
    const auto row_id =
        value_as_int(session().scalar("SELECT max(id) FROM stock_ledger")).value_or(0);
    const auto findings = BookCheckService(session()).verify_books(company_id_);
    const std::vector<QString> expected = {
        QString("Stock ledger row #%1 is dated 2027-04-02, outside its financial year 2026-27 "
                "(2026-04-01 to 2027-03-31).")
            .arg(row_id),
        QString("Journal entry %1 is dated 2026-03-31, outside its financial year 2026-27 "
                "(2026-04-01 to 2027-03-31).")
            .arg(entry.entry_number)};
    // Findings come in this order: stock ledger rows before journal entries.
    EXPECT_EQ(findings, expected);
    // Put right, the books are consistent again.
    session().execute("DELETE FROM stock_ledger WHERE id = ?", {row_id});
    session().execute("UPDATE journal_entries SET entry_date = '2026-05-01' WHERE id = ?",
                      {entry.id});
    session().commit();
}

// Another company's unit or warehouse is refused for this company's product, and its warehouse is
// refused by require_warehouse; each refused create is rolled back so the session stays usable.
TEST_F(InventoryTest, AnotherCompanysMastersAreRefused) {
    const auto other = make_other_company();
    InventoryService inv(session());
    const auto their_unit = inv.create_unit(other, "Box", "BOX").id;
    const auto their_wh = inv.create_warehouse(other, "W", "W").id;
    session().commit();
    EXPECT_THROW(
        inv.create_product(company_id_,
                           {.financial_year_id = fy_id_, .name = "X", .unit_id = their_unit}),
        ValidationError);
    session().rollback();
    EXPECT_THROW(
        inv.create_product(
            company_id_,
            {.financial_year_id = fy_id_, .name = "X", .unit_id = unit_, .warehouse_id = their_wh}),
        ValidationError);
    session().rollback();
    EXPECT_THROW(inv.require_warehouse(company_id_, their_wh), ValidationError);
    // A new default warehouse takes the flag from the previous one.
    const auto first = make_warehouse("ONE");
    const auto second = make_warehouse("TWO");
    EXPECT_EQ(inv.warehouses().get_default_warehouse(company_id_)->id, second);
    EXPECT_FALSE(inv.warehouses().get_by_id(first)->is_default);
}

}  // namespace
}  // namespace orv
