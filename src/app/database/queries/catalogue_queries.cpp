/*
 * Reads the catalogue rows the stock valuation needs, one query per function. Each row is copied
 * out inside the session's row callback, which returns true to go on to the next row.
 */
#include "app/database/queries/catalogue_queries.h"

#include "app/database/column_types.h"

namespace orv {

std::map<std::int64_t, QString> unit_symbols(Session& session, std::int64_t company_id) {
    std::map<std::int64_t, QString> units;
    session.for_each("SELECT id, symbol FROM units WHERE company_id = ?", {company_id},
                     [&units](const DbRow& r) {
                         // Keyed by unit id, so a lookup by a product's unit_id gives its symbol
                         // directly.
                         units[r.int_at(0)] = r.text_at(1);
                         return true;
                     });
    return units;
}

std::vector<StockedProduct> stocked_products(Session& session, std::int64_t company_id,
                                             bool with_deleted) {
    std::vector<StockedProduct> out;
    // The bound flag is 1 with with_deleted, which makes the OR true for every row. With 0, only
    // rows with is_deleted = 0 pass. Services are left out either way.
    session.for_each(
        "SELECT id, sku, name, unit_id, selling_price FROM products WHERE company_id = ? AND "
        "(is_deleted = 0 OR ?) AND is_service = 0 ORDER BY id",
        {company_id, std::int64_t(with_deleted ? 1 : 0)}, [&out](const DbRow& r) {
            out.push_back(
                {r.int_at(0), r.text_at(1), r.text_at(2), r.int_at(3), decimal_from_db(r[4], 4)});
            return true;
        });
    return out;
}

}  // namespace orv
