// The benchmark: builds its data in a temporary BASE_DIR and prints one table.
//   orv_bench [--backup-db-mb N] [--dir PATH] [--keep]
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/database/database_setup.h"
#include "backup_bench.h"
#include "bench_table.h"
#include "books_bench.h"
#include "data_table_bench.h"
#include "page_read_tracer.h"
#include "search_bench.h"

int main(int argc, char** argv) {
    double backup_db_mb = 64;
    double scale = 0.01;
    std::string admin_password;
    bool books = true, backups = true;
    std::string parent = std::filesystem::temp_directory_path().string();
    bool keep = false;
    std::string books_in, backups_in;
    int backup_runs = 5;
    bool plans = false;
    bool trace_reads = false;
    bool only_post = false;
    std::vector<std::string> pragmas;
    int post = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--backup-db-mb" && i + 1 < argc) {
            backup_db_mb = std::atof(argv[++i]);
        } else if (a == "--dir" && i + 1 < argc) {
            parent = argv[++i];
        } else if (a == "--scale" && i + 1 < argc) {
            scale = std::atof(argv[++i]);
        } else if (a == "--admin-password" && i + 1 < argc) {
            admin_password = argv[++i];
        } else if (a == "--only-books") {
            backups = false;
        } else if (a == "--only-backups") {
            books = false;
        } else if (a == "--keep") {
            keep = true;
        } else if (a == "--books-in" && i + 1 < argc) {
            books_in = argv[++i];
        } else if (a == "--post" && i + 1 < argc) {
            post = std::atoi(argv[++i]);
        } else if (a == "--backups-in" && i + 1 < argc) {
            backups_in = argv[++i];
        } else if (a == "--backup-runs" && i + 1 < argc) {
            backup_runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--plans") {
            plans = true;
        } else if (a == "--trace-reads") {
            trace_reads = true;
        } else if (a == "--only-post") {
            only_post = true;
        } else if (a == "--pragma" && i + 1 < argc) {
            pragmas.push_back(argv[++i]);
        } else {
            std::cout
                << "usage: orv_bench [--scale S (default 0.01; 1.0 is the large book)]\n"
                   "                 [--admin-password P] [--backup-db-mb N (default 64)]\n"
                   "                 [--only-books | --only-backups] [--dir PARENT_DIR] [--keep]\n"
                   "                 [--backup-runs N (default 5)]\n"
                   "       orv_bench --books-in BASE_DIR [--plans] [--post N [--trace-reads] "
                   "[--only-post]\n"
                   "                 [--pragma P]...]\n"
                   "       orv_bench --backups-in BASE_DIR [--backup-runs N]\n"
                   "With --keep the generated books stay in the printed BASE_DIR and open in the\n"
                   "program as demo data (user admin). --books-in times the reports and the\n"
                   "search on books kept earlier (read only); --plans also prints each report's\n"
                   "statements with their query plans; --post N first posts N invoices dated\n"
                   "today into those books, each committed on its own (this adds to them);\n"
                   "--trace-reads also prints the pages each posting reads, by table and index;\n"
                   "--only-post skips the reports and the search; --pragma P (e.g.\n"
                   "cache_size=-131072) is set on the posting connection first, to try it;\n"
                   "with --plans the statements of one posting are printed with their plans.\n"
                   "--backups-in times backup and restore of those books, the program's\n"
                   "against the plain tools; the restores put the same books back and every\n"
                   "archive and snapshot made is removed.\n";
            return a == "--help" ? 0 : 2;
        }
    }
    if (!backups_in.empty()) {
        setenv("BASE_DIR", backups_in.c_str(), 1);
        orv::init_db();
        orv::bench::BenchTable table;
        orv::bench::BackupBench(0, backup_runs).run_on_books(table);
        table.print(std::cout);
        return 0;
    }
    if (!books_in.empty()) {
        // The kept books are opened as the program opens them (which adds what a
        // newer version indexes or summarises), then only read.
        setenv("BASE_DIR", books_in.c_str(), 1);
        if (trace_reads) orv::bench::PageReadTracer::install();
        orv::init_db();
        orv::bench::BenchTable table;
        if (post > 0)
            orv::bench::BooksBench::measure_posting(table, post, trace_reads, pragmas, plans);
        if (!only_post) {
            orv::bench::BooksBench::measure_reports(table, plans);
            orv::bench::SearchBench().run(table);
        }
        table.print(std::cout);
        return 0;
    }
    // Everything below works on its own books, never on a user's.
    std::string tmpl = (std::filesystem::path(parent) / "orv-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        std::cerr << "cannot create a directory under " << parent << "\n";
        return 1;
    }
    setenv("BASE_DIR", tmpl.c_str(), 1);

    orv::bench::BenchTable table;
    if (books) {
        orv::bench::BooksBench(scale, QString::fromStdString(admin_password)).run(table);
        orv::bench::SearchBench().run(table);
    }
    if (backups) orv::bench::BackupBench(backup_db_mb, backup_runs).run(table);
    if (books) orv::bench::DataTableBench().run(table);
    table.print(std::cout);

    if (!keep) {
        std::error_code ec;
        std::filesystem::remove_all(tmpl, ec);
    } else {
        std::cout << "data kept in " << tmpl << "\n";
    }
    return 0;
}
