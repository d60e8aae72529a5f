#include "page_read_tracer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "bench_table.h"

namespace orv::bench {
namespace {

sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs shim_vfs;
std::mutex reads_mutex;
std::map<std::uint32_t, std::int64_t> page_reads;
std::map<std::uint32_t, std::int64_t> page_writes;
std::atomic<bool> recording{false};
std::thread::id recording_thread;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool main_db;
    bool wal;
    std::uint32_t page_size;
};

ShimFile* shim(sqlite3_file* f) {
    return reinterpret_cast<ShimFile*>(f);
}

void note(std::uint32_t page, bool write = false) {
    std::lock_guard lock(reads_mutex);
    ++(write ? page_writes : page_reads)[page];
}

int x_close(sqlite3_file* f) {
    const int rc = shim(f)->real->pMethods ? shim(f)->real->pMethods->xClose(shim(f)->real) : 0;
    sqlite3_free(shim(f)->real);
    return rc;
}

int x_read(sqlite3_file* f, void* buf, int amt, sqlite3_int64 offset) {
    ShimFile* s = shim(f);
    const int rc = s->real->pMethods->xRead(s->real, buf, amt, offset);
    if (rc != SQLITE_OK || !recording.load() || std::this_thread::get_id() != recording_thread) {
        return rc;
    }
    // Page-sized reads are pages; the headers and the log's frame headers are smaller.
    if (amt < 512 || (amt & (amt - 1)) != 0) return rc;
    if (s->main_db) {
        note(std::uint32_t(offset / amt) + 1);
    } else if (s->wal && offset >= 32 + 24) {
        // A frame's page number is the first word of its 24-byte header.
        unsigned char header[4];
        if (s->real->pMethods->xRead(s->real, header, 4, offset - 24) == SQLITE_OK) {
            note(std::uint32_t(header[0]) << 24 | std::uint32_t(header[1]) << 16 |
                 std::uint32_t(header[2]) << 8 | header[3]);
        }
    }
    return rc;
}

int x_write(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 offset) {
    ShimFile* s = shim(f);
    const auto* bytes = static_cast<const unsigned char*>(buf);
    // The log's header (32 bytes at its start) gives the page size; each frame
    // is a 24-byte header naming its page, then the page. The program gathers
    // a commit's frames into one write, so a write may hold many frames.
    if (s->wal && offset == 0 && amt >= 12) {
        s->page_size = std::uint32_t(bytes[8]) << 24 | std::uint32_t(bytes[9]) << 16 |
                       std::uint32_t(bytes[10]) << 8 | bytes[11];
    }
    if (s->wal && recording.load() && std::this_thread::get_id() == recording_thread) {
        if (s->page_size == 0) {
            unsigned char header[4];
            if (s->real->pMethods->xRead(s->real, header, 4, 8) == SQLITE_OK) {
                s->page_size = std::uint32_t(header[0]) << 24 | std::uint32_t(header[1]) << 16 |
                               std::uint32_t(header[2]) << 8 | header[3];
            }
        }
        const sqlite3_int64 frame = 24 + sqlite3_int64(s->page_size);
        if (s->page_size != 0) {
            // The first frame header at or after `offset`.
            sqlite3_int64 at = offset <= 32 ? 32 : 32 + ((offset - 32 + frame - 1) / frame) * frame;
            for (; at + 4 <= offset + amt; at += frame) {
                const unsigned char* h = bytes + (at - offset);
                note(std::uint32_t(h[0]) << 24 | std::uint32_t(h[1]) << 16 |
                         std::uint32_t(h[2]) << 8 | h[3],
                     true);
            }
        }
    }
    return s->real->pMethods->xWrite(s->real, buf, amt, offset);
}

#define ORV_FORWARD(name, sig, args)               \
    int name sig {                                 \
        return shim(f)->real->pMethods->name args; \
    }
ORV_FORWARD(xTruncate, (sqlite3_file * f, sqlite3_int64 n), (shim(f)->real, n))
ORV_FORWARD(xSync, (sqlite3_file * f, int flags), (shim(f)->real, flags))
ORV_FORWARD(xFileSize, (sqlite3_file * f, sqlite3_int64* n), (shim(f)->real, n))
ORV_FORWARD(xLock, (sqlite3_file * f, int l), (shim(f)->real, l))
ORV_FORWARD(xUnlock, (sqlite3_file * f, int l), (shim(f)->real, l))
ORV_FORWARD(xCheckReservedLock, (sqlite3_file * f, int* r), (shim(f)->real, r))
ORV_FORWARD(xFileControl, (sqlite3_file * f, int op, void* a), (shim(f)->real, op, a))
ORV_FORWARD(xSectorSize, (sqlite3_file * f), (shim(f)->real))
ORV_FORWARD(xDeviceCharacteristics, (sqlite3_file * f), (shim(f)->real))
ORV_FORWARD(xShmMap, (sqlite3_file * f, int p, int sz, int e, void volatile** out),
            (shim(f)->real, p, sz, e, out))
ORV_FORWARD(xShmLock, (sqlite3_file * f, int o, int n, int flags), (shim(f)->real, o, n, flags))
ORV_FORWARD(xShmUnmap, (sqlite3_file * f, int d), (shim(f)->real, d))
ORV_FORWARD(xFetch, (sqlite3_file * f, sqlite3_int64 o, int n, void** p), (shim(f)->real, o, n, p))
ORV_FORWARD(xUnfetch, (sqlite3_file * f, sqlite3_int64 o, void* p), (shim(f)->real, o, p))
#undef ORV_FORWARD
void xShmBarrier(sqlite3_file* f) {
    shim(f)->real->pMethods->xShmBarrier(shim(f)->real);
}

const sqlite3_io_methods shim_methods = {3,
                                         x_close,
                                         x_read,
                                         x_write,
                                         xTruncate,
                                         xSync,
                                         xFileSize,
                                         xLock,
                                         xUnlock,
                                         xCheckReservedLock,
                                         xFileControl,
                                         xSectorSize,
                                         xDeviceCharacteristics,
                                         xShmMap,
                                         xShmLock,
                                         xShmBarrier,
                                         xShmUnmap,
                                         xFetch,
                                         xUnfetch};

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    ShimFile* s = shim(f);
    s->base.pMethods = nullptr;
    s->real = static_cast<sqlite3_file*>(sqlite3_malloc(real_vfs->szOsFile));
    if (s->real == nullptr) return SQLITE_NOMEM;
    std::memset(s->real, 0, std::size_t(real_vfs->szOsFile));
    const int rc = real_vfs->xOpen(real_vfs, name, s->real, flags, out_flags);
    if (rc != SQLITE_OK) {
        sqlite3_free(s->real);
        s->real = nullptr;
        return rc;
    }
    s->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    s->wal = (flags & SQLITE_OPEN_WAL) != 0;
    s->page_size = 0;
    s->base.pMethods = &shim_methods;
    return SQLITE_OK;
}

}  // namespace

