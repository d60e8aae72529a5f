#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "app/services/backup_metadata.h"

namespace orv {

class Fernet;

// Writes a backup archive: MAGIC_HEADER, the metadata length as a big-endian
// 32-bit number, the metadata, and the ZIP encrypted as one Fernet token.
// The token is streamed from the ZIP file; its checksums are filled into the
// metadata (whose length they cannot change) once it is written.
class BackupArchiveWriter {
public:
    // `metadata` supplies the company and the time; sizes and checksums are
    // computed. Returns the metadata as written. Throws std::runtime_error.
    static BackupMetadata write(const std::filesystem::path& archive,
                                const std::filesystem::path& zip_file, const Fernet& fernet,
                                BackupMetadata metadata);

    // The same archive with the ZIP streamed from `zip` as it is made, so that
    // it never lands on disk. Its size is known only at the end: the metadata
    // is written for `estimated_zip_size` and rewritten when the sizes are in;
    // when their digits differ from the estimate's, the token is moved along.
    static BackupMetadata write_stream(const std::filesystem::path& archive,
                                       const std::function<std::int64_t(char*, std::int64_t)>& zip,
                                       std::int64_t estimated_zip_size, const Fernet& fernet,
                                       BackupMetadata metadata);
};

}  // namespace orv
