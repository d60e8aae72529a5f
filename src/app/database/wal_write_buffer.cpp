#include "app/database/wal_write_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <sqlite3.h>

namespace orv {
namespace {

constexpr const char* VFS_NAME = "orv-wal-buffer";
// Beyond this much, gathered frames (a transaction spilling its cache) are
// written without waiting for the commit.
constexpr std::size_t BUFFER_LIMIT = 8u << 20;
// A log frame's header: page number, then the database size after a commit
// (zero for the other frames of a transaction), salts and checksums.
constexpr int FRAME_HEADER = 24;

sqlite3_vfs* base_vfs = nullptr;
sqlite3_vfs buffer_vfs;

struct BufferedLog {
    sqlite3_file base;   // must be first: SQLite sees this
    sqlite3_file* real;  // the default VFS's file, allocated apart
    std::vector<unsigned char>* pending;
    sqlite3_int64 pending_offset;
    bool write_next_through;  // the next write is a commit frame's page
    int failed;               // a write that could not be reported when it failed
};

BufferedLog* log_of(sqlite3_file* f) {
    return reinterpret_cast<BufferedLog*>(f);
}

int flush(BufferedLog* log) {
    if (log->failed != SQLITE_OK) return log->failed;
    // The default VFS takes at most 128 KiB per call.
    constexpr std::size_t CHUNK = 96u << 10;
    const auto& pending = *log->pending;
    int rc = SQLITE_OK;
    for (std::size_t at = 0; at < pending.size() && rc == SQLITE_OK; at += CHUNK) {
        const std::size_t n = std::min(CHUNK, pending.size() - at);
        rc = log->real->pMethods->xWrite(log->real, pending.data() + at, int(n),
                                         log->pending_offset + sqlite3_int64(at));
    }
    log->pending->clear();
    // A big transaction's buffer is not kept for the small ones after it.
    if (log->pending->capacity() > (1u << 20)) log->pending->shrink_to_fit();
    if (rc != SQLITE_OK) log->failed = rc;
    return rc;
}

int x_close(sqlite3_file* f) {
    BufferedLog* log = log_of(f);
    const int flushed = flush(log);
    const int rc = log->real->pMethods ? log->real->pMethods->xClose(log->real) : SQLITE_OK;
    sqlite3_free(log->real);
    delete log->pending;
    log->real = nullptr;
    log->pending = nullptr;
    return flushed != SQLITE_OK ? flushed : rc;
}

int x_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    BufferedLog* log = log_of(f);
    if (log->failed != SQLITE_OK) return log->failed;
    auto& pending = *log->pending;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const sqlite3_int64 pending_end = log->pending_offset + sqlite3_int64(pending.size());
    if (!pending.empty() &&
        (offset != pending_end || pending.size() + std::size_t(amount) > BUFFER_LIMIT)) {
        if (const int rc = flush(log); rc != SQLITE_OK) return rc;
    }
    // The page of a commit frame: straight to the file, after everything before it.
    if (log->write_next_through) {
        log->write_next_through = false;
        if (const int rc = flush(log); rc != SQLITE_OK) return rc;
        return log->real->pMethods->xWrite(log->real, data, amount, offset);
    }
    if (pending.empty()) log->pending_offset = offset;
    pending.insert(pending.end(), bytes, bytes + amount);
    // A frame header with a database size belongs to the frame that commits.
    // It is written at once with what was gathered before it, and its page
    // after it without gathering; so is such a header rewritten in place (a
    // transaction that changed a page twice has its checksums recomputed at
    // its end, and no page follows then).
    if (amount == FRAME_HEADER && offset >= 32 &&
        (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0) {
        log->write_next_through = true;
        return flush(log);
    }
    return SQLITE_OK;
}

int x_read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    BufferedLog* log = log_of(f);
    if (const int rc = flush(log); rc != SQLITE_OK) return rc;
    return log->real->pMethods->xRead(log->real, data, amount, offset);
}

// Every other operation writes what is gathered first.
#define ORV_AFTER_FLUSH(name, signature, arguments)                \
    int name signature {                                           \
        BufferedLog* log = log_of(f);                              \
        if (const int rc = flush(log); rc != SQLITE_OK) return rc; \
        return log->real->pMethods->name arguments;                \
    }
ORV_AFTER_FLUSH(xTruncate, (sqlite3_file * f, sqlite3_int64 size), (log->real, size))
ORV_AFTER_FLUSH(xSync, (sqlite3_file * f, int flags), (log->real, flags))
ORV_AFTER_FLUSH(xFileSize, (sqlite3_file * f, sqlite3_int64* size), (log->real, size))
ORV_AFTER_FLUSH(xLock, (sqlite3_file * f, int level), (log->real, level))
ORV_AFTER_FLUSH(xUnlock, (sqlite3_file * f, int level), (log->real, level))
ORV_AFTER_FLUSH(xCheckReservedLock, (sqlite3_file * f, int* out), (log->real, out))
ORV_AFTER_FLUSH(xFileControl, (sqlite3_file * f, int op, void* arg), (log->real, op, arg))
ORV_AFTER_FLUSH(xShmMap, (sqlite3_file * f, int region, int size, int extend, void volatile** out),
                (log->real, region, size, extend, out))
ORV_AFTER_FLUSH(xShmLock, (sqlite3_file * f, int offset, int n, int flags),
                (log->real, offset, n, flags))
ORV_AFTER_FLUSH(xShmUnmap, (sqlite3_file * f, int remove), (log->real, remove))
ORV_AFTER_FLUSH(xFetch, (sqlite3_file * f, sqlite3_int64 offset, int amount, void** out),
                (log->real, offset, amount, out))
ORV_AFTER_FLUSH(xUnfetch, (sqlite3_file * f, sqlite3_int64 offset, void* p), (log->real, offset, p))
#undef ORV_AFTER_FLUSH

int xSectorSize(sqlite3_file* f) {
    return log_of(f)->real->pMethods->xSectorSize(log_of(f)->real);
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return log_of(f)->real->pMethods->xDeviceCharacteristics(log_of(f)->real);
}
void xShmBarrier(sqlite3_file* f) {
    // The shared index belongs to the database file; a log is never asked.
    flush(log_of(f));
    log_of(f)->real->pMethods->xShmBarrier(log_of(f)->real);
}

const sqlite3_io_methods buffered_log_methods = {3,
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
    // Anything but a log is the default VFS's own file, in place.
    if ((flags & SQLITE_OPEN_WAL) == 0) return base_vfs->xOpen(base_vfs, name, f, flags, out_flags);

    BufferedLog* log = log_of(f);
    log->base.pMethods = nullptr;
    log->real = static_cast<sqlite3_file*>(sqlite3_malloc(base_vfs->szOsFile));
    if (log->real == nullptr) return SQLITE_NOMEM;
    std::memset(log->real, 0, std::size_t(base_vfs->szOsFile));
    const int rc = base_vfs->xOpen(base_vfs, name, log->real, flags, out_flags);
    if (rc != SQLITE_OK) {
        // The default VFS leaves a file it could not open without methods.
        sqlite3_free(log->real);
        log->real = nullptr;
        return rc;
    }
    log->pending = new (std::nothrow) std::vector<unsigned char>();
    if (log->pending == nullptr) {
        log->real->pMethods->xClose(log->real);
        sqlite3_free(log->real);
        return SQLITE_NOMEM;
    }
    log->pending_offset = 0;
    log->write_next_through = false;
    log->failed = SQLITE_OK;
    log->base.pMethods = &buffered_log_methods;
    return SQLITE_OK;
}

}  // namespace

const char* wal_write_buffer_vfs() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        base_vfs = sqlite3_vfs_find(nullptr);
        buffer_vfs = *base_vfs;
        buffer_vfs.zName = VFS_NAME;
        buffer_vfs.szOsFile = std::max(base_vfs->szOsFile, int(sizeof(BufferedLog)));
        buffer_vfs.xOpen = x_open;
        buffer_vfs.pNext = nullptr;
        sqlite3_vfs_register(&buffer_vfs, 0);
    });
    return VFS_NAME;
}

}  // namespace orv
