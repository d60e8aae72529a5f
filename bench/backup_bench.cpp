#include "backup_bench.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <random>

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

// Times between the progress reports of one operation.
struct StageClock {
    std::vector<std::pair<int, double>> marks;
    BackupProgress callback() {
        return [this](int percent, const QString&) { marks.emplace_back(percent, now()); };
    }
    double between(int from, int to) const {
        double a = -1, b = -1;
        for (const auto& [p, t] : marks) {
            if (p == from && a < 0) a = t;
            if (p == to) b = t;
        }
        return a >= 0 && b >= 0 ? b - a : 0;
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

BenchTable::Row stage(const std::string& name, double seconds) {
    return {"  " + name, "", BenchTable::fixed(seconds, 2), "", "", ""};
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
    if (fs::exists(book, ec) && fs::file_size(book, ec) > 0) {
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
    table.add(row("create_backup (orv), " + label, size, backup_usage.seconds, backup_usage.peak_mb,
                  "archive " + BenchTable::fixed(file_mb(archive), 1) + " MB; RSS before " +
                      BenchTable::fixed(rss_before, 1) + " MB" + reset_note));
    table.add(stage("online copy + journal mode + REINDEX", backup_stages.between(15, 35)));
    table.add(stage("integrity check of the copy", backup_stages.between(35, 50)));
    table.add(stage("ZIP, DEFLATE level 9", backup_stages.between(50, 70)));
    table.add(stage("Fernet encrypt, checksums, write", backup_stages.between(70, 100)));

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
                  restore_usage.peak_mb,
                  "with the safety snapshot; RSS before " +
                      BenchTable::fixed(rss_before_restore, 1) + " MB" + reset_note));
    table.add(stage("read envelope, payload checksum", restore_stages.between(15, 35)));
    table.add(stage("MAC check, decrypt to ZIP", restore_stages.between(35, 55)));
    table.add(stage("unzip", restore_stages.between(55, 70)));
    table.add(stage("integrity check of the extracted file", restore_stages.between(70, 85)));
    table.add(stage("lock, checkpoint, safety snapshot", restore_stages.between(85, 95)));
    table.add(stage("replace, REINDEX, integrity check, WAL", restore_stages.between(95, 100)));
    fs::remove(archive);
    for (const auto& e : fs::directory_iterator(get_settings().BACKUP_DIR())) {
        if (e.path().filename().string().rfind("pre_restore_safety_", 0) == 0) fs::remove(e.path());
    }

    baseline(table, label, db, size);
}

void BackupBench::baseline(BenchTable& table, const std::string& label, const fs::path& source,
                           double size) {
    for (const char* tool : {"sqlite3", "zip", "unzip", "openssl"}) {
        if (!ResourceMeter::available(tool)) {
            table.add({"baseline", "", "", "", "", std::string(tool) + " not installed"});
            return;
        }
    }
    const fs::path dir = get_settings().BACKUP_DIR() / "baseline";
    fs::create_directories(dir);
    const std::string db = source.string();
    const std::string raw = (dir / "copy.db").string(), zip = (dir / "copy.zip").string(),
                      enc = (dir / "copy.enc").string(), zip2 = (dir / "back.zip").string(),
                      out = (dir / "out").string(), target = (dir / "target.db").string();
    const std::string key = "000102030405060708090a0b0c0d0e0f",
                      iv = "0f0e0d0c0b0a09080706050403020100";
    struct Step {
        const char* name;
        std::vector<std::string> argv;
    };
    auto run_steps = [&](const char* total_name, const std::vector<Step>& steps, const char* note) {
        double seconds = 0, peak = 0;
        std::vector<BenchTable::Row> rows;
        for (const auto& s : steps) {
            const auto u = ResourceMeter::run(s.argv);
            if (!u.ok) {
                table.add({s.name, "", "", "", "", "FAILED: " + u.error});
                return false;
            }
            seconds += u.seconds;
            peak = std::max(peak, u.peak_mb);
            rows.push_back(stage(s.name, u.seconds));
            rows.back().peak_memory = BenchTable::fixed(u.peak_mb, 1) + " MB";
        }
        table.add(row(total_name, size, seconds, peak, note));
        for (auto& r : rows) table.add(std::move(r));
        return true;
    };
    run_steps(("baseline backup (sqlite3 + zip -9 + openssl enc), " + label).c_str(),
              {{"sqlite3 .backup", {"sqlite3", db, ".backup '" + raw + "'"}},
               {"zip -9", {"zip", "-9", "-q", "-j", zip, raw}},
               {"openssl enc -aes-128-cbc",
                {"openssl", "enc", "-aes-128-cbc", "-K", key, "-iv", iv, "-in", zip, "-out", enc}}},
              "no integrity check, no MAC, no Base64");
    fs::create_directories(out);
    run_steps(
        "baseline restore (openssl -d + unzip + sqlite3 .restore)",
        {{"openssl enc -d",
          {"openssl", "enc", "-d", "-aes-128-cbc", "-K", key, "-iv", iv, "-in", enc, "-out", zip2}},
         {"unzip", {"unzip", "-o", "-q", "-d", out, zip2}},
         {"sqlite3 .restore", {"sqlite3", target, ".restore '" + out + "/copy.db'"}}},
        "no checks, no safety snapshot");
    fs::remove_all(dir);
}

}  // namespace orv::bench
