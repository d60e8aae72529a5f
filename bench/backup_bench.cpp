#include "backup_bench.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <random>

#include <fstream>
#include <thread>

#include <malloc.h>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/database_setup.h"
#include "app/database/models/company.h"
#include "app/database/record_mapping.h"
#include "app/database/schema_registry.h"
#include "app/database/scoped_session.h"
#include "app/database/sqlite_connection.h"
#include "app/services/backup_service.h"
#include "app/services/security_vault.h"
#include "app/utils/fernet.h"
#include "bench_table.h"
#include "resource_meter.h"

namespace orv::bench {
namespace fs = std::filesystem;
namespace {

class MemoryStore : public CredentialStore {
public:
    Reply read(const QString&, const QString& key) override {
        auto it = values_.find(key);
        if (it == values_.end()) return {Status::NOT_FOUND, {}, {}};
        return {Status::OK, it->second, {}};
    }
    Reply write(const QString&, const QString& key, const QString& value) override {
        values_[key] = value;
        return {Status::OK, {}, {}};
    }
    Reply remove(const QString&, const QString& key) override {
        return values_.erase(key) ? Reply{Status::OK, {}, {}} : Reply{Status::NOT_FOUND, {}, {}};
    }

private:
    std::map<QString, QString> values_;
};

double mb(double bytes) {
    return bytes / 1048576.0;
}
double file_mb(const fs::path& p) {
    return mb(double(fs::file_size(p)));
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Times between the progress reports of one operation, and the peak memory
// of each stretch: the kernel's mark is read and reset at every report.
struct StageClock {
    struct Mark {
        int percent;
        double time;
        double peak_mb;  // the highest resident set since the report before
    };
    std::vector<Mark> marks;
    BackupProgress callback() {
        return [this](int percent, const QString&) {
            const double peak = ResourceMeter::peak_mb_since_reset();
            marks.push_back({percent, now(), peak});
            ResourceMeter::reset_peak();
        };
    }
    double between(int from, int to) const {
        double a = -1, b = -1;
        for (const auto& m : marks) {
            if (m.percent == from && a < 0) a = m.time;
            if (m.percent == to) b = m.time;
        }
        return a >= 0 && b >= 0 ? b - a : 0;
    }
    double peak_between(int from, int to) const {
        double peak = 0;
        bool inside = false;
        for (const auto& m : marks) {
            if (inside) peak = std::max(peak, m.peak_mb);
            if (m.percent == from) inside = true;
            if (m.percent == to) break;
        }
        return peak;
    }
    double peak() const {
        double peak = 0;
        for (const auto& m : marks) peak = std::max(peak, m.peak_mb);
        return peak;
    }
};

BenchTable::Row row(const std::string& name, double size_mb, double seconds, double peak_mb,
                    const std::string& note = {}) {
    return {name,
            BenchTable::fixed(size_mb, 1) + " MB",
            BenchTable::fixed(seconds, 2),
            seconds > 0 ? BenchTable::fixed(size_mb / seconds, 1) + " MB/s" : "-",
            peak_mb > 0 ? BenchTable::fixed(peak_mb, 1) + " MB" : "-",
            note};
}

BenchTable::Row stage(const std::string& name, double seconds, double peak_mb = 0) {
    return {"  " + name,
            "",
            BenchTable::fixed(seconds, 2),
            "",
            peak_mb > 0 ? BenchTable::fixed(peak_mb, 1) + " MB" : "",
            ""};
}

}  // namespace

double BackupBench::generate(const fs::path& db) {
    std::error_code ec;
    fs::remove(db, ec);
    auto conn = SqliteConnection::open(db);
    conn->exec_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536");
    // The program's own tables, so that the file restores like a book.
    register_all_tables();
    conn->exec_script("BEGIN");
    for (const TableDef* t : SchemaRegistry::instance().tables_in_dependency_order()) {
        conn->exec_script(t->create_table_sql());
        for (const auto& sql : t->create_index_sqls()) conn->exec_script(sql);
    }
    Company company;
    company.name = QStringLiteral("Bench Traders");
    company.created_at = company.updated_at = DateTime(Date(2026, 1, 1));
    const TableDef& def = table_def<Company>();
    std::string cols, marks;
    for (const auto& c : def.columns) {
        if (c.name == "id") continue;
        cols += (cols.empty() ? "" : ", ") + c.name;
        marks += marks.empty() ? "?" : ", ?";
    }
    conn->execute("INSERT INTO companies (" + cols + ") VALUES (" + marks + ")",
                  record_values(company, true));
    conn->exec_script("COMMIT");
    // An audit trail is the book's most text-heavy table; its rows compress about
    // as well as the rest of a real book.
    static const char* actions[] = {"Create", "Update", "Delete", "Login", "Logout"};
    static const char* modules[] = {"Sales",     "Purchases",  "Payments",
                                    "Inventory", "Accounting", "Parties"};
    static const char* words[] = {"invoice",   "customer", "supplier", "stock",    "ledger",
                                  "receipt",   "payment",  "GST",      "CGST",     "SGST",
                                  "warehouse", "product",  "Mumbai",   "Pune",     "Chennai",
                                  "Kolkata",   "paid",     "overdue",  "allocated"};
    std::mt19937_64 rng(42);
    const std::string sql =
        "INSERT INTO audit_logs (company_id, timestamp, user_name, action, module, entity_name, "
        "record_id, old_values, new_values, details) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    const double target = database_mb_ * 1048576.0;
    std::int64_t n = 0;
    for (;;) {
        conn->exec_script("BEGIN");
        for (int i = 0; i < 20000; ++i, ++n) {
            const auto r = rng();
            const QString module = modules[r % 6];
            QString details = QStringLiteral("%1 %2 %3-%4 for %5 %6 amount %7.%8")
                                  .arg(actions[(r >> 8) % 5], module)
                                  .arg(QLatin1String(words[(r >> 12) % 19]))
                                  .arg(n)
                                  .arg(QLatin1String(words[(r >> 20) % 19]))
                                  .arg((r >> 28) % 5000)
                                  .arg((r >> 16) % 1000000)
                                  .arg((r >> 40) % 100, 2, 10, QLatin1Char('0'));
            const QString values =
                QStringLiteral("{\"amount\": \"%1.%2\", \"qty\": %3, \"rate\": %4}")
                    .arg((r >> 3) % 100000)
                    .arg((r >> 30) % 100, 2, 10, QLatin1Char('0'))
                    .arg((r >> 44) % 50)
                    .arg(((r >> 50) % 4) * 6);
            const QString ts = QStringLiteral("2026-%1-%2 %3:%4:%5.%6")
                                   .arg(1 + (n / 200000) % 12, 2, 10, QLatin1Char('0'))
                                   .arg(1 + (n / 7000) % 28, 2, 10, QLatin1Char('0'))
                                   .arg((n / 300) % 24, 2, 10, QLatin1Char('0'))
                                   .arg((n / 5) % 60, 2, 10, QLatin1Char('0'))
                                   .arg(n % 60, 2, 10, QLatin1Char('0'))
                                   .arg(r % 1000000, 6, 10, QLatin1Char('0'));
            conn->execute(sql,
                          {ts, QStringLiteral("user%1").arg(r % 40), QString(actions[(r >> 8) % 5]),
                           module, module, QString::number(n), values, values, details});
        }
        conn->exec_script("COMMIT");
        const auto pages = conn->query("PRAGMA page_count")[0].text_at(0).toDouble();
        if (pages * 4096.0 >= target) break;
    }
    conn->query("PRAGMA wal_checkpoint(TRUNCATE)");
    conn.reset();
    malloc_trim(0);  // so the rows below start from a small resident set
    return file_mb(db);
}

void BackupBench::run(BenchTable& table) {
    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
    const fs::path book = get_settings().DB_PATH();
    std::error_code ec;
    const bool have_books = fs::exists(book, ec) && fs::file_size(book, ec) > 0;
    if (have_books) {
        measure(table, "book above", book, file_mb(book));
    } else {
        init_db();  // the history and audit rows of the backups need a home
        ScopedSession::remove();
        DatabaseEngine::instance().dispose();
    }
    const fs::path generated = get_settings().DATA_DIR() / "backup_bench.db";
    const double t0 = now();
    const double size = generate(generated);
    table.add({"Generated database (audit rows)", BenchTable::fixed(size, 1) + " MB",
               BenchTable::fixed(now() - t0, 2), "", "", "input of the rows below"});
    measure(table, "generated", generated, size);
    fs::remove(generated, ec);
    // The command line needs books with a company: those of the rows above.
    if (have_books) processes(table, book, file_mb(book));
}

void BackupBench::run_on_books(BenchTable& table) {
    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
    const fs::path book = get_settings().DB_PATH();
    measure(table, "kept book", book, file_mb(book));
    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
    processes(table, book, file_mb(book));
}

namespace {

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void remove_where(const fs::path& dir, const std::string& prefix) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0) fs::remove(e.path(), ec);
    }
}

