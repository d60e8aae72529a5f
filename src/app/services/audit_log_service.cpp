#include "app/services/audit_log_service.h"

namespace orv {

std::vector<AuditLog> AuditLogService::company_trail(std::int64_t company_id,
                                                     const QString& module) {
    return audit_.get_company_trail(company_id, module, TRAIL_LIMIT);
}

}  // namespace orv
