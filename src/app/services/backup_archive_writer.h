#pragma once

#include <filesystem>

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
};

}  // namespace orv
