#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace orv {

// Who is acting on this thread, and in which company: set at login, cleared
// at logout. The audit trail records it when a caller names no user or company.
struct AuditActor {
    QString user_name;
    std::optional<std::int64_t> user_id;
    std::optional<std::int64_t> company_id;
};

class AuditContext {
public:
    static void set(const AuditActor& actor);
    static void set_company(std::optional<std::int64_t> company_id);
    static void clear();
    static std::optional<AuditActor> current();
};

// Carries an actor onto another thread (a worker) for the scope's lifetime.
class AuditContextScope {
public:
    explicit AuditContextScope(std::optional<AuditActor> actor);
    ~AuditContextScope();
    AuditContextScope(const AuditContextScope&) = delete;
    AuditContextScope& operator=(const AuditContextScope&) = delete;

private:
    std::optional<AuditActor> previous_;
};

}  // namespace orv
