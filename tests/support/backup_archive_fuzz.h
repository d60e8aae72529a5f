#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>

namespace orv::test {

// How far an input got through the restore's checks.
enum class FuzzStage { ENVELOPE_REFUSED, TOKEN_REFUSED, ZIP_REFUSED, DATABASE_REFUSED, ACCEPTED };

// Feeds arbitrary bytes through everything a restore does with an archive
// before it touches the live database: the envelope reader, the token check
// with fuzz_archive_key(), decryption, extraction and the database checks.
// Shared by the libFuzzer target and the corpus test.
FuzzStage fuzz_backup_archive(const std::uint8_t* data, std::size_t size);

// The key the corpus archives are encrypted with (a test key, nothing else).
QByteArray fuzz_archive_key();

}  // namespace orv::test
