#pragma once

#include "bench_table.h"

namespace orv::bench {

// The list widget with 100,000 records: loading them, a search keystroke on the
// whole list, typing on (which narrows), and turning pages.
class DataTableBench {
public:
    void run(BenchTable& table);
};

}  // namespace orv::bench
