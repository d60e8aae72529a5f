#include "app/database/schema_registry.h"

#include "app/database/models/attachment.h"
#include "app/database/models/audit_log.h"
#include "app/database/models/company.h"
#include "app/database/models/user.h"

namespace orv {

void register_all_tables() {
    auto& r = SchemaRegistry::instance();
    r.add<Company>();
    r.add<FinancialYear>();
    r.add<NumberSequence>();
    r.add<User>();
    r.add<Permission>();
    r.add<Role>();
    r.add<RolePermission>();
    r.add<UserRole>();
    r.add<UserSession>();
    r.add<AuditLog>();
    r.add<Attachment>();
}

}  // namespace orv
