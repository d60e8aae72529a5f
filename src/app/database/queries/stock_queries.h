#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/database/models/company.h"
#include "app/database/models/inventory.h"
#include "app/database/session.h"

namespace orv {

// The stock book's reads and the kept weighted-average state of each product
// (the `stock_valuation_state` table). Figures stored as text are exact
// decimals; ledger figures are read at their column's scale.

// The company that owns row `id` of T's table; none when there is no such row.
template <class T>
std::optional<std::int64_t> owning_company(Session& session, std::int64_t id) {
    return value_as_int(
        session.scalar(std::string("SELECT company_id FROM ") + T::TABLE + " WHERE id = ?", {id}));
}

// The company's categories and units, in storage order.
std::vector<ProductCategory> company_categories(Session& session, std::int64_t company_id);
std::vector<Unit> company_units(Session& session, std::int64_t company_id);

// Clears the default mark of the company's warehouses.
void clear_default_warehouse(Session& session, std::int64_t company_id);

// The product of the company, other than `except_id`, that holds an SKU,
// deleted ones too.
struct SkuHolder {
    QString name;
    bool is_deleted = false;
};
std::optional<SkuHolder> find_sku_holder(Session& session, std::int64_t company_id,
                                         const QString& sku, std::int64_t except_id);

// Ids of the company's products that are not deleted.
std::vector<std::int64_t> live_product_ids(Session& session, std::int64_t company_id);
// The products with these ids (deleted ones too), by id.
std::vector<Product> products_by_ids(Session& session, const std::vector<std::int64_t>& ids);

// One stock-ledger row with the names of its product and warehouse (empty
// when the row names none that exists).
struct LedgerLine {
    StockLedger row;
    QString product_name;
    QString warehouse_name;
};
// The company's newest ledger rows (date, then id, descending), at most `limit`;
// names of deleted products and warehouses too.
std::vector<LedgerLine> latest_ledger_lines(Session& session, std::int64_t company_id,
                                            std::int64_t limit);

// What the weighted average reads of one ledger row.
struct ValuationMovement {
    Decimal quantity_in;
    Decimal total_value;
    Decimal quantity_out;
    QString transaction_type;
    // Where the row stands (filled by the per-product reads).
    QString transaction_date;
    std::int64_t id = 0;
};
// Where a row stands in a product's date order.
struct LedgerPosition {
    QString transaction_date;
    std::int64_t id = 0;
};
// Calls `on_row` for the product's ledger rows in date, then id order: all of
// them, or those before `before`.
void for_each_valuation_movement(Session& session, std::int64_t company_id, std::int64_t product_id,
                                 const std::optional<LedgerPosition>& before,
                                 const std::function<void(const ValuationMovement&)>& on_row);
// The position of the product's latest ledger row, if it has any.
std::optional<LedgerPosition> last_ledger_position(Session& session, std::int64_t product_id);

// A product's kept weighted-average state: quantity and cost pool after its
// movement at `last_date`/`last_id`. A stale state's figures are not read
// (they stay zero).
struct KeptValuationState {
    Decimal quantity;
    Decimal pool;
    QString last_date;
    std::int64_t last_id = 0;
    bool stale = false;
};
std::optional<KeptValuationState> find_valuation_state(Session& session, std::int64_t product_id);
// Writes the product's state as fresh: in place when `exists` (so its company
// index entry stays as it is), else (or when the row is gone) as a new row.
void store_valuation_state(Session& session, std::int64_t company_id, std::int64_t product_id,
                           const KeptValuationState& state, bool exists);

// Quantity and cost pool of a fresh kept state.
struct KeptValuation {
    Decimal quantity;
    Decimal pool;
};
std::optional<KeptValuation> fresh_valuation_state(Session& session, std::int64_t company_id,
                                                   std::int64_t product_id);
// The fresh kept states of the company's products.
struct ProductKeptValuation {
    std::int64_t product_id = 0;
    KeptValuation kept;
};
std::vector<ProductKeptValuation> fresh_valuation_states(Session& session, std::int64_t company_id);
// Every live goods product of the company with its fresh kept state (none
// when the state is stale or missing).
struct GoodsValuation {
    std::int64_t product_id = 0;
    std::optional<KeptValuation> kept;
};
std::vector<GoodsValuation> goods_valuation_states(Session& session, std::int64_t company_id);

// The value of goods in a weighted-average state, to four places: nothing
// when nothing is on hand, and never below zero.
Decimal stock_value_of(const Decimal& quantity, const Decimal& pool);

// A product's weighted-average state after its last movement of one month.
struct MonthValuationState {
    QString month;  // "2026-07"
    Decimal quantity;
    Decimal pool;
    QString last_date;
    std::int64_t last_id = 0;
    Decimal value;  // as read; stock_value_of(quantity, pool) when written
};
// Replaces the product's month states with these.
void replace_month_states(Session& session, std::int64_t company_id, std::int64_t product_id,
                          const std::vector<MonthValuationState>& states);
// Writes (or overwrites) the product's state of one month.
void store_month_state(Session& session, std::int64_t company_id, std::int64_t product_id,
                       const MonthValuationState& state);
// The product's latest month state of `month` ("2026-07") or before.
std::optional<MonthValuationState> month_state_through(Session& session, std::int64_t product_id,
                                                       const QString& month);
// The value of the company's goods at the end of `month`, as the month states
// hold it: for every product, the value of its latest state of that month or
// before (from the kept per-month totals, one row per month).
Decimal kept_stock_value_through(Session& session, std::int64_t company_id, const QString& month);
// The company's products whose month states are not to be trusted for the
// value of stock (the kept state is stale or missing), and its services,
// whose states, if any, are no stock.
struct StockValueException {
    std::int64_t product_id = 0;
    bool is_service = false;
};
std::vector<StockValueException> stock_value_exceptions(Session& session, std::int64_t company_id);
// Files written before the month states carried their value gain it.
void add_month_state_values(Session& session);

// The movement the product's latest month state ends at, if it has one.
std::optional<LedgerPosition> latest_month_state_end(Session& session, std::int64_t product_id);

// What is kept of one goods product (deleted ones too) for valuing its stock
// at the end of a date.
struct DatedValuationSource {
    std::int64_t product_id = 0;
    enum class From {
        KEPT,    // the kept state: nothing moved after the date
        MONTH,   // the state at the end of the month before `months_through`
        LEDGER,  // nothing usable is kept: the product's rows must be replayed
    } from = From::LEDGER;
    Decimal quantity;  // of the kept or month state (zero when no month state precedes)
    Decimal pool;
};
// For every goods product of the company: where its state at the end of
// `date` comes from. Month states are read through `months_through` (a "YYYY-MM"
// key): the date's own month when the date ends it, else the month before.
std::vector<DatedValuationSource> dated_valuation_sources(Session& session, std::int64_t company_id,
                                                          const Date& date,
                                                          const QString& months_through);
// Calls `on_row` for the company's ledger rows dated within [from, to], in
// date, then id order (one range of the company's date index).
struct DatedMovement {
    std::int64_t product_id = 0;
    ValuationMovement movement;
};
void for_each_movement_between(Session& session, std::int64_t company_id, const Date& from,
                               const Date& to,
                               const std::function<void(const DatedMovement&)>& on_row);
// How many of the company's ledger rows are dated from `from` to `to`.
std::int64_t count_movements_between(Session& session, std::int64_t company_id, const Date& from,
                                     const Date& to);
// Calls `on_row` for the product's ledger rows dated on or before `through`,
// in date, then id order.
void for_each_valuation_movement_through(
    Session& session, std::int64_t company_id, std::int64_t product_id, const Date& through,
    const std::function<void(const ValuationMovement&)>& on_row);
// The exact value of the company's opening-stock rows dated within [from, to]
// (an open start is unbounded).
Decimal opening_stock_rows_value(Session& session, std::int64_t company_id,
                                 const std::optional<Date>& from, const Date& to);

// The live goods products of the company that have a reorder level or a
// minimum stock, by id, with the quantity their fresh kept state holds (none
// when it is stale or missing).
struct StockThreshold {
    std::int64_t product_id = 0;
    Decimal reorder_level;
    Decimal min_stock;
    std::optional<Decimal> kept_quantity;
};
std::vector<StockThreshold> stock_thresholds(Session& session, std::int64_t company_id);

}  // namespace orv
