#pragma once

#include <filesystem>
#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace orv::test {

// A second reader of backup archives, written from the format description
// alone (whole file in memory, OpenSSL and libzip called directly), so the
// tests do not check the program's reader against itself.
struct InspectedArchive {
    QByteArray metadata_json;  // exactly as stored
    QJsonObject metadata;
    QByteArray token;
    QByteArray zip;  // the decrypted payload
    QStringList member_names;
    QByteArray member;  // "accounting.db"
};

// Empty with `error` set when any part of the archive does not read back.
std::optional<InspectedArchive> inspect_archive(const std::filesystem::path& archive,
                                                const QByteArray& key, QString* error = nullptr);

// A fresh Fernet token made without the program's Fernet, for crafted archives.
QByteArray independent_fernet_encrypt(const QByteArray& key, const QByteArray& plaintext);

}  // namespace orv::test
