#pragma once

#include <map>

#include "app/database/models/inventory.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

// Quantities on hand are sums over the ledger, added exactly (as integer
// ten-thousandths), never as a floating-point SQL sum.
class StockLedgerRepository : public BaseRepository<StockLedger> {
public:
    // A goods product's quantity as its kept valuation state holds it; none
    // when the state is stale or missing (the ledger must be summed instead).
    struct KeptQuantity {
        std::int64_t product_id = 0;
        std::optional<Decimal> quantity;
    };

    using BaseRepository::BaseRepository;
    // All warehouses when warehouse_id is none or 0.
    Decimal get_product_stock_quantity(
        std::int64_t company_id, std::int64_t product_id,
        std::optional<std::int64_t> warehouse_id = std::nullopt) const;
    // product id -> quantity on hand, every warehouse together; products without rows are absent.
    std::map<std::int64_t, Decimal> get_all_product_stock_quantities(std::int64_t company_id) const;
    // Date then id ascending; filters only when an id is given (and not 0).
    std::vector<StockLedger> get_stock_ledger_entries(
        std::int64_t company_id, std::optional<std::int64_t> product_id = std::nullopt,
        std::optional<std::int64_t> warehouse_id = std::nullopt) const;
    // Every live goods product of the company, by id, one narrow pass over the
    // products and their kept states (no ledger rows are read).
    std::vector<KeptQuantity> get_kept_quantities(std::int64_t company_id) const;
    // warehouse id -> quantity of one product, from its own rows.
    std::map<std::int64_t, Decimal> get_product_warehouse_quantities(std::int64_t company_id,
                                                                     std::int64_t product_id) const;
    // The product's latest row (date, then id), if it has any.
    std::optional<StockLedger> get_last_movement(std::int64_t company_id,
                                                 std::int64_t product_id) const;
    // The rows one voucher wrote, in the order written.
    std::vector<StockLedger> get_by_voucher(std::int64_t company_id, const QString& voucher_type,
                                            std::int64_t voucher_id) const;
};

}  // namespace orv