void PageReadTracer::install() {
    if (real_vfs != nullptr) return;
    real_vfs = sqlite3_vfs_find(nullptr);
    shim_vfs = *real_vfs;
    shim_vfs.zName = "orv-page-reads";
    shim_vfs.szOsFile = int(sizeof(ShimFile));
    shim_vfs.xOpen = x_open;
    shim_vfs.pNext = nullptr;
    sqlite3_vfs_register(&shim_vfs, 1);
}

void PageReadTracer::start() {
    std::lock_guard lock(reads_mutex);
    page_reads.clear();
    page_writes.clear();
    recording_thread = std::this_thread::get_id();
    recording = true;
}

void PageReadTracer::stop() {
    recording = false;
}

std::map<std::uint32_t, std::int64_t> PageReadTracer::reads() {
    std::lock_guard lock(reads_mutex);
    return page_reads;
}

std::map<std::uint32_t, std::int64_t> PageReadTracer::writes() {
    std::lock_guard lock(reads_mutex);
    return page_writes;
}

std::string PageReadTracer::by_btree(const std::string& db_path, double per, bool written) {
    const auto counted = written ? writes() : reads();
    std::map<std::string, std::int64_t> by_name;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, "unix") == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name, pageno FROM dbstat", -1, &st, nullptr) ==
            SQLITE_OK) {
            std::map<std::uint32_t, std::string> owner;
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto page = std::uint32_t(sqlite3_column_int64(st, 1));
                if (counted.count(page)) {
                    owner[page] = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                }
            }
            sqlite3_finalize(st);
            for (const auto& [page, n] : counted) {
                const auto it = owner.find(page);
                by_name[it == owner.end() ? "?" : it->second] += n;
            }
        }
    }
    sqlite3_close_v2(db);
    std::vector<std::pair<std::int64_t, std::string>> sorted;
    for (const auto& [name, n] : by_name) sorted.emplace_back(n, name);
    std::sort(sorted.rbegin(), sorted.rend());
    std::ostringstream out;
    for (const auto& [n, name] : sorted) {
        out << "  " << name << ": " << BenchTable::fixed(double(n) / per, 2) << "\n";
    }
    return out.str();
}

}  // namespace orv::bench
