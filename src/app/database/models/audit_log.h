#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/column_spec.h"
#include "app/utils/date_time.h"

namespace orv {

// One row of the audit trail. Rows are never updated or deleted by the system.
struct AuditLog {
    static constexpr const char* TABLE = "audit_logs";

    std::int64_t id = 0;
    std::optional<std::int64_t> company_id;
    DateTime timestamp;  // UTC
    std::optional<std::int64_t> user_id;
    std::optional<QString> user_name;
    QString action;
    QString module;
    std::optional<QString> entity_name;
    std::optional<QString> record_id;
    std::optional<QString> old_values;
    std::optional<QString> new_values;
    std::optional<QString> details;
    std::optional<QString> ip_address;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(company_id, Col("company_id").index().references("companies", "CASCADE"));
        v(timestamp, Col("timestamp").index());
        v(user_id, Col("user_id").index().references("users", "SET NULL"));
        v(user_name, Col("user_name", "VARCHAR(100)"));
        v(action, Col("action", "VARCHAR(50)").index());
        v(module, Col("module", "VARCHAR(50)").index());
        v(entity_name, Col("entity_name", "VARCHAR(100)"));
        v(record_id, Col("record_id", "VARCHAR(100)").index());
        v(old_values, Col("old_values", "TEXT"));
        v(new_values, Col("new_values", "TEXT"));
        v(details, Col("details", "TEXT"));
        v(ip_address, Col("ip_address", "VARCHAR(50)"));
    }
};

}  // namespace orv
