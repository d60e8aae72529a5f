#pragma once

#include "app/database/models/sales.h"
#include "app/database/repositories/base_repository.h"
#include "app/utils/date_time.h"

namespace orv {

class QuotationRepository : public BaseRepository<Quotation> {
public:
    using BaseRepository::BaseRepository;
    // In line order.
    std::vector<QuotationItem> get_items(std::int64_t quotation_id) const;
    void mark_converted(std::int64_t quotation_id, const DateTime& now);
};

}  // namespace orv
