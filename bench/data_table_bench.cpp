#include "data_table_bench.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <QApplication>

#include "app/ui/widgets/data_table.h"

namespace orv::bench {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QList<Record> make_records(int n) {
    const char* customers[] = {"Sharma Traders",        "Patel & Sons",    "Mehta Distributors",
                               "Iyer Textiles Pvt Ltd", "Kapoor Hardware", "Reddy Agencies"};
    const char* statuses[] = {"Paid", "Partially Paid", "Unpaid", "Overdue", "Draft"};
    QList<Record> out;
    out.reserve(n);
    for (int i = 1; i <= n; ++i) {
        out << Record{
            {"id", i},
            {"Invoice #", QStringLiteral("INV-%1").arg(i, 6, 10, QLatin1Char('0'))},
            {"Date", QStringLiteral("%1-%2-2026")
                         .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                         .arg(1 + i % 12, 2, 10, QLatin1Char('0'))},
            {"Customer",
             QString::fromLatin1(customers[i % 6]) + QStringLiteral(" #%1").arg(i % 5000)},
            {"Amount",
             QStringLiteral("₹ %1,%2.00").arg(i % 900 + 1).arg(i % 1000, 3, 10, QLatin1Char('0'))},
            {"Status", QString::fromLatin1(statuses[i % 5])}};
    }
    return out;
}

}  // namespace

void DataTableBench::run(BenchTable& table) {
    // The widget needs an application object; the benchmark runs headless.
    std::unique_ptr<QApplication> app;
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        static int argc = 1;
        static char name[] = "orv_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    constexpr int N = 100000;
    const QList<Record> records = make_records(N);
    DataTable widget({"Invoice #", "Date", "Customer", "Amount", "Status"});

    auto start = Clock::now();
    widget.set_data(records);
    const double load = ms_since(start);

    // Typing "sharma": the first key scans every record, the next ones narrow.
    double first_key = 0, later_keys = 0;
    QString typed;
    for (const QChar ch : QStringLiteral("sharma")) {
        typed += ch;
        start = Clock::now();
        widget.search_box()->setText(typed);
        const double t = ms_since(start);
        if (typed.size() == 1)
            first_key = t;
        else
            later_keys = std::max(later_keys, t);
    }
    // A fresh query that matches nothing scans the whole list again.
    start = Clock::now();
    widget.search_box()->setText(QStringLiteral("zz-no-such"));
    const double full_scan = ms_since(start);

    widget.search_box()->clear();
    double page = 0;
    for (int i = 0; i < 100; ++i) {
        start = Clock::now();
        widget.next_page();
        page = std::max(page, ms_since(start));
    }
    const double worst = std::max({first_key, later_keys, full_scan, page});
    table.add({"data table: search and paging", "100,000 records",
               BenchTable::fixed(worst / 1000.0, 4), "", "",
               "load " + BenchTable::fixed(load, 0) + " ms; 1st key " +
                   BenchTable::fixed(first_key, 1) +
                   " ms; next keys <= " + BenchTable::fixed(later_keys, 1) + " ms; full scan " +
                   BenchTable::fixed(full_scan, 1) + " ms; page <= " + BenchTable::fixed(page, 1) +
                   " ms (seconds = worst action)"});
}

}  // namespace orv::bench
