#pragma once

#include "app/database/models/taxation.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class TaxRateRepository : public BaseRepository<TaxRate> {
public:
    using BaseRepository::BaseRepository;
    // The company's active rates, by id.
    std::vector<TaxRate> get_active(std::int64_t company_id) const;
    // Every rate of the company, active or not, by id.
    std::vector<TaxRate> get_by_company(std::int64_t company_id) const;
    // The company's first active default rate.
    std::optional<TaxRate> get_default(std::int64_t company_id) const;
    // Makes every default rate of the company not default, stamping `updated_at`.
    void clear_default(std::int64_t company_id, const DateTime& updated_at);
};

}  // namespace orv
