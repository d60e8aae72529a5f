#pragma once

#include <cstdint>
#include <optional>

#include "app/database/column_spec.h"
#include "app/utils/date_time.h"

namespace orv {

// Column groups shared by many tables. A record type inherits the group and
// calls its visit_* member from its own visit(), where the columns belong.

struct TimestampMixin {
    DateTime created_at;  // filled in at insert
    DateTime updated_at;  // filled in at insert and at every update
    template <class V>
    void visit_timestamps(V& v) {
        v(created_at, Col("created_at"));
        v(updated_at, Col("updated_at"));
    }
};

struct SoftDeleteMixin {
    bool is_deleted = false;
    std::optional<DateTime> deleted_at;  // no operation writes it; soft delete sets is_deleted only
    template <class V>
    void visit_soft_delete(V& v) {
        v(is_deleted, Col("is_deleted").index());
        v(deleted_at, Col("deleted_at"));
    }
};

struct CompanyScopedMixin {
    std::int64_t company_id = 0;
    template <class V>
    void visit_company(V& v) {
        v(company_id, Col("company_id").index().references("companies", "CASCADE"));
    }
};

}  // namespace orv
