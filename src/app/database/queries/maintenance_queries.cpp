#include "app/database/queries/maintenance_queries.h"

#include "app/database/column_types.h"

namespace orv {

std::vector<WatchedProduct> products_with_minimum_stock(Session& session) {
    std::vector<WatchedProduct> out;
    session.for_each(
        "SELECT id, company_id, name, sku, min_stock FROM products WHERE is_deleted = 0 AND "
        "is_active = 1 AND min_stock > 0 ORDER BY id",
        {}, [&out](const DbRow& r) {
            out.push_back(
                {r.int_at(0), r.int_at(1), r.text_at(2), r.text_at(3), decimal_from_db(r[4], 4)});
            return true;
        });
    return out;
}

void checkpoint_and_optimize(Session& session) {
    session.exec_script("PRAGMA wal_checkpoint(PASSIVE)");
    session.exec_script("PRAGMA optimize");
}

}  // namespace orv
