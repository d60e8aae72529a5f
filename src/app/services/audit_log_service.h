#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "app/database/models/audit_log.h"
#include "app/database/repositories/audit_repository.h"
#include "app/database/session.h"

namespace orv {

// Reads the audit trail for the audit page. Nothing here writes.
class AuditLogService {
public:
    // The most rows one listing holds.
    static constexpr std::int64_t TRAIL_LIMIT = 500;

    explicit AuditLogService(Session& session) : audit_(session) {}

    // The company's own rows and those filed under no company (never another
    // company's), newest first, at most TRAIL_LIMIT; an empty `module` keeps
    // every module.
    std::vector<AuditLog> company_trail(std::int64_t company_id, const QString& module = {});

private:
    AuditRepository audit_;
};

}  // namespace orv
