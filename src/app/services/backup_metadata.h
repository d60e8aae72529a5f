#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QString>

#include "app/utils/date_time.h"

namespace orv {

// The unencrypted metadata block of a backup archive. Its serialised form is
// part of the file format: the keys in this order, ", " between members and
// ": " after keys, non-ASCII characters as \u escapes (readers accept any JSON).
struct BackupMetadata {
    // The first 11 bytes of every archive; the two trailing bytes belong to the signature.
    static constexpr std::string_view MAGIC_HEADER{"ORVBACKUP\x00\x01", 11};
    static constexpr const char* MAGIC = "ORVBACKUP";
    static constexpr const char* FORMAT_VERSION = "1.0.0";
    static constexpr const char* APP_VERSION = "1.0.0";
    static constexpr const char* SCHEMA_VERSION = "1.0.0";
    static constexpr const char* ENCRYPTION_METHOD = "FERNET-AES-128-CBC-HMAC-SHA256";
    static constexpr const char* COMPRESSION_METHOD = "ZIP_DEFLATED";

    QString company_code;
    std::optional<std::int64_t> company_id;
    DateTime created_at;  // UTC
    std::int64_t compressed_size = 0;
    std::int64_t encrypted_size = 0;
    QString compressed_sha256;
    QString encrypted_sha256;

    QByteArray to_json() const;

    // "YYYY-MM-DDTHH:MM:SS.ffffff", the fraction left out when it is zero.
    static QString iso_timestamp(const DateTime& utc);
    // A JSON string literal with every character outside printable ASCII escaped.
    static QByteArray json_string(const QString& text);
};

}  // namespace orv
