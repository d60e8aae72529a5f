#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <QString>

#include "app/database/session.h"
#include "app/utils/decimal.h"

namespace orv {

// The symbol of each of the company's units, by unit id.
std::map<std::int64_t, QString> unit_symbols(Session& session, std::int64_t company_id);

// What the stock valuation shows of a product (a product row is wide).
struct StockedProduct {
    std::int64_t id = 0;
    QString sku;
    QString name;
    std::int64_t unit_id = 0;
    Decimal selling_price;
};

// The company's live goods (services hold no stock), by id; with `with_deleted`
// the deleted ones too (they may have held stock at a past date).
std::vector<StockedProduct> stocked_products(Session& session, std::int64_t company_id,
                                             bool with_deleted = false);

}  // namespace orv