// Medians of several runs of a pipeline of commands.
struct Timed {
    std::vector<double> seconds;
    std::vector<double> cpu;  // user + system seconds of each run
    double peak_mb = 0;
    std::vector<std::pair<std::string, std::vector<double>>> steps;  // in pipeline order
    std::string error;
    bool run(const std::vector<std::pair<std::string, std::vector<std::string>>>& pipeline) {
        double total = 0, cpu_total = 0;
        for (const auto& [name, argv] : pipeline) {
            const auto u = ResourceMeter::run(argv);
            if (!u.ok) {
                error = name + ": " + u.error;
                return false;
            }
            total += u.seconds;
            cpu_total += u.cpu_seconds;
            peak_mb = std::max(peak_mb, u.peak_mb);
            auto at = std::find_if(steps.begin(), steps.end(),
                                   [&name](const auto& s) { return s.first == name; });
            if (at == steps.end()) at = steps.insert(steps.end(), {name, {}});
            at->second.push_back(u.seconds);
        }
        seconds.push_back(total);
        cpu.push_back(cpu_total);
        return true;
    }
};

std::string ratio(double ours, double plain) {
    return plain > 0 ? BenchTable::fixed(ours / plain, 2) + "x the plain tools" : "";
}

// The CPU time beside the wall time: on a loaded machine the wall time of one
// side may be stretched more than the other's.
std::string cpu_note(const Timed& t, const Timed* plain = nullptr) {
    std::string note = "CPU " + BenchTable::fixed(median(t.cpu), 2) + " s";
    if (plain != nullptr && median(plain->cpu) > 0) {
        note +=
            " (" + BenchTable::fixed(median(t.cpu) / median(plain->cpu), 2) + "x the plain CPU)";
    }
    return note;
}

}  // namespace

