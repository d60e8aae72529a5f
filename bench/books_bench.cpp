#include "books_bench.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <vector>

#include <sqlite3.h>
#include <sys/resource.h>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/scoped_session.h"
#include "app/services/account_ledger_service.h"
#include "app/services/audit_log_service.h"
#include "app/services/gst_return_service.h"
#include "app/services/gstr1_export.h"
#include "app/services/inventory_service.h"
#include "app/services/numbering_service.h"
#include "app/services/party_service.h"
#include "app/services/report_service.h"
#include "app/services/sales_service.h"
#include "app/services/taxation_service.h"
#include "app/utils/report_periods.h"
#include "book_generator.h"
#include "page_read_tracer.h"
#include "resource_meter.h"

namespace orv::bench {
namespace {

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

std::string per_second(double count, double seconds) {
    return seconds > 0 ? BenchTable::fixed(count / seconds, 0) + " /s" : "";
}

// Runs `work` once with a statement trace on the session's connection and
// prints each distinct statement (with its values) and its query plan.
void print_plans(Session& session, const std::string& title, const std::function<void()>& work) {
    std::vector<std::string> seen;
    auto trace = [](unsigned, void* context, void* statement, void*) -> int {
        auto* out = static_cast<std::vector<std::string>*>(context);
        if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
            std::string text(sql);
            sqlite3_free(sql);
            if (std::find(out->begin(), out->end(), text) == out->end()) out->push_back(text);
        }
        return 0;
    };
    sqlite3* db = session.connection().handle();
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, trace, &seen);
    work();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    session.close();
    std::cout << "### " << title << "\n";
    for (const auto& sql : seen) {
        if (sql.rfind("SELECT", 0) != 0 && sql.rfind("WITH", 0) != 0) continue;
        std::cout << "```\n" << sql << "\n";
        for (const auto& row : session.query("EXPLAIN QUERY PLAN " + sql)) {
            std::cout << "  " << row.text_at(3).toStdString() << "\n";
        }
        std::cout << "```\n";
    }
    session.close();
}

}  // namespace

