#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/inventory.h"
#include "app/database/queries/stock_queries.h"
#include "app/database/repositories/product_repository.h"
#include "app/database/repositories/stock_ledger_repository.h"
#include "app/database/repositories/warehouse_repository.h"
#include "app/database/session.h"
#include "app/services/numbering_service.h"

namespace orv {

struct NewProduct {
    std::int64_t financial_year_id = 0;  // the year of the opening-stock row
    std::optional<QString> sku;          // blank: the next SKU of the series
    QString name;
    std::int64_t unit_id = 1;
    std::optional<std::int64_t> category_id;
    std::optional<std::int64_t> tax_rate_id;
    std::optional<QString> barcode;  // blank: the SKU
    Decimal purchase_price;
    Decimal selling_price;
    Decimal mrp;
    Decimal min_stock;
    Decimal reorder_level;
    Decimal opening_quantity;
    Decimal opening_rate;
    std::optional<std::int64_t> warehouse_id;  // blank: the default warehouse
    bool is_service = false;
    std::optional<QString> hsn_code;
    // The opening stock's date, inside the year. Blank: today, or the year's
    // start when today lies outside the year.
    std::optional<Date> opening_date;
};

// What the product dialog changes on an existing product. Barcode, opening
// figures and stock stay as they are.
struct ProductChanges {
    QString sku;
    QString name;
    std::int64_t unit_id = 0;
    std::optional<std::int64_t> category_id;
    std::optional<std::int64_t> tax_rate_id;
    std::optional<QString> hsn_code;
    Decimal purchase_price;
    Decimal selling_price;
    Decimal reorder_level;
};

struct StockMovement {
    std::int64_t financial_year_id = 0;
    std::int64_t product_id = 0;
    std::int64_t warehouse_id = 0;
    Date transaction_date;
    QString transaction_type;  // a StockTransactionType text
    QString voucher_type;
    Decimal quantity_in;
    Decimal quantity_out;
    Decimal unit_rate;
    std::optional<std::int64_t> voucher_id;
    std::optional<QString> reference_number;
    std::optional<QString> narration;
    std::optional<std::int64_t> user_id;
    // The row's value when it is not quantity × rate (a reversal carries the
    // value it undoes).
    std::optional<Decimal> total_value;
};

struct StockValuation {
    Decimal quantity;
    Decimal unit_rate;
    Decimal total_value;
};

// The running state of the weighted average: quantity and cost pool after a
// product's movements in date order.
struct WeightedAverage {
    Decimal quantity;
    Decimal pool;
    // `total_value` is the row's own value: what an in row adds, and what an out
    // row at its own value (the reversal of a purchase) takes out. Other out rows
    // leave at the current average.
    void apply(const Decimal& quantity_in, const Decimal& total_value, const Decimal& quantity_out,
               bool out_at_own_value = false);
    // The average cost carried between rows; 0 when nothing is on hand.
    Decimal average() const;
    StockValuation result() const;
};

// Whether out rows of this transaction type leave at their own value.
bool leaves_at_own_value(const QString& transaction_type);

// A product whose ledger quantity, all warehouses together, is below zero: more
// was sold or issued than was ever on hand. It is valued at 0.
struct OversoldProduct {
    std::int64_t product_id = 0;
    QString sku;
    QString name;
    QString unit;
    Decimal quantity_short;  // positive: how far below zero the product stands
    // The warehouses where its own quantity is below zero, and by how much.
    std::vector<std::pair<QString, Decimal>> warehouses;
    std::optional<StockLedger> last_movement;
};

struct LowStockItem {
    Product product;
    Decimal current_stock;
    Decimal reorder_level;
    Decimal min_stock;
    Decimal shortage;
};

// The item master and the stock book. Quantities are always sums of the
// append-only ledger; nothing here commits.
class InventoryService {
public:
    explicit InventoryService(Session& session)
        : session_(session),
          products_(session),
          warehouses_(session),
          ledger_(session),
          numbering_(session) {}

    ProductCategory create_category(std::int64_t company_id, const QString& name,
                                    const std::optional<QString>& description = std::nullopt);
    Unit create_unit(std::int64_t company_id, const QString& name, const QString& symbol,
                     bool allow_decimals = false);
    Warehouse create_warehouse(std::int64_t company_id, const QString& code, const QString& name,
                               const std::optional<QString>& address = std::nullopt,
                               const std::optional<QString>& phone = std::nullopt,
                               bool is_default = false);

    QString generate_sku(std::int64_t company_id);
    QString peek_sku(std::int64_t company_id);

    // Refuses a unit, category, tax rate, warehouse or year of another company.
    Product create_product(std::int64_t company_id, const NewProduct& data);
    // Writes the changes onto the company's product. Refuses a blank SKU or name,
    // an SKU that another product of the company holds (deleted ones too), and a
    // unit, category or tax rate of another company.
    Product update_product(std::int64_t company_id, std::int64_t product_id,
                           const ProductChanges& changes);
    // Refuses, with a message that names the holder, an SKU that another product
    // of the company holds, deleted or not. Creating a product leaves the check
    // to the unique constraint; forms call this first.
    void require_free_sku(std::int64_t company_id, const QString& sku, std::int64_t except_id = 0);
    // Why the product may not be deleted (stock on hand, open documents), as a
    // message for the user; empty when it may.
    QString deletion_refusal(std::int64_t company_id, const Product& product);
    // Soft-deletes the company's product; a missing or foreign id is left alone.
    // Refuses, with deletion_refusal's message, a product still in use: make it
    // inactive instead.
    void delete_product(std::int64_t company_id, std::int64_t product_id);
    // An inactive product stays in reports and history but is not offered for new documents.
    void set_product_active(std::int64_t company_id, std::int64_t product_id, bool active);

