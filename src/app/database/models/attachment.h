#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"

namespace orv {

// Metadata of a file kept for a business record (files live in ATTACHMENT_DIR).
struct Attachment : CompanyScopedMixin {
    static constexpr const char* TABLE = "attachments";

    std::int64_t id = 0;
    QString entity_type;
    std::int64_t entity_id = 0;
    QString file_name;
    QString file_path;
    std::int64_t file_size_bytes = 0;
    std::optional<QString> mime_type;
    DateTime created_at;  // UTC, filled in at insert

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(entity_type, Col("entity_type", "VARCHAR(50)").index());
        v(entity_id, Col("entity_id").index());
        v(file_name, Col("file_name", "VARCHAR(255)"));
        v(file_path, Col("file_path", "VARCHAR(500)"));
        v(file_size_bytes, Col("file_size_bytes"));
        v(mime_type, Col("mime_type", "VARCHAR(100)"));
        v(created_at, Col("created_at"));
    }
};

}  // namespace orv
