#include "app/utils/zip_stream_check.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <zlib.h>

namespace orv {
namespace {

constexpr std::uint32_t LOCAL_HEADER = 0x04034b50;
constexpr std::uint32_t DESCRIPTOR = 0x08074b50;
constexpr std::uint16_t ZIP64_EXTRA = 0x0001;
constexpr std::uint16_t HAS_DESCRIPTOR = 0x0008;

std::uint64_t le(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

[[noreturn]] void bad(const std::string& why,
                      ZipStreamCheck::Problem problem = ZipStreamCheck::Problem::DAMAGED) {
    throw ZipStreamCheck::Error(problem, "the compressed payload is damaged: " + why);
}

}  // namespace

struct ZipStreamCheck::State {
    enum class Phase { HEADER, NAME_AND_EXTRA, DATA, DESCRIPTOR, REST };
    std::string member;
    Sink sink;
    Phase phase = Phase::HEADER;
    std::vector<unsigned char> pending;  // header bytes collected so far
    std::size_t want = 30;
    std::uint16_t flags = 0, method = 0, name_length = 0, extra_length = 0;
    std::uint32_t declared_crc = 0;
    std::uint64_t declared_compressed = 0, declared_size = 0;
    std::uint64_t compressed = 0, size = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    z_stream z{};
    bool z_open = false;
    std::vector<unsigned char> out = std::vector<unsigned char>(1 << 16);

    ~State() {
        if (z_open) inflateEnd(&z);
    }

    void parse_header() {
        const unsigned char* h = pending.data();
        if (le(h, 4) != LOCAL_HEADER) {
            bad("no ZIP member header at the start", Problem::NOT_A_ZIP);
        }
        flags = std::uint16_t(le(h + 6, 2));
        method = std::uint16_t(le(h + 8, 2));
        declared_crc = std::uint32_t(le(h + 14, 4));
        declared_compressed = le(h + 18, 4);
        declared_size = le(h + 22, 4);
        name_length = std::uint16_t(le(h + 26, 2));
        extra_length = std::uint16_t(le(h + 28, 2));
        if (method != 0 && method != Z_DEFLATED) bad("unknown compression method");
        if (flags & 0x0001) bad("the member is encrypted");
    }

    void parse_name_and_extra() {
        const std::string name(reinterpret_cast<const char*>(pending.data()), name_length);
        if (name != member) {
            bad("the first member is '" + name + "', not '" + member + "'", Problem::OTHER_MEMBER);
        }
        // ZIP64: the real sizes are in the extra field when the header holds all ones.
        const unsigned char* e = pending.data() + name_length;
        for (std::size_t at = 0; at + 4 <= extra_length;) {
            const auto id = std::uint16_t(le(e + at, 2));
            const auto len = std::uint16_t(le(e + at + 2, 2));
            if (at + 4 + len > extra_length) break;
            if (id == ZIP64_EXTRA) {
                std::size_t field = at + 4;
                if (declared_size == 0xffffffffu && field + 8 <= at + 4 + len) {
                    declared_size = le(e + field, 8);
                    field += 8;
                }
                if (declared_compressed == 0xffffffffu && field + 8 <= at + 4 + len) {
                    declared_compressed = le(e + field, 8);
                }
            }
            at += 4 + len;
        }
        if (method == Z_DEFLATED) {
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) bad("cannot start inflating");
            z_open = true;
        } else if (flags & HAS_DESCRIPTOR) {
            bad("a stored member of unknown size");
        }
    }

