/*
 * Runs one input through a restore's checks in order and reports the first stage that refuses it.
 * The stages are the envelope reader, the Fernet check and decryption with the fuzz key,
 * single-member zip extraction to a file, then SQLite integrity and the presence of a companies
 * table. Every call reuses the files of one per-process temporary directory.
 */
#include "support/backup_archive_fuzz.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <QBuffer>

#include <unistd.h>

#include "app/database/sqlite_connection.h"
#include "app/database/sqlite_integrity.h"
#include "app/services/backup_archive_reader.h"
#include "app/utils/fernet.h"
#include "app/utils/single_file_zip.h"

namespace orv::test {
namespace fs = std::filesystem;

// A fixed 32-byte text, Base64url-encoded, so the corpus archives and the fuzz target agree on the
// key.
QByteArray fuzz_archive_key() {
    return QByteArray("orvessa-fuzz-corpus-key-00000000").toBase64(QByteArray::Base64UrlEncoding);
}

FuzzStage fuzz_backup_archive(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    BackupArchiveReader reader(buffer);
    if (!reader.read()) return FuzzStage::ENVELOPE_REFUSED;
    // Each metadata value is passed through text_of only to exercise it; the results are
    // discarded.
    for (const auto& key : reader.metadata().keys()) {
        BackupArchiveReader::text_of(reader.metadata().value(key));
    }

    const Fernet fernet(fuzz_archive_key());
    QByteArray zip;
    try {
        // Verification runs before decryption, and an InvalidToken from either call ends the run
        // at the token stage.
        fernet.verify_stream(reader.payload_source());
        fernet.decrypt_stream(reader.payload_source(), [&zip](const char* p, std::int64_t n) {
            zip.append(p, qsizetype(n));
        });
    } catch (const Fernet::InvalidToken&) {
        return FuzzStage::TOKEN_REFUSED;
    }

    // Made once per process and named after the pid, so parallel fuzzing processes do not share
    // files.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("orv-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    const fs::path zip_file = dir / "payload.zip";
    const fs::path db_file = dir / "accounting.db";
    {
        std::ofstream out(zip_file, std::ios::binary | std::ios::trunc);
        out.write(zip.constData(), zip.size());
    }
    std::error_code ec;
    // Any database left by an earlier input is removed first; the error code stops a missing file
    // from throwing.
    fs::remove(db_file, ec);
    const auto extracted = SingleFileZip::extract(
        zip_file, "accounting.db", db_file,
        [](std::uint64_t n) { return n > (64u << 20) ? QStringLiteral("too large") : QString(); });
    if (!extracted.ok()) return FuzzStage::ZIP_REFUSED;
    if (!SqliteIntegrity::check_file(db_file).valid) return FuzzStage::DATABASE_REFUSED;
    try {
        auto conn = SqliteConnection::open(db_file);
        const auto rows = conn->query(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'companies'");
        // A file that opens but has no companies table counts as a refused database, as does any
        // exception while opening or querying it.
        if (value_as_int(rows[0][0]).value_or(0) == 0) return FuzzStage::DATABASE_REFUSED;
    } catch (const std::exception&) {
        return FuzzStage::DATABASE_REFUSED;
    }
    return FuzzStage::ACCEPTED;
}

}  // namespace orv::test
