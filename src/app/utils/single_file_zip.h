#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <QString>

namespace orv {

// A ZIP archive of one DEFLATE member, written from a file and read back into
// a file, streamed both ways so that neither side is held in memory.
class SingleFileZip {
public:
    enum class Status { OK, NOT_A_ZIP, MISSING_MEMBER, REFUSED, DAMAGED };
    struct Result {
        Status status = Status::OK;
        QString detail;
        bool ok() const { return status == Status::OK; }
    };

    // Throws std::runtime_error when the archive cannot be written.
    static void create(const std::filesystem::path& zip_file, const std::string& member_name,
                       const std::filesystem::path& source_file, int level = 9);

    // Writes the member to `destination`. `accept_size` sees the member's
    // declared size first and may refuse it (REFUSED, with its reason). The
    // data is checked against the declared size and CRC (DAMAGED otherwise).
    static Result extract(const std::filesystem::path& zip_file, const std::string& member_name,
                          const std::filesystem::path& destination,
                          const std::function<QString(std::uint64_t size)>& accept_size);
};

}  // namespace orv
