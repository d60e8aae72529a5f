#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"
#include "app/database/table_def.h"

namespace orv {

// An in-app alert of a company (low stock, an overdue invoice). Created unread
// by a scan, marked read once shown; never deleted.
struct Notification : CompanyScopedMixin {
    static constexpr const char* TABLE = "notifications";

    std::int64_t id = 0;
    QString title;
    QString message;
    QString severity = QStringLiteral("Info");
    QString category;
    std::optional<QString> reference_module;
    std::optional<QString> reference_id;
    bool is_read = false;
    DateTime created_at;  // UTC, filled in at insert

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(title, Col("title", "VARCHAR(200)"));
        v(message, Col("message", "TEXT"));
        v(severity, Col("severity", "VARCHAR(20)"));
        v(category, Col("category", "VARCHAR(50)"));
        v(reference_module, Col("reference_module", "VARCHAR(50)"));
        v(reference_id, Col("reference_id", "VARCHAR(50)"));
        v(is_read, Col("is_read").index());
        v(created_at, Col("created_at").index());
    }
    static void constraints(TableDef& t) {
        // The scan asks, per finding, whether an unread alert of its kind exists.
        t.indexes.push_back({"ix_notifications_unread",
                             {"company_id", "category", "reference_id"},
                             false,
                             "is_read = 0"});
    }
};

}  // namespace orv
