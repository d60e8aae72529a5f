#include "app/services/backup_archive_reader.h"

#include <memory>
#include <vector>

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>

#include "app/services/backup_metadata.h"
#include "app/utils/sha256.h"

namespace orv {

bool BackupArchiveReader::fail(const QString& message) {
    error_ = message;
    return false;
}

bool BackupArchiveReader::truthy(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double:
            return value.toDouble() != 0.0;
        case QJsonValue::String:
            return !value.toString().isEmpty();
        case QJsonValue::Array:
            return !value.toArray().isEmpty();
        case QJsonValue::Object:
            return !value.toObject().isEmpty();
        default:
            return false;
    }
}

QString BackupArchiveReader::text_of(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QJsonValue::Double: {
            const double d = value.toDouble();
            const auto n = qint64(d);
            return double(n) == d ? QString::number(n) : QString::number(d, 'g', 17);
        }
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(
                QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        default:
            return QStringLiteral("None");
    }
}

bool BackupArchiveReader::read() {
    return read_envelope() && hash_payload();
}

bool BackupArchiveReader::read_envelope() {
    const auto parse_error = [this](const QString& e) {
        return fail(QStringLiteral("Failed to parse backup archive: ") + e);
    };
    if (!device_.seek(0)) return parse_error(device_.errorString());
    const QByteArray magic = device_.read(11);
    if (magic != QByteArray(BackupMetadata::MAGIC_HEADER.data(), 11)) {
        return fail(QStringLiteral("Invalid backup format: missing ORVBACKUP magic signature."));
    }
    const QByteArray length_bytes = device_.read(4);
    if (length_bytes.size() < 4) {
        return fail(QStringLiteral("Corrupted backup file: truncated metadata length header."));
    }
    const auto* b = reinterpret_cast<const unsigned char*>(length_bytes.constData());
    const std::int64_t length = (std::int64_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    // Checked against the file before anything of that size is allocated.
    if (length > device_.size() - 15) {
        return fail(QStringLiteral("Corrupted backup file: truncated metadata payload."));
    }
    const QByteArray json = device_.read(length);
    if (json.size() < length) {
        return fail(QStringLiteral("Corrupted backup file: truncated metadata payload."));
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) {
        return parse_error(QStringLiteral("%1 (at byte %2 of the metadata)")
                               .arg(err.errorString())
                               .arg(err.offset));
    }
    if (!doc.isObject()) return parse_error(QStringLiteral("the metadata is not a JSON object"));
    metadata_ = doc.object();

    payload_offset_ = 15 + length;
    payload_size_ = device_.size() - payload_offset_;
    return true;
}

bool BackupArchiveReader::hash_payload() {
    QString sha;
    try {
        Sha256 hash;
        const auto source = payload_source();
        std::vector<char> buf(1 << 20);
        for (std::int64_t n; (n = source(buf.data(), std::int64_t(buf.size()))) > 0;) {
            hash.update(buf.data(), n);
        }
        sha = hash.hex_digest();
    } catch (const std::exception& e) {
        return fail(QStringLiteral("Failed to parse backup archive: ") +
                    QString::fromUtf8(e.what()));
    }
    return check_payload_sha256(sha);
}

bool BackupArchiveReader::check_payload_sha256(const QString& sha256) {
    payload_sha256_ = sha256;
    const QJsonValue expected = metadata_.value(QStringLiteral("encrypted_sha256"));
    if (truthy(expected) && text_of(expected) != payload_sha256_) {
        return fail(QStringLiteral("Encrypted payload checksum mismatch! Expected: %1, Got: %2")
                        .arg(text_of(expected), payload_sha256_));
    }
    return true;
}

Fernet::Source BackupArchiveReader::payload_source() {
    if (!device_.seek(payload_offset_))
        throw std::runtime_error(device_.errorString().toStdString());
    QIODevice* device = &device_;
    return [device](char* buf, std::int64_t max) -> std::int64_t {
        const qint64 n = device->read(buf, max);
        if (n < 0) throw std::runtime_error(device->errorString().toStdString());
        return n;
    };
}

}  // namespace orv
