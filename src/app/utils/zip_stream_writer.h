#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace orv {

// A ZIP archive of one DEFLATE member, produced as a stream while the member's
// file is read: the local header, the compressed data, a data descriptor with
// the CRC-32 and the sizes (known only at the end) and the central directory.
// Nothing is written to disk and memory use does not depend on the file's size,
// so the archive can go straight on to encryption. Files too large for the
// classic fields get ZIP64 records, as other ZIP writers give them.
class ZipStreamWriter {
public:
    // Throws std::runtime_error when the file cannot be opened.
    ZipStreamWriter(const std::filesystem::path& source_file, std::string member_name, int level,
                    bool force_zip64 = false);
    ~ZipStreamWriter();
    ZipStreamWriter(const ZipStreamWriter&) = delete;
    ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

    // Up to `max` next bytes of the archive into `buffer`; 0 at the end. Throws
    // std::runtime_error on read errors or when the file changes size meanwhile.
    std::int64_t read(char* buffer, std::int64_t max);

    // A close guess at the archive's size, before it is made.
    std::int64_t estimated_size() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orv
