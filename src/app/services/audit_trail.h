#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace orv {

class Session;

// One business action as the audit trail records it.
struct AuditEntry {
    QString action;
    QString module;
    QString record_id;
    QString details;
    // Left out: the thread's AuditContext (the logged-in user and active
    // company), else "System" and the first company.
    std::optional<QString> user;
    std::optional<std::int64_t> company_id;
    // The less common fields; an empty entity name reads as the module.
    std::optional<QString> entity_name;
    std::optional<QString> old_values;
    std::optional<QString> new_values;
    std::optional<QString> ip_address;
};

// Records the entry in the audit_logs table and in audit.log. Never throws,
// except when the row's failure took the caller's whole unit down with it (a
// full disk): then the caller must not carry on as if its work were saved.
//
// The row is written into `session` inside a savepoint, opening the session's
// unit if it has none; the caller commits it, and a failed row never discards
// the caller's work. The audit.log line waits for that commit.
void log_audit(Session& session, const AuditEntry& entry);

// The same for code with no session at hand: the row goes into the calling
// thread's session, inside a savepoint when a unit is open there (so it
// commits or rolls back with that work), or in a unit of its own that commits
// at once when nothing is open.
void log_audit_in_thread_session(const AuditEntry& entry);

}  // namespace orv
