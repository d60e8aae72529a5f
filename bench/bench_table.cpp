#include "bench_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>

namespace orv::bench {

std::string BenchTable::fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

void BenchTable::print(std::ostream& out) const {
    const std::array<std::string, 6> head{"Benchmark",  "Size",     "Time (s)",
                                          "Throughput", "Peak RSS", "Note"};
    std::array<size_t, 6> width{};
    for (size_t i = 0; i < head.size(); ++i) width[i] = head[i].size();
    auto cells = [](const Row& r) {
        return std::array<std::string, 6>{r.name,       r.size,        r.seconds,
                                          r.throughput, r.peak_memory, r.note};
    };
    for (const auto& r : rows_) {
        const auto c = cells(r);
        for (size_t i = 0; i < c.size(); ++i) width[i] = std::max(width[i], c[i].size());
    }
    auto line = [&](const std::array<std::string, 6>& c) {
        out << "|";
        for (size_t i = 0; i < c.size(); ++i) {
            out << ' ' << c[i] << std::string(width[i] - c[i].size(), ' ') << " |";
        }
        out << '\n';
    };
    line(head);
    out << "|";
    for (size_t w : width) out << std::string(w + 2, '-') << "|";
    out << '\n';
    for (const auto& r : rows_) line(cells(r));
}

}  // namespace orv::bench
