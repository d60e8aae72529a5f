#include <gtest/gtest.h>

#include "app/database/models/company.h"
#include "app/database/models/inventory.h"
#include "app/database/queries/search_queries.h"
#include "app/database/queries/stock_queries.h"
#include "app/database/record_mapping.h"
#include "support/database_test.h"

namespace orv {
namespace {

class StockQueriesTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        company_id_ = make_company("Alpha");
        Unit u;
        u.company_id = company_id_;
        u.name = "Piece";
        u.symbol = "pcs";
        insert_record(session(), u);
        unit_id_ = u.id;
    }

    std::int64_t product(const QString& sku, bool deleted = false) {
        Product p;
        p.company_id = company_id_;
        p.sku = sku;
        p.name = "Item " + sku;
        p.unit_id = unit_id_;
        p.is_deleted = deleted;
        insert_record(session(), p);
        return p.id;
    }

    std::int64_t company_id_ = 0;
    std::int64_t unit_id_ = 0;
};

// The ids are read a few hundred to a statement: every chunk, whole or partial,
// comes back, and ids of no product are skipped.
TEST_F(StockQueriesTest, ProductsByIdsReadsEveryChunk) {
    std::vector<std::int64_t> all;
    for (int i = 0; i < 1002; ++i) all.push_back(product(QString::number(i), i == 7));
    session().commit();

    struct Case {
        const char* what;
        size_t count;  // the first `count` ids are asked for
    } cases[] = {{"none", 0},
                 {"one", 1},
                 {"a chunk less one", 499},
                 {"one chunk", 500},
                 {"a chunk and one", 501},
                 {"two chunks and two", 1002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int64_t> asked(all.begin(), all.begin() + std::ptrdiff_t(c.count));
        auto with_missing = asked;
        with_missing.push_back(all.back() + 1000);
        std::vector<std::int64_t> got;
        for (const auto& p : products_by_ids(session(), with_missing)) got.push_back(p.id);
        EXPECT_EQ(got, asked);  // the deleted one too, in id order
    }
}

TEST_F(StockQueriesTest, KeptStatesKeepTheirDecimalsExactly) {
    const auto pen = product("PEN");
    const auto cap = product("CAP");
    session().commit();

    // Finer than a double holds: the state is exact text.
    KeptValuationState state{Decimal::parse("3.0000"), Decimal::parse("0.33333333333333333333"),
                             "2026-04-01", 41, false};
    // Not there yet: written as a new row, whatever the caller believed.
    store_valuation_state(session(), company_id_, pen, state, true);
    store_valuation_state(session(), company_id_, cap, state, false);
    session().commit();
    for (const auto id : {pen, cap}) {
        const auto kept = find_valuation_state(session(), id);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->pool.to_string(), "0.33333333333333333333");
        EXPECT_EQ(kept->quantity.to_string(), "3.0000");
        EXPECT_EQ(kept->last_date, "2026-04-01");
        EXPECT_EQ(kept->last_id, 41);
        EXPECT_FALSE(kept->stale);
    }

    // A new ledger row of the product marks its state stale: its figures are
    // then neither read nor offered as fresh.
    FinancialYear fy;
    fy.company_id = company_id_;
    fy.name = "2026-27";
    fy.start_date = Date(2026, 4, 1);
    fy.end_date = Date(2027, 3, 31);
    insert_record(session(), fy);
    Warehouse w;
    w.company_id = company_id_;
    w.code = "MAIN";
    w.name = "Main";
    insert_record(session(), w);
    StockLedger row;
    row.company_id = company_id_;
    row.financial_year_id = fy.id;
    row.product_id = pen;
    row.warehouse_id = w.id;
    row.transaction_date = Date(2026, 4, 2);
    row.transaction_type = "Purchase";
    row.voucher_type = "Purchase";
    insert_record(session(), row);
    session().commit();
    const auto stale = find_valuation_state(session(), pen);
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->stale);
    EXPECT_TRUE(stale->pool.is_zero());
    EXPECT_FALSE(fresh_valuation_state(session(), company_id_, pen));
    ASSERT_TRUE(fresh_valuation_state(session(), company_id_, cap));
    const auto states = fresh_valuation_states(session(), company_id_);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].product_id, cap);

    // Stored again, it is fresh and updated in place.
    state.pool = Decimal::parse("1.5");
    store_valuation_state(session(), company_id_, pen, state, true);
    session().commit();
    EXPECT_EQ(fresh_valuation_state(session(), company_id_, pen)->pool.to_string(), "1.5");
}

TEST_F(StockQueriesTest, SearchWithNoRoomLeftFindsNothing) {
    product("PEN-1");
    product("PEN-2");
    session().commit();
    // A limit of none or less never reaches the statement (where -1 means no limit).
    for (const std::int64_t limit : {std::int64_t(-1), std::int64_t(0)}) {
        EXPECT_TRUE(
            search_matches(session(), SearchKind::PRODUCT, company_id_, "pen", limit).empty());
    }
    EXPECT_EQ(search_matches(session(), SearchKind::PRODUCT, company_id_, "pen", 1).size(), 1u);
    EXPECT_EQ(search_matches(session(), SearchKind::PRODUCT, company_id_, "pen", 5).size(), 2u);
}

}  // namespace
}  // namespace orv