void BooksBench::measure_reports(BenchTable& table, bool plans) {
    // Starts as a new process would: no connection, nothing remembered of the
    // number series, a cold page cache (the file itself stays in the OS cache).
    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
    Session& session = ScopedSession::current();
    session.close();
    const std::int64_t company =
        value_as_int(session.scalar("SELECT id FROM companies ORDER BY id LIMIT 1")).value_or(0);
    const auto year = value_as_int(session.scalar(
        "SELECT id FROM financial_years WHERE company_id = ? AND is_current = 1", {company}));
    const auto first_customer = value_as_int(session.scalar(
        "SELECT id FROM customers WHERE company_id = ? ORDER BY id LIMIT 1", {company}));
    const auto rows = [&](const char* table_name) {
        return value_as_int(session.scalar(std::string("SELECT count(*) FROM ") + table_name))
            .value_or(0);
    };
    table.add({"Journal lines in the book", std::to_string(rows("journal_lines")), "", "", "",
               std::to_string(rows("journal_entries")) + " vouchers, " +
                   std::to_string(rows("stock_ledger")) + " stock rows"});

    // Each measurement: the best of a few runs (warm cache), and the peak memory of the first.
    auto measure = [&](const std::string& name, const std::function<void()>& work, int runs = 3) {
        if (plans) print_plans(session, name, work);
        double best = 1e9, best_cpu = 1e9;
        double peak = 0;
        for (int i = 0; i < runs; ++i) {
            ResourceMeter m;
            const double cpu0 = thread_cpu_ms();
            m.start();
            work();
            const auto u = m.stop();
            best = std::min(best, u.seconds);
            best_cpu = std::min(best_cpu, thread_cpu_ms() - cpu0);
            peak = std::max(peak, u.peak_mb);
            session.close();
        }
        // The CPU time of this thread: on a busy machine the wall time also
        // counts the waits for a processor.
        table.add({name, "", BenchTable::fixed(best * 1000, 1) + " ms", "",
                   BenchTable::fixed(peak, 0) + " MB",
                   "CPU " + BenchTable::fixed(best_cpu, 1) + " ms"});
    };
    ReportService reports(session);
    const Date today = orv::Clock::current()->today();
    // The first look at a series in a process reads the stored numbers added
    // since the mark the last draws kept in the file (as the invoice dialog
    // does when it shows the next number); later draws only read what was
    // added since.
    measure(
        "Peek the next invoice number (first in the process)",
        [&] { NumberingService(session).peek_next_number(company, "Sales Invoice", *year); }, 1);
    measure("Peek the next invoice number",
            [&] { NumberingService(session).peek_next_number(company, "Sales Invoice", *year); });
    measure("Draw an invoice number (rolled back)", [&] {
        WriteUnit draw(session);  // left uncommitted: the number goes back
        NumberingService(session).get_next_number(company, "Sales Invoice", *year);
    });
    measure("Peek the next customer code",
            [&] { NumberingService(session).peek_next_number(company, "Customer"); });
    measure("Trial balance (today)", [&] { reports.get_trial_balance(company); });
    measure("Profit and loss (current year)", [&] {
        reports.get_profit_and_loss(
            company, Date(today.month() >= 4 ? today.year() : today.year() - 1, 4, 1), today);
    });
    measure("Balance sheet (today)", [&] { reports.get_balance_sheet(company); });
    const Date year_start(today.month() >= 4 ? today.year() : today.year() - 1, 4, 1);
    measure("Profit and loss with stock (current year)", [&] {
        reports.get_profit_and_loss(company, year_start, today, StockInStatements::INCLUDED);
    });
    measure("Balance sheet with stock (today)",
            [&] { reports.get_balance_sheet(company, std::nullopt, StockInStatements::INCLUDED); });
    // Past dates inside months: stock from the kept month states and the
    // movements of the dates' own months.
    const Date past_from = year_start.add_months(-12).add_days(14);
    const Date past_to = past_from.add_months(3).add_days(5);
    measure("Profit and loss with stock (a past quarter, mid-month ends)", [&] {
        reports.get_profit_and_loss(company, past_from, past_to, StockInStatements::INCLUDED);
    });
    measure("Balance sheet with stock (a past mid-month date)",
            [&] { reports.get_balance_sheet(company, past_to, StockInStatements::INCLUDED); });
    // The parts of the statements' stock figures.
    measure("Stock value at today",
            [&] { InventoryService(session).stock_value_at(company, today); });
    measure("Stock value at the end of last year",
            [&] { InventoryService(session).stock_value_at(company, year_start.add_days(-1)); });
    measure("Stock value at a past mid-month date",
            [&] { InventoryService(session).stock_value_at(company, past_to); });
    measure(
        "Stock valuation at a past mid-month date",
        [&] { reports.get_stock_valuation_report(company, past_to); }, 1);
    measure(
        "Stock valuation", [&] { reports.get_stock_valuation_report(company); }, 1);
    measure(
        "Dashboard figures", [&] { reports.get_dashboard_kpis(company); }, 1);
    // Last month: a whole month of documents, as the owner files it.
    measure("Tax summary for a month (last month)", [&] {
        const DatePeriod month = month_of(month_of(today).from.add_days(-1));
        TaxationService(session).get_tax_liability_summary(company, month.from, month.to);
    });
    measure("Audit trail page (latest rows of the company)",
            [&] { AuditLogService(session).company_trail(company); });
    // The last whole month and the quarter that holds it, with the portal's JSON.
    const Date last_month = month_of(today).from.add_days(-1);
    const ReturnPeriod return_month =
        ReturnPeriod::month(last_month.year(), int(last_month.month()));
    measure("GSTR-1 month", [&] {
        Gstr1Export::portal_json(GstReturnService(session).gstr1(company, return_month));
    });
    measure("GSTR-1 quarter", [&] {
        Gstr1Export::portal_json(
            GstReturnService(session).gstr1(company, ReturnPeriod::quarter_of(last_month)));
    });
    // As the Returns tab reads it: GSTR-1 once, then the summary and its tie-out.
    measure("GSTR-3B month with its tie-out to the books", [&] {
        GstReturnService service(session);
        const Gstr1Return outward = service.gstr1(company, return_month);
        service.gstr3b(company, outward);
        service.tie_out(company, outward);
    });
    measure("Customer ageing", [&] { PartyService(session).get_customer_aging(company); });
    measure("Outstanding of one customer", [&] {
        PartyService(session).calculate_customer_outstanding(company, *first_customer);
    });
    // The account with the most lines, and the latest day with vouchers.
    const auto busiest = value_as_int(session.scalar(
        "SELECT account_id FROM journal_lines GROUP BY account_id ORDER BY count(*) DESC LIMIT 1"));
    const auto busiest_lines = value_as_int(
        session.scalar("SELECT count(*) FROM journal_lines WHERE account_id = ?", {*busiest}));
    const auto last_day = Date::parse_iso(
        value_as_text(session.scalar("SELECT max(entry_date) FROM journal_entries WHERE "
                                     "company_id = ?",
                                     {company}))
            .value_or(today.to_qstring()));
    session.close();
    AccountLedgerService ledgers(session);
    const auto [ledger_from, ledger_to] = ledgers.year_period(company, *year);
    measure("Account ledger, first page of the busiest account (" +
                std::to_string(busiest_lines.value_or(0)) + " lines, whole book)",
            [&] {
                const auto l = ledgers.open(company, *busiest, Date(2000, 1, 1), today);
                ledgers.page(l, std::nullopt, l.opening);
            });
    measure("Account ledger, first page of the busiest account (current year)", [&] {
        const auto l = ledgers.open(company, *busiest, ledger_from, ledger_to);
        ledgers.page(l, std::nullopt, l.opening);
    });
    measure("Day book for a day (first screen, lines of its newest voucher)", [&] {
        const Date day = last_day.value_or(today);
        const auto vouchers = ledgers.vouchers(company, day, day, std::nullopt, 301);
        if (!vouchers.empty()) ledgers.voucher(company, vouchers.front().id);
    });
    const auto db = get_settings().DB_PATH();
    table.add({"Database file",
               BenchTable::fixed(double(std::filesystem::file_size(db)) / 1e6, 1) + " MB", "", "",
               "", ""});
}

