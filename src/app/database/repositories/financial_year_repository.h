#pragma once

#include "app/database/models/company.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class FinancialYearRepository : public BaseRepository<FinancialYear> {
public:
    using BaseRepository::BaseRepository;
    std::optional<FinancialYear> get_current_fy(std::int64_t company_id) const;
    // Newest start date first.
    std::vector<FinancialYear> get_by_company(std::int64_t company_id) const;
    // The company's first year (by id) whose dates hold the day.
    std::optional<FinancialYear> get_containing(std::int64_t company_id, const Date& day) const;
    // The year of the company that holds the date (the latest-starting one, should years overlap).
    std::optional<FinancialYear> get_latest_containing(std::int64_t company_id,
                                                       const Date& date) const;
};

}  // namespace orv
