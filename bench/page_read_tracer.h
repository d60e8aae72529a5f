#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace orv::bench {

// Counts the pages one thread reads from the database file and its write-ahead
// log, by page number, through a VFS that wraps the default one. Installed as
// the default VFS before the books are opened; reads are counted only between
// start() and stop(), and only on the thread that called start().
class PageReadTracer {
public:
    static void install();
    static void start();
    static void stop();
    // Page number -> times read since start().
    static std::map<std::uint32_t, std::int64_t> reads();
    // Page number -> times written to the log since start() (a page rewritten
    // by several commits counts once per commit).
    static std::map<std::uint32_t, std::int64_t> writes();
    // The reads by table or index name (dbstat's names; pages the file no
    // longer holds show as "?"), most read first, one per line.
    static std::string by_btree(const std::string& db_path, double per, bool written = false);
};

}  // namespace orv::bench
