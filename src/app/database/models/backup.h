#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/column_spec.h"
#include "app/utils/date_time.h"

namespace orv {

// One row per backup made: the history is kept for the record.
struct CloudBackup {
    static constexpr const char* TABLE = "cloud_backups";

    std::int64_t id = 0;
    std::optional<std::int64_t> company_id;
    std::optional<QString> google_file_id;  // when the upload succeeded
    QString file_name;
    DateTime backup_timestamp;  // UTC
    std::int64_t file_size = 0;
    QString checksum;                            // the archive's encrypted_sha256
    QString status = QStringLiteral("SUCCESS");  // or "LOCAL_ONLY"
    QString schema_version = QStringLiteral("1.0.0");
    QString application_version = QStringLiteral("1.0.0");
    DateTime created_at;  // UTC

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key().index());
        v(company_id, Col("company_id").index().references("companies", "SET NULL"));
        v(google_file_id, Col("google_file_id", "VARCHAR(255)").index());
        v(file_name, Col("file_name", "VARCHAR(255)"));
        v(backup_timestamp, Col("backup_timestamp").index());
        v(file_size, Col("file_size", "BIGINT"));
        v(checksum, Col("checksum", "VARCHAR(64)"));
        v(status, Col("status", "VARCHAR(50)"));
        v(schema_version, Col("schema_version", "VARCHAR(50)"));
        v(application_version, Col("application_version", "VARCHAR(50)"));
        v(created_at, Col("created_at"));
    }
};

}  // namespace orv
