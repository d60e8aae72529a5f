/*
 * Returns the lowest-id non-deleted warehouse flagged default; otherwise the lowest-id non-deleted
 * one; otherwise none.
 */
#include "app/database/repositories/warehouse_repository.h"

namespace orv {

std::optional<Warehouse> WarehouseRepository::get_default_warehouse(std::int64_t company_id) const {
    if (auto w = find_first(
            "WHERE company_id = ? AND is_deleted = 0 AND is_default = 1 ORDER BY id LIMIT 1",
            {company_id})) {
        return w;
    }
    return find_first("WHERE company_id = ? AND is_deleted = 0 ORDER BY id LIMIT 1", {company_id});
}

}  // namespace orv
