#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "app/database/session.h"
#include "app/utils/decimal.h"

namespace orv {

// A live, active product of any company that has a minimum stock to watch.
struct WatchedProduct {
    std::int64_t id = 0;
    std::int64_t company_id = 0;
    QString name;
    QString sku;
    Decimal min_stock;
};

// Every company's products that are not deleted, are active and have a
// minimum stock above zero, by id.
std::vector<WatchedProduct> products_with_minimum_stock(Session& session);

// Copies what it can of the write-ahead log back into the database without
// waiting for readers or writers, then lets SQLite refresh its planner
// statistics. Runs outside any unit of work.
void checkpoint_and_optimize(Session& session);

}  // namespace orv
