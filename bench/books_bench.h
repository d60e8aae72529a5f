#pragma once

#include <string>
#include <vector>

#include <QString>

#include "bench_table.h"

namespace orv::bench {

// The large book: generates it through the real services (posting throughput),
// then times number drawing, every report, the dashboard, ageing and the
// outstanding lists on it, with the peak memory of each.
class BooksBench {
public:
    BooksBench(double scale, QString admin_password)
        : scale_(scale), admin_password_(std::move(admin_password)) {}
    void run(BenchTable& table);
    // Times the reports on the books already in BASE_DIR (a kept large book),
    // without generating anything; with `plans`, prints every distinct
    // statement each report runs and its EXPLAIN QUERY PLAN.
    static void measure_reports(BenchTable& table, bool plans);
    // Posts `invoices` sales invoices dated today into the books in BASE_DIR,
    // each committed on its own (this changes the books); with `trace_reads`
    // (the tracer installed) prints which tables and indexes the pages read belong to;
    // `pragmas` are set on the posting connection first (to try them); with
    // `plans`, the statements of one posting are printed with their plans.
    static void measure_posting(BenchTable& table, int invoices, bool trace_reads = false,
                                const std::vector<std::string>& pragmas = {}, bool plans = false);

private:
    double scale_;
    QString admin_password_;
};

}  // namespace orv::bench
