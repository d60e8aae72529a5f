#pragma once

#include "app/database/models/inventory.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class WarehouseRepository : public BaseRepository<Warehouse> {
public:
    using BaseRepository::BaseRepository;
    // The default warehouse, else the first one that is not deleted.
    std::optional<Warehouse> get_default_warehouse(std::int64_t company_id) const;
};

}  // namespace orv
