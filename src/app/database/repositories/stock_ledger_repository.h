#pragma once

#include <map>

#include "app/database/models/inventory.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

// Quantities on hand are sums over the ledger, added exactly (as integer
// ten-thousandths), never as a floating-point SQL sum.
class StockLedgerRepository : public BaseRepository<StockLedger> {
public:
    using BaseRepository::BaseRepository;
    // All warehouses when warehouse_id is none or 0.
    Decimal get_product_stock_quantity(std::int64_t company_id, std::int64_t product_id,
                                       std::optional<std::int64_t> warehouse_id = std::nullopt) const;
    // product id -> quantity on hand, every warehouse together; products without rows are absent.
    std::map<std::int64_t, Decimal> get_all_product_stock_quantities(std::int64_t company_id) const;
    // Date then id ascending; filters only when an id is given (and not 0).
    std::vector<StockLedger> get_stock_ledger_entries(
        std::int64_t company_id, std::optional<std::int64_t> product_id = std::nullopt,
        std::optional<std::int64_t> warehouse_id = std::nullopt) const;
};

}  // namespace orv
