#include "app/services/backup_metadata.h"

namespace orv {

QString BackupMetadata::iso_timestamp(const DateTime& utc) {
    QString text = QString::fromStdString(utc.to_storage());  // "YYYY-MM-DD HH:MM:SS.ffffff"
    text[10] = QLatin1Char('T');
    if (utc.microsecond() == 0) text.truncate(19);
    return text;
}

QByteArray BackupMetadata::json_string(const QString& text) {
    static const char HEX[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
            case u'"':
                out += "\\\"";
                continue;
            case u'\\':
                out += "\\\\";
                continue;
            case u'\n':
                out += "\\n";
                continue;
            case u'\r':
                out += "\\r";
                continue;
            case u'\t':
                out += "\\t";
                continue;
            case u'\b':
                out += "\\b";
                continue;
            case u'\f':
                out += "\\f";
                continue;
            default:
                break;
        }
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            // UTF-16 code units, so characters beyond the BMP become surrogate pairs.
            out += "\\u";
            out += HEX[(c >> 12) & 0xf];
            out += HEX[(c >> 8) & 0xf];
            out += HEX[(c >> 4) & 0xf];
            out += HEX[c & 0xf];
        }
    }
    out += '"';
    return out;
}

QByteArray BackupMetadata::to_json() const {
    auto str = [](const char* s) { return json_string(QString::fromLatin1(s)); };
    auto num = [](std::int64_t n) { return QByteArray::number(qlonglong(n)); };
    QByteArray out = "{";
    auto member = [&out](const char* key, const QByteArray& value) {
        if (out.size() > 1) out += ", ";
        out += '"';
        out += key;
        out += "\": ";
        out += value;
    };
    member("magic", str(MAGIC));
    member("format_version", str(FORMAT_VERSION));
    member("app_version", str(APP_VERSION));
    member("company_code", json_string(company_code));
    member("company_id", company_id ? num(*company_id) : QByteArray("null"));
    member("created_at", json_string(iso_timestamp(created_at)));
    member("compressed_size", num(compressed_size));
    member("encrypted_size", num(encrypted_size));
    member("compressed_sha256", json_string(compressed_sha256));
    member("encrypted_sha256", json_string(encrypted_sha256));
    member("encryption_method", str(ENCRYPTION_METHOD));
    member("compression_method", str(COMPRESSION_METHOD));
    member("schema_version", str(SCHEMA_VERSION));
    out += '}';
    return out;
}

}  // namespace orv
