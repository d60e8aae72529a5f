#pragma once

#include "app/database/models/audit_log.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class AuditRepository : public BaseRepository<AuditLog> {
public:
    using BaseRepository::BaseRepository;

    // Newest first; `module` and `action` filter when not empty.
    std::vector<AuditLog> get_logs(std::int64_t company_id, const QString& module = {},
                                   const QString& action = {}, std::int64_t limit = 100) const;

    // The trail a company's users see: its own rows and the rows filed under no
    // company, never another company's. Newest first (then highest id), at most
    // `limit`; `module` filters when not empty.
    std::vector<AuditLog> get_company_trail(std::int64_t company_id, const QString& module,
                                            std::int64_t limit) const;

    // The company an entry is filed under when nobody names one: the lowest id,
    // deleted or not. None when there is no company at all.
    std::optional<std::int64_t> fallback_company_id() const;
};

}  // namespace orv
