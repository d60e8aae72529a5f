/*
 * Holds the acting user in a thread_local, so each thread sees only what was set on it.
 */
#include "app/utils/audit_context.h"

namespace orv {
namespace {
thread_local std::optional<AuditActor> t_actor;
}

void AuditContext::set(const AuditActor& actor) {
    t_actor = actor;
}

void AuditContext::set_company(std::optional<std::int64_t> company_id) {
    if (!t_actor) t_actor = AuditActor{};
    t_actor->company_id = company_id;
}

void AuditContext::clear() {
    t_actor.reset();
}

std::optional<AuditActor> AuditContext::current() {
    return t_actor;
}

// Saves whatever was set, even nothing, and restores it on destruction, so nested scopes unwind in
// order.
AuditContextScope::AuditContextScope(std::optional<AuditActor> actor) : previous_(t_actor) {
    t_actor = std::move(actor);
}

AuditContextScope::~AuditContextScope() {
    t_actor = previous_;
}

}  // namespace orv