void BooksBench::measure_posting(BenchTable& table, int invoices, bool trace_reads,
                                 const std::vector<std::string>& pragmas, bool plans) {
    Session& session = ScopedSession::current();
    session.close();
    const std::int64_t company =
        value_as_int(session.scalar("SELECT id FROM companies ORDER BY id LIMIT 1")).value_or(0);
    const std::int64_t year =
        value_as_int(
            session.scalar("SELECT id FROM financial_years WHERE company_id = ? AND is_current = 1",
                           {company}))
            .value_or(0);
    const std::int64_t warehouse =
        value_as_int(session.scalar("SELECT id FROM warehouses WHERE company_id = ? ORDER BY "
                                    "is_default DESC, id LIMIT 1",
                                    {company}))
            .value_or(0);
    std::vector<std::int64_t> products, customers;
    for (const auto& row : session.query(
             "SELECT id FROM products WHERE company_id = ? AND is_active = 1", {company})) {
        products.push_back(row.int_at(0));
    }
    for (const auto& row :
         session.query("SELECT id FROM customers WHERE company_id = ?", {company})) {
        customers.push_back(row.int_at(0));
    }
    session.close();
    if (products.empty() || customers.empty() || year == 0) return;
    for (const auto& pragma : pragmas) session.exec_script("PRAGMA " + pragma);
    std::mt19937 rng(7);
    SalesService sales(session);
    const Date today = orv::Clock::current()->today();
    if (plans) {
        print_plans(session, "Posting one sales invoice", [&] {
            sales.create_sales_invoice(
                company, random_sales_invoice(rng, products, customers, year, warehouse, today));
        });
        for (const auto& pragma : pragmas) session.exec_script("PRAGMA " + pragma);
    }
    int pages = 0, hit = 0, miss = 0;
    sqlite3* db = session.connection().handle();
    auto status = [db](int op) {
        int current = 0, high = 0;
        sqlite3_db_status(db, op, &current, &high, 1);
        return current;
    };
    status(SQLITE_DBSTATUS_CACHE_WRITE);
    status(SQLITE_DBSTATUS_CACHE_HIT);
    status(SQLITE_DBSTATUS_CACHE_MISS);
    ResourceMeter m;
    struct rusage self0 {
    }, thread0{};
    getrusage(RUSAGE_SELF, &self0);
    getrusage(RUSAGE_THREAD, &thread0);
    m.start();
    if (trace_reads) PageReadTracer::start();
    for (int i = 0; i < invoices; ++i) {
        sales.create_sales_invoice(
            company, random_sales_invoice(rng, products, customers, year, warehouse, today));
        pages += status(SQLITE_DBSTATUS_CACHE_WRITE);
        hit += status(SQLITE_DBSTATUS_CACHE_HIT);
        miss += status(SQLITE_DBSTATUS_CACHE_MISS);
    }
    const auto u = m.stop();
    if (trace_reads) {
        PageReadTracer::stop();
        std::cout << "Pages read per posted invoice, by table or index:\n"
                  << PageReadTracer::by_btree(get_settings().DB_PATH().string(), invoices)
                  << "Pages written per posted invoice, by table or index:\n"
                  << PageReadTracer::by_btree(get_settings().DB_PATH().string(), invoices, true);
    }
    struct rusage self1 {
    }, thread1{};
    getrusage(RUSAGE_SELF, &self1);
    getrusage(RUSAGE_THREAD, &thread1);
    auto secs = [](const timeval& a, const timeval& b) {
        return double(b.tv_sec - a.tv_sec) + double(b.tv_usec - a.tv_usec) / 1e6;
    };
    const double per = 1000.0 / invoices;
    const std::string cpu =
        BenchTable::fixed(secs(thread0.ru_utime, thread1.ru_utime) * per, 2) + " ms user + " +
        BenchTable::fixed(secs(thread0.ru_stime, thread1.ru_stime) * per, 2) +
        " ms system in the posting thread, " +
        BenchTable::fixed(
            (secs(self0.ru_utime, self1.ru_utime) + secs(self0.ru_stime, self1.ru_stime) -
             secs(thread0.ru_utime, thread1.ru_utime) - secs(thread0.ru_stime, thread1.ru_stime)) *
                per,
            2) +
        " ms in the checkpoint thread (" +
        std::to_string(session.engine().checkpointer().completed()) + " checkpoints)";
    table.add({"Post sales invoices into this book (3 lines, each committed)",
               std::to_string(invoices), BenchTable::fixed(u.seconds, 2),
               per_second(invoices, u.seconds), BenchTable::fixed(u.peak_mb, 0) + " MB",
               BenchTable::fixed(double(pages) / invoices, 1) + " pages written, " +
                   BenchTable::fixed(double(miss) / invoices, 1) + " read, " +
                   BenchTable::fixed(double(hit) / invoices, 0) + " cached per invoice"});
    table.add({"  CPU per posted invoice", "", "", "", "", cpu});
}

