#include "app/utils/zip_stream_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include <zlib.h>

namespace orv {
namespace {

constexpr std::uint32_t LOCAL_HEADER = 0x04034b50;
constexpr std::uint32_t DESCRIPTOR = 0x08074b50;
constexpr std::uint32_t CENTRAL_HEADER = 0x02014b50;
constexpr std::uint32_t END_OF_CENTRAL = 0x06054b50;
constexpr std::uint32_t ZIP64_END = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR = 0x07064b50;
constexpr std::uint16_t HAS_DESCRIPTOR = 0x0008;
constexpr std::uint16_t ZIP64_EXTRA = 0x0001;
constexpr std::size_t CHUNK = 1 << 18;

void put(std::vector<unsigned char>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The member's modification time in the MS-DOS form of the headers, local time.
std::pair<std::uint16_t, std::uint16_t> dos_time(const std::filesystem::path& file) {
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(file, ec);
    std::time_t t = std::time(nullptr);
    if (!ec) {
        t = std::chrono::system_clock::to_time_t(
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(mtime)));
    }
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) return {0, (1 << 5) | 1};  // 1980-01-01, the earliest the form holds
    return {std::uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)),
            std::uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday)};
}

}  // namespace

struct ZipStreamWriter::State {
    enum class Phase { DATA, TAIL, DONE };
    std::FILE* in = nullptr;
    std::string member;
    bool zip64 = false;
    std::uint64_t source_size = 0;
    std::uint16_t time = 0, date = 0;
    Phase phase = Phase::DATA;
    z_stream z{};
    bool z_open = false;
    bool input_done = false;
    std::vector<unsigned char> input = std::vector<unsigned char>(CHUNK);
    std::vector<unsigned char> pending;  // header and tail bytes not yet handed out
    std::size_t pending_at = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t read_bytes = 0, compressed = 0, header_size = 0;

    ~State() {
        if (z_open) deflateEnd(&z);
        if (in != nullptr) std::fclose(in);
    }

    std::uint16_t version() const { return zip64 ? 45 : 20; }

    void local_header() {
        put(pending, LOCAL_HEADER, 4);
        put(pending, version(), 2);
        put(pending, HAS_DESCRIPTOR, 2);
        put(pending, Z_DEFLATED, 2);
        put(pending, time, 2);
        put(pending, date, 2);
        put(pending, 0, 4);  // CRC-32, in the descriptor
        put(pending, zip64 ? 0xffffffffu : 0, 4);
        put(pending, zip64 ? 0xffffffffu : 0, 4);
        put(pending, member.size(), 2);
        put(pending, zip64 ? 20 : 0, 2);
        pending.insert(pending.end(), member.begin(), member.end());
        if (zip64) {
            put(pending, ZIP64_EXTRA, 2);
            put(pending, 16, 2);
            put(pending, 0, 8);
            put(pending, 0, 8);
        }
        header_size = pending.size();
    }

    void tail() {
        put(pending, DESCRIPTOR, 4);
        put(pending, crc, 4);
        put(pending, compressed, zip64 ? 8 : 4);
        put(pending, read_bytes, zip64 ? 8 : 4);
        const std::uint64_t central_at = header_size + compressed + (zip64 ? 24 : 16);
        const std::size_t central_start = pending.size();
        put(pending, CENTRAL_HEADER, 4);
        put(pending, (3 << 8) | version(), 2);  // made on Unix
        put(pending, version(), 2);
        put(pending, HAS_DESCRIPTOR, 2);
        put(pending, Z_DEFLATED, 2);
        put(pending, time, 2);
        put(pending, date, 2);
        put(pending, crc, 4);
        put(pending, zip64 ? 0xffffffffu : compressed, 4);
        put(pending, zip64 ? 0xffffffffu : read_bytes, 4);
        put(pending, member.size(), 2);
        put(pending, zip64 ? 28 : 0, 2);
        put(pending, 0, 2);                        // comment
        put(pending, 0, 2);                        // disk
        put(pending, 0, 2);                        // internal attributes
        put(pending, 0100644u << 16, 4);           // a regular file, rw-r--r--
        put(pending, zip64 ? 0xffffffffu : 0, 4);  // the local header's offset
        pending.insert(pending.end(), member.begin(), member.end());
        if (zip64) {
            put(pending, ZIP64_EXTRA, 2);
            put(pending, 24, 2);
            put(pending, read_bytes, 8);
            put(pending, compressed, 8);
            put(pending, 0, 8);
        }
        const std::uint64_t central_size = pending.size() - central_start;
        if (zip64) {
            const std::uint64_t end64_at = central_at + central_size;
            put(pending, ZIP64_END, 4);
            put(pending, 44, 8);
            put(pending, (3 << 8) | version(), 2);
            put(pending, version(), 2);
            put(pending, 0, 4);
            put(pending, 0, 4);
            put(pending, 1, 8);
            put(pending, 1, 8);
            put(pending, central_size, 8);
            put(pending, central_at, 8);
            put(pending, ZIP64_LOCATOR, 4);
            put(pending, 0, 4);
            put(pending, end64_at, 8);
            put(pending, 1, 4);
        }
        put(pending, END_OF_CENTRAL, 4);
        put(pending, 0, 2);
        put(pending, 0, 2);
        put(pending, zip64 ? 0xffff : 1, 2);
        put(pending, zip64 ? 0xffff : 1, 2);
        put(pending, zip64 ? 0xffffffffu : central_size, 4);
        put(pending, zip64 ? 0xffffffffu : central_at, 4);
        put(pending, 0, 2);
    }

