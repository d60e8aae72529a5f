#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace orv {

class Session;

// The less common audit fields.
struct AuditExtras {
    std::optional<QString> entity_name;
    std::optional<QString> old_values;
    std::optional<QString> new_values;
    std::optional<QString> ip_address;
};

// Records a business action in audit.log and in the audit_logs table. Never throws.
//
// `user` and `company_id` left out are taken from the thread's AuditContext
// (the logged-in user and active company), else "System" and the first company.
// The row joins the unit of work that is open: with `session` given it is
// written into that session; without one it goes into the calling thread's
// session, inside a savepoint when a unit is open there (so it commits or rolls
// back with the caller's work, and a failed row never discards that work), or
// in a unit of its own when nothing is open.
void log_audit(const QString& action, const QString& module, const QString& record_id = {},
               const std::optional<QString>& user = std::nullopt, const QString& details = {},
               std::optional<std::int64_t> company_id = std::nullopt, Session* session = nullptr,
               const AuditExtras& extras = {});

}  // namespace orv