void BooksBench::run(BenchTable& table) {
    BookGenerator::Options options;
    options.scale = scale_;
    options.admin_password = admin_password_;
    options.progress = [](const std::string& text) { std::cout << "  " << text << std::endl; };
    ResourceMeter meter;
    meter.start();
    const auto book = BookGenerator(options).generate();
    const auto generation = meter.stop();
    const std::string scale = "scale " + BenchTable::fixed(scale_, 3);
    table.add({"Post sales invoices (3 lines, each committed)", std::to_string(book.invoices),
               BenchTable::fixed(book.invoice_seconds, 1),
               per_second(book.invoices, book.invoice_seconds), "", scale});
    table.add({"Post purchase bills (3 lines, each committed)", std::to_string(book.bills),
               BenchTable::fixed(book.bill_seconds, 1), per_second(book.bills, book.bill_seconds),
               "", scale});
    table.add({"Post receipts and payments (each committed)",
               std::to_string(book.receipts + book.payments),
               BenchTable::fixed(book.payment_seconds, 1),
               per_second(book.receipts + book.payments, book.payment_seconds), "", scale});
    table.add({"Generate the whole book", "", BenchTable::fixed(generation.seconds, 1), "",
               BenchTable::fixed(generation.peak_mb, 0) + " MB",
               "masters " + BenchTable::fixed(book.master_seconds, 1) + " s"});

    measure_reports(table, false);
    std::cout << "Administrator: admin / " << book.admin_password.toStdString() << "\n";
}

}  // namespace orv::bench