    std::int64_t take_pending(char* buffer, std::int64_t max) {
        const auto n =
            std::int64_t(std::min<std::size_t>(std::size_t(max), pending.size() - pending_at));
        std::memcpy(buffer, pending.data() + pending_at, std::size_t(n));
        pending_at += std::size_t(n);
        if (pending_at == pending.size()) {
            pending.clear();
            pending_at = 0;
        }
        return n;
    }

    // Deflates into `buffer`; 0 once the stream has ended.
    std::int64_t deflate_into(char* buffer, std::int64_t max) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = uInt(std::min<std::int64_t>(max, 1 << 30));
        const uInt room = z.avail_out;
        while (z.avail_out == room) {
            if (z.avail_in == 0 && !input_done) {
                const std::size_t n = std::fread(input.data(), 1, input.size(), in);
                if (n == 0 && std::ferror(in))
                    throw std::runtime_error("Cannot read the file to compress");
                if (n == 0) input_done = true;
                crc = crc32_z(crc, input.data(), n);
                read_bytes += n;
                z.next_in = input.data();
                z.avail_in = uInt(n);
            }
            const int rc = ::deflate(&z, input_done ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_END) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::runtime_error("DEFLATE failed");
        }
        const std::int64_t produced = std::int64_t(room - z.avail_out);
        compressed += std::uint64_t(produced);
        return produced;
    }
};

ZipStreamWriter::ZipStreamWriter(const std::filesystem::path& source_file, std::string member_name,
                                 int level, bool force_zip64)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.member = std::move(member_name);
    s.in = std::fopen(source_file.c_str(), "rb");
    if (s.in == nullptr) throw std::runtime_error("Cannot read " + source_file.string());
    s.source_size = std::uint64_t(std::filesystem::file_size(source_file));
    // DEFLATE can grow incompressible data a little; the classic fields must hold it all.
    s.zip64 = force_zip64 || s.source_size + s.source_size / 1000 + (1 << 20) >= 0xffffffffu;
    std::tie(s.time, s.date) = dos_time(source_file);
    if (deflateInit2(&s.z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("Cannot start DEFLATE");
    }
    s.z_open = true;
    s.local_header();
}

ZipStreamWriter::~ZipStreamWriter() = default;

std::int64_t ZipStreamWriter::estimated_size() const {
    // Books compress to about a quarter; the estimate only has to be close.
    return std::int64_t(state_->header_size + state_->source_size / 4 + 200);
}

std::int64_t ZipStreamWriter::read(char* buffer, std::int64_t max) {
    State& s = *state_;
    std::int64_t given = 0;
    while (given < max) {
        if (!s.pending.empty()) {
            given += s.take_pending(buffer + given, max - given);
            continue;
        }
        if (s.phase == State::Phase::DONE) break;
        if (s.phase == State::Phase::DATA) {
            const std::int64_t n = s.deflate_into(buffer + given, max - given);
            given += n;
            if (n == 0) {
                if (s.read_bytes != s.source_size) {
                    throw std::runtime_error("The file changed size while it was compressed");
                }
                s.tail();
                s.phase = State::Phase::TAIL;
            }
            continue;
        }
        s.phase = State::Phase::DONE;  // the tail was handed out
    }
    return given;
}

}  // namespace orv