void BackupBench::processes(BenchTable& table, const fs::path& db, double size) {
    for (const char* tool : {"sqlite3", "zip", "unzip", "openssl"}) {
        if (!ResourceMeter::available(tool)) {
            table.add({"backup/restore processes", "", "", "", "",
                       std::string(tool) + " not installed (tools/install-deps.sh)"});
            return;
        }
    }
    const std::string cli = ORV_CLI_PATH;
    const fs::path backups = get_settings().BACKUP_DIR();
    fs::create_directories(backups);
    const fs::path key_file = get_settings().BASE_DIR / "bench_backup.key";
    {
        std::ofstream out(key_file, std::ios::trunc);
        out << Fernet::generate_key().toStdString() << "\n";
    }
    fs::permissions(key_file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string runs = std::to_string(runs_) + " runs";

    // The program: each create leaves one archive, the last one is restored.
    Timed create, restore;
    fs::path archive;
    for (int i = 0; i < runs_; ++i) {
        if (!archive.empty()) fs::remove(archive);
        if (!create.run({{"create", {cli, "backup", "create", "--key-file", key_file.string()}}}))
            break;
        for (const auto& e : fs::directory_iterator(backups)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("backup_", 0) == 0 && e.path().extension() == ".orvbackup")
                archive = e.path();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // one archive name a second
    }
    for (int i = 0; i < runs_ && !archive.empty() && create.error.empty(); ++i) {
        const bool ok = restore.run({{"restore",
                                      {cli, "backup", "restore", archive.string(), "--yes",
                                       "--key-file", key_file.string()}}});
        remove_where(backups, "pre_restore_safety_");
        if (!ok) break;
    }
    if (restore.seconds.empty() && restore.error.empty()) restore.error = "not run: no archive";
    const double archive_mb = archive.empty() ? 0 : file_mb(archive);
    if (!archive.empty()) fs::remove(archive);
    fs::remove(key_file);

    // The plain tools on the same file, in the same run.
    const fs::path dir = backups / "plain";
    fs::create_directories(dir);
    const std::string raw = (dir / "copy.db").string(), zip = (dir / "copy.zip").string(),
                      enc = (dir / "copy.enc").string(), zip2 = (dir / "back.zip").string(),
                      out = (dir / "out").string(), target = (dir / "target.db").string();
    const std::string key = "000102030405060708090a0b0c0d0e0f",
                      iv = "0f0e0d0c0b0a09080706050403020100";
    Timed plain_backup, plain_restore;
    for (int i = 0; i < runs_; ++i) {
        fs::remove(raw);
        fs::remove(zip);
        fs::remove(enc);
        if (!plain_backup.run(
                {{"sqlite3 .backup", {"sqlite3", db.string(), ".backup '" + raw + "'"}},
                 {"zip -9", {"zip", "-9", "-q", "-j", zip, raw}},
                 {"openssl enc",
                  {"openssl", "enc", "-aes-128-cbc", "-K", key, "-iv", iv, "-in", zip, "-out",
                   enc}}}))
            break;
    }
    for (int i = 0; i < runs_ && plain_backup.error.empty(); ++i) {
        fs::remove_all(out);
        fs::create_directories(out);
        if (!plain_restore.run({{"openssl -d",
                                 {"openssl", "enc", "-d", "-aes-128-cbc", "-K", key, "-iv", iv,
                                  "-in", enc, "-out", zip2}},
                                {"unzip", {"unzip", "-o", "-q", "-d", out, zip2}},
                                {"PRAGMA integrity_check",
                                 {"sqlite3", out + "/copy.db", "PRAGMA integrity_check"}},
                                {"mv", {"mv", out + "/copy.db", target}}}))
            break;
    }
    fs::remove_all(dir);

    auto add = [&](const std::string& name, const Timed& t, const std::string& note) {
        if (!t.error.empty()) {
            table.add({name, "", "", "", "", "FAILED: " + t.error});
            return;
        }
        table.add(row(name, size, median(t.seconds), t.peak_mb, note));
        if (t.steps.size() > 1) {
            for (const auto& [step, times] : t.steps) table.add(stage(step, median(times)));
        }
    };
    const double pb = median(plain_backup.seconds), pr = median(plain_restore.seconds);
    add("orvessa-cli backup create (process)", create,
        "median of " + runs + "; archive " + BenchTable::fixed(archive_mb, 1) + " MB; " +
            ratio(median(create.seconds), pb) + " (target <= 1.0); " +
            cpu_note(create, &plain_backup));
    add("plain: sqlite3 .backup + zip -9 + openssl enc", plain_backup,
        "median of " + runs + "; no check, no MAC; " + cpu_note(plain_backup));
    add("orvessa-cli backup restore --yes (process)", restore,
        "median of " + runs + "; safety snapshot kept and removed after; " +
            ratio(median(restore.seconds), pr) + " (target <= 1.2); " +
            cpu_note(restore, &plain_restore));
    add("plain: openssl -d + unzip + integrity_check + mv", plain_restore,
        "median of " + runs + "; no snapshot, no MAC; " + cpu_note(plain_restore));
}

void BackupBench::measure(BenchTable& table, const std::string& label, const fs::path& db,
                          double size) {
    SecurityVault vault(std::make_shared<MemoryStore>());
    vault.get_backup_encryption_key();
    BackupService service(std::nullopt, &vault);

    ResourceMeter meter;
    StageClock backup_stages;
    malloc_trim(0);
    const double rss_before = ResourceMeter::current_rss_mb();
    meter.start();
    const auto made = service.create_backup(db, std::nullopt, "Company-001", 1, "bench", false,
                                            backup_stages.callback());
    const auto backup_usage = meter.stop();
    if (!made.success) {
        table.add({"create_backup, " + label, "", "", "", "",
                   "FAILED: " + made.message.value_or("").toStdString()});
        return;
    }
    const fs::path archive = made.archive_path.toStdString();
    const std::string reset_note = meter.peak_was_reset() ? "" : "; peak since start-up";
    table.add(row("create_backup (orv), " + label, size, backup_usage.seconds,
                  std::max(backup_usage.peak_mb, backup_stages.peak()),
                  "archive " + BenchTable::fixed(file_mb(archive), 1) + " MB; RSS before " +
                      BenchTable::fixed(rss_before, 1) + " MB" + reset_note));
    table.add(stage("online copy + journal mode", backup_stages.between(15, 35)));
    table.add(stage("integrity check of the copy", backup_stages.between(35, 50)));
    table.add(stage("ZIP (DEFLATE " + std::to_string(BackupService::DEFLATE_LEVEL) +
                        ") + Fernet + write, one pass",
                    backup_stages.between(50, 70)));
    table.add(stage("read back (checksum), history, audit", backup_stages.between(70, 100)));

    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
    malloc_trim(0);
    StageClock restore_stages;
    const double rss_before_restore = ResourceMeter::current_rss_mb();
    meter.start();
    const auto restored = service.restore_backup(archive, db, std::nullopt, "bench", std::nullopt,
                                                 restore_stages.callback());
    const auto restore_usage = meter.stop();
    if (!restored.valid) {
        table.add({"restore_backup, " + label, "", "", "", "",
                   "FAILED: " + restored.error.value_or("").toStdString()});
        return;
    }
    table.add(row("restore_backup (orv), " + label, size, restore_usage.seconds,
                  std::max(restore_usage.peak_mb, restore_stages.peak()),
                  "with the safety snapshot; RSS before " +
                      BenchTable::fixed(rss_before_restore, 1) + " MB" + reset_note + "; CPU " +
                      BenchTable::fixed(restore_usage.cpu_seconds, 2) + " s"));
    const auto restore_stage = [&](const std::string& name, int from, int to) {
        table.add(
            stage(name, restore_stages.between(from, to), restore_stages.peak_between(from, to)));
    };
    restore_stage("read envelope", 15, 35);
    restore_stage("checksum + MAC + decrypt + unzip, one pass", 35, 55);
    restore_stage("integrity check beside the book check, extracted file", 70, 85);
    restore_stage("lock, checkpoint", 85, 95);
    restore_stage("snapshot (link) + rename into place + WAL", 95, 100);
    fs::remove(archive);
    for (const auto& e : fs::directory_iterator(get_settings().BACKUP_DIR())) {
        if (e.path().filename().string().rfind("pre_restore_safety_", 0) == 0) fs::remove(e.path());
    }
}

}  // namespace orv::bench
