#pragma once

#include <cstdint>

#include <QJsonObject>
#include <QString>

#include "app/utils/fernet.h"

class QIODevice;

namespace orv {

// Reads the envelope of a backup archive from any device (a file, or memory
// for the fuzz target): MAGIC_HEADER, the metadata length, the metadata, and
// the checksum of the payload. The payload itself (the Fernet token) is not
// held in memory; payload_source() streams it.
class BackupArchiveReader {
public:
    explicit BackupArchiveReader(QIODevice& device) : device_(device) {}

    // False with error() set to the message for the user when the archive is refused.
    bool read();  // read_envelope() and hash_payload()
    // MAGIC_HEADER, the length and the metadata, without reading the payload.
    bool read_envelope();
    // Reads the payload through and checks it against `encrypted_sha256`.
    bool hash_payload();
    // The same check for a checksum the caller computed while it streamed the
    // payload for its own use.
    bool check_payload_sha256(const QString& sha256);

    const QJsonObject& metadata() const { return metadata_; }
    std::int64_t payload_offset() const { return payload_offset_; }
    std::int64_t payload_size() const { return payload_size_; }
    const QString& payload_sha256() const { return payload_sha256_; }
    const QString& error() const { return error_; }

    // The payload from its start, for Fernet's stream readers. Throws on read errors.
    Fernet::Source payload_source();

    // A metadata value the way the archive's readers have always taken it:
    // present and "truthy" (not null, false, 0, "" or empty), and as text.
    static bool truthy(const QJsonValue& value);
    static QString text_of(const QJsonValue& value);

private:
    bool fail(const QString& message);

    QIODevice& device_;
    QJsonObject metadata_;
    std::int64_t payload_offset_ = 0;
    std::int64_t payload_size_ = 0;
    QString payload_sha256_;
    QString error_;
};

}  // namespace orv
