#include "search_bench.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <optional>
#include <vector>

#include "app/database/column_types.h"
#include "app/database/models/notification.h"
#include "app/database/record_mapping.h"
#include "app/database/schema_registry.h"
#include "app/database/scoped_session.h"
#include "app/services/dashboard_service.h"
#include "app/services/notification_service.h"
#include "app/services/search_service.h"

namespace orv::bench {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

std::string ms(double value) {
    return BenchTable::fixed(value, 1) + " ms";
}

// The best of three runs of `work`, in milliseconds (a warm cache, as when typing).
template <class F>
double best_of_three(F&& work) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, ms_since(start));
    }
    return best;
}

void print_plan(Session& session, const std::string& title, const std::string& sql,
                const DbParams& params) {
    std::cout << "EXPLAIN QUERY PLAN, " << title << ":\n";
    for (const auto& row : session.query("EXPLAIN QUERY PLAN " + sql, params)) {
        std::cout << "  " << row.text_at(3).toStdString() << "\n";
    }
}

}  // namespace

void SearchBench::run(BenchTable& table) {
    Session& session = ScopedSession::current();
    session.close();
    const std::int64_t company =
        value_as_int(session.scalar("SELECT id FROM companies ORDER BY id LIMIT 1")).value_or(0);
    const auto text = [&](const char* sql) {
        return value_as_text(session.scalar(sql, {company})).value_or(QString());
    };
    const auto has_table = [&](const char* name) {
        return value_as_int(session.scalar("SELECT count(*) FROM sqlite_master WHERE name = ?",
                                           {QString(name)}))
                   .value_or(0) > 0;
    };

    // Building the index, as the program does once for a file that lacks it. A
    // kept book from an earlier version gets it (and the alerts' table) for this
    // run only: everything written here is rolled back at the end.
    register_all_tables();
    std::optional<WriteUnit> scratch(std::in_place, session);
    if (!has_table("notifications")) {
        session.exec_script(table_def<Notification>().create_table_sql());
    }
    const bool had_index = has_table(search_index_table(SearchKind::SALES_INVOICE).c_str());
    const auto start_build = Clock::now();
    for (const auto& d : SchemaRegistry::instance().derived()) {
        if (d.table.rfind("search_index_", 0) != 0) continue;
        for (const auto& sql : d.create_sql) session.exec_script(sql);
        for (const auto& sql : d.rebuild_sql) session.exec_script(sql);
    }
    table.add({"Search index built for a file without it",
               std::to_string(
                   value_as_int(session.scalar("SELECT count(*) FROM search_texts")).value_or(0)) +
                   " records",
               BenchTable::fixed(ms_since(start_build) / 1000, 2), "", "",
               had_index ? "once, when such a file is opened"
                         : "once, when such a file is opened (this book had none)"});
    const std::int64_t indexed =
        value_as_int(session.scalar("SELECT count(*) FROM search_texts")).value_or(0);

    // What a user types, one search per keystroke (the pop-up asks for 25 results).
    const QString middle_invoice = text(
        "SELECT invoice_number FROM sales_invoices WHERE company_id = ? ORDER BY id LIMIT 1 OFFSET "
        "(SELECT count(*) / 2 FROM sales_invoices)");
    const QString last_customer =
        text("SELECT name FROM customers WHERE company_id = ? ORDER BY id DESC LIMIT 1");
    const QString some_bill = text(
        "SELECT bill_number FROM purchase_invoices WHERE company_id = ? ORDER BY id LIMIT 1 OFFSET "
        "(SELECT count(*) / 3 FROM purchase_invoices)");
    const QString phone = text(
        "SELECT substr(phone, 1, 7) FROM customers WHERE company_id = ? ORDER BY id DESC "
        "LIMIT 1");
    const std::vector<std::pair<std::string, QString>> typed = {
        {"an invoice number", middle_invoice},
        {"a customer's name", last_customer},
        {"a product", QStringLiteral("Product 1234")},
        {"a phone number", phone},
        {"a bill number", some_bill},
        {"a text found nowhere", QStringLiteral("zqxw vbn")},
    };
    SearchService search(session);
    double worst_short = 0, worst_long = 0;
    for (const auto& [what, word] : typed) {
        double worst = 0, first = 0, total = 0;
        int keys = 0;
        size_t found = 0;
        for (int n = 1; n <= word.size(); ++n) {
            const QString prefix = word.left(n);
            const double t =
                best_of_three([&] { found = search.global_search(company, prefix, 25).size(); });
            if (n == 1) first = t;
            worst = std::max(worst, t);
            total += t;
            ++keys;
            double& by_length = prefix.trimmed().toUcs4().size() >= 3 ? worst_long : worst_short;
            by_length = std::max(by_length, t);
        }
        table.add({"Global search, typing " + what + " (\"" + word.toStdString() + "\")",
                   std::to_string(keys) + " keys", ms(worst), "", "",
                   "1st key " + ms(first) + ", mean " + ms(total / std::max(1, keys)) + ", " +
                       std::to_string(found) + " results at the end (seconds = worst key)"});
    }
    table.add({"Global search, worst key by text length", std::to_string(indexed) + " records", "",
               "", "",
               "1-2 characters (term list, then the bodies of kinds that hold them) " +
                   ms(worst_short) + "; 3 or more (trigram index) " + ms(worst_long)});

    // The plans of one kind's query, by the index and by the scan.
    const std::int64_t base = search_rowid(SearchKind::SALES_INVOICE, 0);
    const DbParams params{
        base, QStringLiteral("\"0012\""), base, base + SEARCH_KIND_SPAN, company, std::int64_t(25)};
    const std::string tail =
        " JOIN sales_invoices t ON t.id = s.rowid - ? LEFT JOIN customers p ON p.id = "
        "t.customer_id WHERE %1 AND s.rowid > ? AND s.rowid < ? AND t.company_id = ? AND "
        "t.is_deleted = 0 ORDER BY s.rowid LIMIT ?";
    auto with = [&](const std::string& condition) {
        std::string out = tail;
        out.replace(out.find("%1"), 2, condition);
        return out;
    };
    print_plan(session, "sales invoices by the trigram index",
               "SELECT t.id, t.invoice_number, p.name FROM search_index_sales_invoices s" +
                   with("s.search_index_sales_invoices MATCH ?"),
               params);
    DbParams short_params = params;
    short_params[1] = QStringLiteral("%12%");
    print_plan(session, "sales invoices, texts under three characters",
               "SELECT t.id, t.invoice_number, p.name FROM search_texts s" +
                   with("s.body LIKE ? ESCAPE '\\'"),
               short_params);

    // The bell: the first scan stores an alert per finding; the next finds them unread.
    NotificationService alerts(session);
    auto start = Clock::now();
    alerts.generate_system_alerts(company);
    const double first_scan = ms_since(start);
    const auto stored =
        value_as_int(session.scalar("SELECT count(*) FROM notifications")).value_or(0);
    // The best of three, and the CPU time this thread spent (wall time on a
    // busy machine also counts the waits for a processor).
    double second_scan = 1e9, second_cpu = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double cpu0 = thread_cpu_ms();
        start = Clock::now();
        alerts.generate_system_alerts(company);
        second_scan = std::min(second_scan, ms_since(start));
        second_cpu = std::min(second_cpu, thread_cpu_ms() - cpu0);
    }
    start = Clock::now();
    const auto unread = alerts.get_unread_notifications(company).size();
    const double listing = ms_since(start);
    table.add({"Bell: scan for low stock and overdue invoices", std::to_string(stored) + " alerts",
               ms(first_scan), "", "",
               "scan again (all unread) " + ms(second_scan) + ", CPU " + ms(second_cpu) +
                   "; read " + std::to_string(unread) + " unread " + ms(listing) +
                   " (rolled back)"});

    DashboardService lists(session);
    table.add({"Dashboard lists (6 latest invoices, 6 lowest products)", "", ms(best_of_three([&] {
                   lists.recent_sales_invoices(company, 6);
                   lists.lowest_stock(company, 6);
               })),
               "", "", ""});
    scratch.reset();  // rolled back
    session.close();
}

}  // namespace orv::bench