    // Consumes data bytes; returns how many belonged to the member's data.
    std::int64_t data(const unsigned char* p, std::int64_t n) {
        if (method == 0) {
            const auto take = std::int64_t(
                std::min<std::uint64_t>(std::uint64_t(n), declared_compressed - compressed));
            crc = crc32_z(crc, p, std::size_t(take));
            if (sink && take > 0) sink(reinterpret_cast<const char*>(p), take);
            compressed += std::uint64_t(take);
            size += std::uint64_t(take);
            if (compressed == declared_compressed) data_done();
            return take;
        }
        z.next_in = const_cast<Bytef*>(p);
        z.avail_in = uInt(n);
        int rc = Z_OK;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                bad(z.msg != nullptr ? z.msg : "inflate failed");
            }
            const std::size_t produced = out.size() - z.avail_out;
            crc = crc32_z(crc, out.data(), produced);
            if (sink && produced > 0) {
                sink(reinterpret_cast<const char*>(out.data()), std::int64_t(produced));
            }
            size += produced;
        } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
        const std::int64_t used = n - std::int64_t(z.avail_in);
        compressed += std::uint64_t(used);
        if (rc == Z_STREAM_END) data_done();
        return used;
    }

    void data_done() {
        if (flags & HAS_DESCRIPTOR) {
            phase = Phase::DESCRIPTOR;
            want = 16;  // an optional signature and the CRC are all that is read
            pending.clear();
            return;
        }
        check(declared_crc);
        phase = Phase::REST;
    }

    void check(std::uint32_t expected_crc) {
        if (!(flags & HAS_DESCRIPTOR)) {
            if (compressed != declared_compressed) bad("compressed size differs from its header");
            if (size != declared_size) bad("member size differs from its header");
        }
        if (std::uint32_t(crc) != expected_crc) bad("CRC-32 mismatch");
    }
};

ZipStreamCheck::ZipStreamCheck(std::string member_name, Sink out)
    : state_(std::make_unique<State>()) {
    state_->member = std::move(member_name);
    state_->sink = std::move(out);
}

std::uint64_t ZipStreamCheck::declared_size() const {
    return (state_->flags & HAS_DESCRIPTOR) ? 0 : state_->declared_size;
}

ZipStreamCheck::~ZipStreamCheck() = default;

void ZipStreamCheck::feed(const char* bytes, std::int64_t n) {
    State& s = *state_;
    auto p = reinterpret_cast<const unsigned char*>(bytes);
    while (n > 0) {
        switch (s.phase) {
            case State::Phase::HEADER:
            case State::Phase::NAME_AND_EXTRA:
            case State::Phase::DESCRIPTOR: {
                const auto take =
                    std::min<std::int64_t>(n, std::int64_t(s.want - s.pending.size()));
                s.pending.insert(s.pending.end(), p, p + take);
                p += take;
                n -= take;
                if (s.pending.size() < s.want) break;
                if (s.phase == State::Phase::HEADER) {
                    s.parse_header();
                    s.phase = State::Phase::NAME_AND_EXTRA;
                    s.want = std::size_t(s.name_length) + s.extra_length;
                    s.pending.clear();
                    if (s.want > 0) break;
                }
                if (s.phase == State::Phase::NAME_AND_EXTRA) {
                    s.parse_name_and_extra();
                    s.pending.clear();
                    s.phase = State::Phase::DATA;
                    if (s.method == 0 && s.declared_compressed == 0) s.data_done();
                } else if (s.phase == State::Phase::DESCRIPTOR) {
                    const unsigned char* d = s.pending.data();
                    const bool signed_descriptor = le(d, 4) == DESCRIPTOR;
                    s.check(std::uint32_t(le(d + (signed_descriptor ? 4 : 0), 4)));
                    s.phase = State::Phase::REST;
                }
                break;
            }
            case State::Phase::DATA: {
                const std::int64_t used = s.data(p, n);
                p += used;
                n -= used;
                break;
            }
            case State::Phase::REST:
                // The central directory: covered by the archive's checksum of the whole ZIP.
                n = 0;
                break;
        }
    }
}

void ZipStreamCheck::finish() {
    const State& s = *state_;
    if (s.phase == State::Phase::HEADER) {
        // Too short for a header: a ZIP cut short only if it starts like one.
        const unsigned char signature[4] = {0x50, 0x4b, 0x03, 0x04};
        if (s.pending.empty() ||
            !std::equal(
                s.pending.begin(),
                s.pending.begin() + std::ptrdiff_t(std::min<std::size_t>(s.pending.size(), 4)),
                signature)) {
            bad("no ZIP member header at the start", Problem::NOT_A_ZIP);
        }
    }
    if (s.phase != State::Phase::REST) bad("the member ends early");
}

}  // namespace orv