    // Appends one ledger row. Refuses a row of a closed year; checks nothing
    // else (stock may go below zero).
    StockLedger record_stock_movement(std::int64_t company_id, const StockMovement& movement);

    Decimal get_product_stock(std::int64_t company_id, std::int64_t product_id,
                              std::optional<std::int64_t> warehouse_id = std::nullopt);
    StockValuation calculate_valuation_weighted_average(std::int64_t company_id,
                                                        std::int64_t product_id);
    StockValuation calculate_valuation_fifo(std::int64_t company_id, std::int64_t product_id);
    std::vector<LowStockItem> get_low_stock_products(std::int64_t company_id);
    // Only the low products whose id `wanted` accepts, in the same order: whole
    // records are read for those alone.
    std::vector<LowStockItem> get_low_stock_products(
        std::int64_t company_id, const std::function<bool(std::int64_t)>& wanted);

    // The weighted average from every ledger row of the product (what the
    // kept state must always equal).
    WeightedAverage full_weighted_average(std::int64_t company_id, std::int64_t product_id);
    // The product's average cost just before one of its ledger rows: the cost at
    // which that row's goods left.
    Decimal average_cost_before(std::int64_t company_id, const StockLedger& row);
    // The weighted-average state of each goods product of the company (deleted
    // ones too) after its movements dated on or before `date`: from the kept
    // state when nothing moved since, else from the kept month states and the
    // movements of the date's own month, else from the product's ledger rows.
    std::map<std::int64_t, WeightedAverage> states_at(std::int64_t company_id, const Date& date);
    // The value of all goods at the end of `date`: the total of states_at().
    Decimal stock_value_at(std::int64_t company_id, const Date& date);
    // The kept state of each product of the company that has a fresh one.
    std::map<std::int64_t, WeightedAverage> kept_states(std::int64_t company_id);
    // The stock value of all goods (the valuation report's total) and the number
    // of low products, read from the kept states (products without a fresh one
    // are computed from the ledger).
    Decimal total_stock_value(std::int64_t company_id);
    std::int64_t count_low_stock_products(std::int64_t company_id);
    // Products sold beyond their stock, by id; the count reads only the kept
    // states (a stale or missing one is summed from the product's own rows).
    std::vector<OversoldProduct> get_oversold_products(std::int64_t company_id);
    std::int64_t count_oversold_products(std::int64_t company_id);
    // Quantity on hand of every product of the company (from the kept state where fresh).
    std::map<std::int64_t, Decimal> quantities_on_hand(std::int64_t company_id);

    // The company's categories and units, in storage order.
    std::vector<ProductCategory> list_categories(std::int64_t company_id);
    std::vector<Unit> list_units(std::int64_t company_id);
    // The company's newest ledger rows (date, then id, descending), at most `limit`.
    std::vector<LedgerLine> latest_ledger_entries(std::int64_t company_id, std::int64_t limit);

    // A product by barcode, else by SKU (both exact).
    std::optional<Product> resolve_barcode(std::int64_t company_id, const QString& code);

    // The company's record, refusing an unknown, foreign or deleted one.
    Product require_product(std::int64_t company_id, std::int64_t product_id);
    Warehouse require_warehouse(std::int64_t company_id, std::int64_t warehouse_id);
    // The company's record, or none when it is unknown, foreign or deleted.
    std::optional<Product> find_product(std::int64_t company_id, std::int64_t product_id);

    // Every product (warehouse) of the company that is not deleted, by name.
    std::vector<Product> list_products(std::int64_t company_id);
    std::vector<Warehouse> list_warehouses(std::int64_t company_id);
    // The company's default warehouse, else its first one.
    std::optional<Warehouse> get_default_warehouse(std::int64_t company_id);

    ProductRepository& products() { return products_; }
    WarehouseRepository& warehouses() { return warehouses_; }
    StockLedgerRepository& ledger() { return ledger_; }

private:
    std::vector<std::pair<std::int64_t, Decimal>> oversold_quantities(std::int64_t company_id);

    struct LowLevel {
        std::int64_t product_id;
        Decimal quantity;
        Decimal threshold;
    };
    // The products at or below their reorder level (else their minimum stock), by id.
    std::vector<LowLevel> low_stock_levels(std::int64_t company_id);

    // Refuses a row of T's table that does not belong to the company.
    template <class T>
    void require_company_row(const char* what, std::int64_t company_id, std::int64_t id);
    // The date of a new product's opening stock, inside its financial year.
    Date opening_stock_date(const NewProduct& data);
    // The weighted average over the product's rows, all of them or those before `before`.
    WeightedAverage replay(std::int64_t company_id, std::int64_t product_id,
                           const StockLedger* before);
    // Replays all of the product's rows and rewrites its month states from them;
    // `last` receives the position of its latest row.
    WeightedAverage replay_keeping_months(std::int64_t company_id, std::int64_t product_id,
                                          LedgerPosition& last);

    Session& session_;
    ProductRepository products_;
    WarehouseRepository warehouses_;
    StockLedgerRepository ledger_;
    NumberingService numbering_;
};

}  // namespace orv
