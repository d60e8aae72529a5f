#pragma once

#include "bench_table.h"

namespace orv::bench {

// Global search on the generated book: the search of every keystroke while a
// user types an invoice number, a customer's name, a product, a phone number,
// a bill number and a text that matches nothing; with the query plans, the
// cost of building the search index for a file that lacks it, the bell's scan
// and the dashboard's lists.
class SearchBench {
public:
    void run(BenchTable& table);
};

}  // namespace orv::bench
