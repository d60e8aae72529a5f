#pragma once

#include "app/database/models/company.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class NumberSequenceRepository : public BaseRepository<NumberSequence> {
public:
    using BaseRepository::BaseRepository;
    // The same, matching the stored type trimmed and without regard to letter case.
    std::optional<NumberSequence> find_normalised(
        std::int64_t company_id, const QString& normalised_type,
        std::optional<std::int64_t> financial_year_id) const;
};

}  // namespace orv
