#pragma once

#include "app/database/models/company.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class NumberSequenceRepository : public BaseRepository<NumberSequence> {
public:
    using BaseRepository::BaseRepository;
    // Exact voucher type; the year filters only when given.
    std::optional<NumberSequence> get_sequence(
        std::int64_t company_id, const QString& voucher_type,
        std::optional<std::int64_t> financial_year_id = std::nullopt) const;
    // The same, matching the stored type trimmed and without regard to letter case.
    std::optional<NumberSequence> find_normalised(
        std::int64_t company_id, const QString& normalised_type,
        std::optional<std::int64_t> financial_year_id) const;
};

}  // namespace orv
