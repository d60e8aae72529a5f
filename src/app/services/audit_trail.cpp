#include "app/services/audit_trail.h"

#include <exception>
#include <source_location>

#include "app/database/models/audit_log.h"
#include "app/database/repositories/audit_repository.h"
#include "app/database/scoped_session.h"
#include "app/utils/audit_context.h"
#include "app/utils/clock.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

// The error of a failed row after which SQLite rolled back the caller's whole
// unit (a full disk, an I/O error): unlike a failed row alone it reaches the
// caller, which would otherwise carry on and commit the rest without it.
struct CallersUnitLost {
    std::exception_ptr error;
};

void write_row(Session& s, AuditLog row, bool resolve_company) {
    const bool joined = s.in_transaction();
    try {
        WriteUnit unit(s);  // inside the caller's unit, a savepoint
        AuditRepository audit(s);
        // With no company row at all the id stays null rather than naming a company
        // that does not exist (the row would fail its foreign key and be lost).
        if (resolve_company) row.company_id = audit.fallback_company_id();
        audit.add(row);
        unit.commit();
    } catch (...) {
        if (joined && !s.in_transaction()) throw CallersUnitLost{std::current_exception()};
        throw;
    }
}

// `session` null: the calling thread's session.
void record(Session* session, const AuditEntry& entry, const std::source_location& where) {
    const auto actor = AuditContext::current();
    QString user_name = entry.user.value_or(actor ? actor->user_name : QString());
    if (user_name.isEmpty()) user_name = QStringLiteral("System");
    std::optional<std::int64_t> user_id;
    if (!entry.user && actor && !actor->user_name.isEmpty()) user_id = actor->user_id;
    std::optional<std::int64_t> company_id = entry.company_id;
    if (!company_id && actor) company_id = actor->company_id;

    QString line;
    try {
        line = QStringLiteral("User='%1' | Module='%2' | Action='%3' | Record='%4' | %5")
                   .arg(user_name, entry.module, entry.action, entry.record_id, entry.details);
    } catch (...) {
    }
    // Inside a unit the text line waits for its commit, so that audit.log never
    // names work that was rolled back; a rollback leaves a line saying so.
    const auto write_line = [line, where] { log_audit_line(line, where); };
    const auto write_failure = [line, where] {
        log_audit_line(line + QStringLiteral(" | FAILED: rolled back, nothing was saved"), where);
    };
    bool line_handled = false;

    try {
        AuditLog row;
        row.company_id = company_id;
        row.timestamp = Clock::current()->now_utc();
        row.user_id = user_id;
        row.user_name = user_name;
        row.action = entry.action;
        row.module = entry.module;
        row.entity_name = (entry.entity_name && !entry.entity_name->isEmpty()) ? *entry.entity_name
                                                                               : entry.module;
        row.record_id = entry.record_id.isEmpty() ? QStringLiteral("-") : entry.record_id;
        row.details = entry.details;
        row.old_values = entry.old_values;
        row.new_values = entry.new_values;
        row.ip_address = entry.ip_address;
        const bool resolve_company = !company_id.has_value();

        if (session != nullptr) {
            // Inside the session's unit the row and its line follow that unit; with
            // nothing open the line is written at once and the row commits by itself.
            session->after_commit(write_line, write_failure);
            line_handled = true;
            write_row(*session, row, resolve_company);
            return;
        }
        const bool created = !ScopedSession::has_current();
        Session& s = ScopedSession::current();
        try {
            if (s.in_transaction()) {
                // Part of the caller's unit: it becomes durable with the caller's commit.
                s.after_commit(write_line, write_failure);
                line_handled = true;
                write_row(s, row, resolve_company);
            } else {
                // The action itself is done already; only its record is written here.
                write_line();
                line_handled = true;
                write_row(s, row, resolve_company);  // a unit of its own
            }
        } catch (...) {
            if (created) ScopedSession::remove();
            throw;
        }
        if (created) ScopedSession::remove();
    } catch (const CallersUnitLost& lost) {
        std::rethrow_exception(lost.error);
    } catch (const std::exception& e) {
        ORV_LOG_DEBUG("Audit log DB persist notice: {}", e.what());
    } catch (...) {
        ORV_LOG_DEBUG("Audit log DB persist notice: {}", "unknown error");
    }
    if (!line_handled) write_line();
}

}  // namespace

void log_audit(Session& session, const AuditEntry& entry) {
    record(&session, entry, std::source_location::current());
}

void log_audit_in_thread_session(const AuditEntry& entry) {
    record(nullptr, entry, std::source_location::current());
}

}  // namespace orv
