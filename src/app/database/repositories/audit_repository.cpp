#include "app/database/repositories/audit_repository.h"

namespace orv {

std::vector<AuditLog> AuditRepository::get_logs(std::int64_t company_id, const QString& module,
                                                const QString& action, std::int64_t limit) const {
    std::string tail = "WHERE company_id = ?";
    DbParams params{company_id};
    if (!module.isEmpty()) {
        tail += " AND module = ?";
        params.push_back(module);
    }
    if (!action.isEmpty()) {
        tail += " AND action = ?";
        params.push_back(action);
    }
    tail += " ORDER BY timestamp DESC, id DESC LIMIT ?";
    params.push_back(limit);
    return find_where(tail, params);
}

std::vector<AuditLog> AuditRepository::get_company_trail(std::int64_t company_id,
                                                         const QString& module,
                                                         std::int64_t limit) const {
    // Without a module, the newest rows are read along the time index until
    // the page is full (the unary plus keeps SQLite from gathering every row
    // of the company through its index and sorting them all first). With one,
    // the module's index finds its rows.
    std::string tail = module.isEmpty() ? "WHERE (+company_id = ? OR +company_id IS NULL)"
                                        : "WHERE (company_id = ? OR company_id IS NULL)";
    DbParams params{company_id};
    if (!module.isEmpty()) {
        tail += " AND module = ?";
        params.push_back(module);
    }
    tail += " ORDER BY timestamp DESC, id DESC LIMIT ?";
    params.push_back(limit);
    return find_where(tail, params);
}

std::optional<std::int64_t> AuditRepository::fallback_company_id() const {
    return value_as_int(session().scalar("SELECT id FROM companies ORDER BY id LIMIT 1"));
}

}  // namespace orv
