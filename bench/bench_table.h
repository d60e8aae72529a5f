#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orv::bench {

// The one table the benchmark prints: a row per measurement.
class BenchTable {
public:
    struct Row {
        std::string name;
        std::string size;         // e.g. "512.0 MB"
        std::string seconds;      // wall time
        std::string throughput;   // e.g. "45.1 MB/s"
        std::string peak_memory;  // peak resident memory of whoever did the work
        std::string note;
    };

    void add(Row row) { rows_.push_back(std::move(row)); }
    void print(std::ostream& out) const;

    static std::string fixed(double value, int decimals);

private:
    std::vector<Row> rows_;
};

}  // namespace orv::bench
