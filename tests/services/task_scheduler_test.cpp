// The background scheduler against a clock the tests move: the automatic
// backup's plan from the saved schedule, catching up a missed backup once,
// waiting for a running backup instead of interleaving with it, and the two
// maintenance jobs on sessions of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include "app/config/settings.h"
#include "app/database/database_file_lock.h"
#include "app/database/scoped_session.h"
#include "app/services/google_drive_backup_service.h"
#include "app/services/inventory_service.h"
#include "app/services/security_vault.h"
#include "app/services/task_scheduler.h"
#include "app/utils/clock.h"
#include "app/utils/logger.h"
#include "support/fake_credential_store.h"
#include "support/trading_test.h"

namespace orv {
namespace {
namespace fs = std::filesystem;
using Kind = ERPTaskScheduler::Trigger::Kind;

// Local time is this offset ahead of UTC; for example, 10:00 local on 10 June is 04:30 UTC.
constexpr auto IST = std::chrono::hours(5) + std::chrono::minutes(30);

// Reports success with a fixed file id and counts each upload; is_connected answers whatever the
// uploader was constructed with.
class CountingUploader : public BackupUploader {
public:
    explicit CountingUploader(bool connected) : connected_(connected) {}
    bool is_connected() override { return connected_; }
    Result upload_backup(const fs::path&, const QString&, const QJsonObject&,
                         const BackupProgress&) override {
        ++uploads;
        return {true, "drive-file-1", {}};
    }
    // Atomic because backups run on scheduler threads, not on the test's thread.
    std::atomic<int> uploads = 0;

private:
    bool connected_;
};

class Scheduler : public test::TradingTest {
protected:
    // Wednesday 10 June 2026, 10:00 local time.
    Scheduler()
        : clock_(std::make_shared<FixedClock>(local(Date(2026, 6, 10), 10, 0), IST)),
          clock_override_(clock_) {}

    // Removes archives, the remembered last backup and the saved Drive schedule, so each test
    // starts with no archives, no record of a previous backup and the default Daily at 02:00
    // schedule.
    void SetUp() override {
        TradingTest::SetUp();
        std::error_code ec;
        fs::remove_all(get_settings().BACKUP_DIR(), ec);
        fs::remove(state_file(), ec);
        fs::remove(get_settings().BASE_DIR / GoogleDriveBackupService::CONFIG_FILE, ec);
    }
    void TearDown() override {
        // The scheduler is destroyed first, while everything the base class set up is still in
        // place.
        scheduler_.reset();
        TradingTest::TearDown();
    }

    // The UTC time of a local wall-clock time.
    static DateTime local(const Date& day, int hour, int minute) {
        // Subtracts the offset to turn a local wall-clock time into UTC; for example, 02:00 local
        // becomes 20:30 UTC on the day before.
        return DateTime(day, hour, minute).add_seconds(-std::chrono::seconds(IST).count());
    }
    void set_local(const Date& day, int hour, int minute) { clock_->set(local(day, hour, minute)); }
    static fs::path state_file() { return get_settings().BASE_DIR / "scheduler_state_test.json"; }
    // Writes the state file with a local timestamp, in the form the scheduler reads when it
    // starts, to say when the last automatic backup ran.
    void remember_last_backup(const QString& local_time) {
        std::ofstream(state_file())
            << "{\"last_auto_backup\": \"" << local_time.toStdString() << "\"}";
    }
    // Merges the given keys into the saved Drive config and keeps the keys not given.
    void save_schedule(const QJsonObject& values) {
        QJsonObject config = drive_.get_config();
        for (auto it = values.begin(); it != values.end(); ++it)
            config.insert(it.key(), it.value());
        drive_.save_config(config);
    }
    ERPTaskScheduler& scheduler() {
        // The scheduler is built on first use, so a test can set uploader_ or the state file
        // before that. make_uploader reads uploader_ each time it is called, so assigning a new
        // uploader later changes the one the next backup uses. The 20-second lock wait is longer
        // than the wait test holds the backup lock.
        if (!scheduler_) {
            ERPTaskScheduler::Options options;
            options.clock = clock_;
            options.vault = &vault_;
            options.state_file = state_file();
            options.make_uploader = [this] { return uploader_; };
            options.backup_lock_wait = std::chrono::seconds(20);
            scheduler_ = std::make_unique<ERPTaskScheduler>(options);
        }
        return *scheduler_;
    }
    std::optional<ERPTaskScheduler::JobInfo> backup_job() {
        return scheduler().get_job(ERPTaskScheduler::AUTO_BACKUP_JOB);
    }
    static int archives() {
        // Counts only .orvbackup files. directory_iterator throws if the folder is missing, so
        // tests that may have no backup folder check fs::exists first.
        int n = 0;
        for (const auto& e : fs::directory_iterator(get_settings().BACKUP_DIR()))
            n += e.path().extension() == ".orvbackup";
        return n;
    }
    static std::string log_text() {
        flush_logging();
        return test::read_file(get_settings().LOG_DIR() / "application.log");
    }
    // Log lines written since `before` (the log's text at some earlier point).
    static std::string log_since(const std::string& before) {
        const std::string now = log_text();
        // If the log is now shorter than the earlier snapshot, the whole current text is returned.
        return now.size() >= before.size() ? now.substr(before.size()) : now;
    }
    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    // Runs what is due at the local time and waits for it to finish.
    void run_at(const Date& day, int hour, int minute) {
        set_local(day, hour, minute);
        scheduler().run_pending();
        // A job still running after 60 seconds fails the test here.
        ASSERT_TRUE(scheduler().wait_for_jobs(std::chrono::seconds(60)));
    }

    std::shared_ptr<FixedClock> clock_;
    ClockOverride clock_override_;
    std::shared_ptr<test::FakeCredentialStore> store_ =
        std::make_shared<test::FakeCredentialStore>();
    SecurityVault vault_{store_};
    GoogleDriveBackupService drive_{&vault_};
    std::shared_ptr<CountingUploader> uploader_ = std::make_shared<CountingUploader>(false);
    std::unique_ptr<ERPTaskScheduler> scheduler_;
};

TEST_F(Scheduler, SavedScheduleDecidesTheAutomaticBackupJob) {
    struct Case {
        QJsonObject saved;
        std::optional<QString> name;  // none: no automatic backup job
        DateTime next_run;            // local
        Kind kind = Kind::DAILY;
        std::string logged;
    };
    const Date wednesday(2026, 6, 10);
    // The clock reads Wednesday 10:00. Daily at 02:00 has passed, so the job is due Thursday at
    // 02:00, while 18:45 is still ahead and falls today. Weekly means Sunday, here 14 June at
    // 21:30. Manual, Manual Only and a disabled flag all leave no job, even when a frequency is
    // also saved.
    const std::vector<Case> cases = {
        {{},
         "Automated Backup (Daily at 02:00)",
         DateTime(wednesday.add_days(1), 2, 0),
         Kind::DAILY,
         "Scheduled automated backup job: Daily at 02:00"},
        {{{"frequency", "Weekly"}, {"preferred_time", "21:30"}},
         "Automated Backup (Weekly on Sundays at 21:30)",
         DateTime(Date(2026, 6, 14), 21, 30),
         Kind::WEEKLY,
         "Scheduled automated backup job: Weekly on Sundays at 21:30"},
        {{{"frequency", "Daily"}, {"preferred_time", "18:45"}},
         "Automated Backup (Daily at 18:45)",
         DateTime(wednesday, 18, 45),
         Kind::DAILY,
         "Scheduled automated backup job: Daily at 18:45"},
        // A time that cannot be read is 02:00; the name still quotes what was saved.
        {{{"preferred_time", "7"}},
         "Automated Backup (Daily at 7)",
         DateTime(wednesday.add_days(1), 2, 0),
         Kind::DAILY,
         "Scheduled automated backup job: Daily at 7"},
        {{{"preferred_time", "7:15:00"}},
         "Automated Backup (Daily at 7:15:00)",
         DateTime(wednesday.add_days(1), 2, 0),
         Kind::DAILY,
         "Daily at 7:15:00"},
        {{{"preferred_time", "25:10"}},
         "Automated Backup (Daily at 25:10)",
         DateTime(wednesday.add_days(1), 2, 0),
         Kind::DAILY,
         "Daily at 25:10"},
        {{{"frequency", "Manual Only"}},
         std::nullopt,
         {},
         Kind::DAILY,
         "Automated periodic backup is set to Manual/Disabled."},
        {{{"frequency", "Manual"}},
         std::nullopt,
         {},
         Kind::DAILY,
         "Automated periodic backup is set to Manual/Disabled."},
        {{{"auto_backup_enabled", false}, {"frequency", "Weekly"}},
         std::nullopt,
         {},
         Kind::DAILY,
         "Automated periodic backup is set to Manual/Disabled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.saved).toJson(QJsonDocument::Compact).toStdString());
        // Each case starts from a daily job, which the new schedule replaces or removes.
        drive_.save_config(QJsonObject{});
        scheduler().reconfigure_backup_schedule();
        // Confirms the starting daily job exists, so a case with no job afterwards shows that the
        // job was removed.
        ASSERT_TRUE(backup_job());
        save_schedule(c.saved);
        const std::string before = log_text();
        scheduler().reconfigure_backup_schedule();
        EXPECT_TRUE(has(log_since(before), c.logged));
        const auto jobs = scheduler().get_jobs();
        // Counting by id shows that reconfiguring replaces the job and never adds a second one.
        const auto count = std::count_if(jobs.begin(), jobs.end(), [](const auto& j) {
            return j.id == ERPTaskScheduler::AUTO_BACKUP_JOB;
        });
        const auto job = backup_job();
        if (!c.name) {
            EXPECT_EQ(count, 0);
            continue;
        }
        ASSERT_EQ(count, 1);
        EXPECT_EQ(job->name, *c.name);
        EXPECT_EQ(job->trigger.kind, c.kind);
        // The expected times are local, as the Case fields say.
        EXPECT_EQ(job->next_run_time, c.next_run);
    }
}

TEST_F(Scheduler, StartTwiceGivesOneJobOfEachKindAndShutdownStops) {
    EXPECT_FALSE(scheduler().is_running());
    scheduler().start();
    // A second start must not add a second copy of any job.
    scheduler().start();
    EXPECT_TRUE(scheduler().is_running());
    std::vector<std::pair<QString, QString>> jobs;
    for (const auto& j : scheduler().get_jobs()) jobs.emplace_back(j.id, j.name);
    EXPECT_EQ(jobs, (std::vector<std::pair<QString, QString>>{
                        {"erp_auto_backup", "Automated Backup (Daily at 02:00)"},
                        {"erp_db_optimize", "SQLite Optimization & Checkpoint"},
                        {"erp_low_stock_check", "Low Stock Alert Monitor"}}));
    const auto low_stock = scheduler().get_job(ERPTaskScheduler::LOW_STOCK_JOB);
    // The hourly low-stock job is next due at 11:00, the first hour after the 10:00 start.
    EXPECT_EQ(low_stock->next_run_time, DateTime(Date(2026, 6, 10), 11, 0));
    EXPECT_EQ(scheduler().get_job(ERPTaskScheduler::OPTIMIZE_JOB)->next_run_time,
              DateTime(Date(2026, 6, 10), 22, 0));

    scheduler().shutdown();
    EXPECT_FALSE(scheduler().is_running());
    // Stopped, nothing starts however late it is.
    set_local(Date(2026, 6, 12), 10, 0);
    // Two days after shutdown nothing is due to start: no job is marked running and no archive is
    // written.
    scheduler().run_pending();
    const auto jobs_after = scheduler().get_jobs();
    EXPECT_TRUE(std::none_of(jobs_after.begin(), jobs_after.end(),
                             [](const auto& j) { return j.running; }));
    EXPECT_FALSE(fs::exists(get_settings().BACKUP_DIR()) && archives() > 0);
}

// Whether the backup missed while the program was closed runs soon after start.
TEST_F(Scheduler, MissedBackupIsCaughtUpOnceAtStart) {
    struct Case {
        const char* case_name;
        QJsonObject schedule;
        std::optional<QString> last_run;  // local
        DateTime next_run;                // local
    };
    const Date wednesday(2026, 6, 10);
    const QJsonObject daily;
    const QJsonObject weekly{{"frequency", "Weekly"}, {"preferred_time", "21:30"}};
    // From Wednesday 10:00: a daily backup missed since Sunday or since Tuesday is caught up at
    // 10:02, two minutes after start. A backup that ran this morning leaves Thursday's 02:00 run.
    // A weekly backup that last ran on 31 May missed 7 June and is caught up; one that ran on 7
    // June waits for Sunday 14 June.
    const std::vector<Case> cases = {
        {"closed over three nights", daily, "2026-06-07 02:00:04.000000",
         DateTime(wednesday, 10, 2)},
        {"closed over last night", daily, "2026-06-09 02:00:04.000000", DateTime(wednesday, 10, 2)},
        {"ran last night", daily, "2026-06-10 02:00:04.000000",
         DateTime(wednesday.add_days(1), 2, 0)},
        // Nothing is known before the first start: nothing counts as missed.
        {"first start", daily, std::nullopt, DateTime(wednesday.add_days(1), 2, 0)},
        {"closed last Sunday evening", weekly, "2026-05-31 21:30:02.000000",
         DateTime(wednesday, 10, 2)},
        {"ran last Sunday", weekly, "2026-06-07 21:30:02.000000",
         DateTime(Date(2026, 6, 14), 21, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        // A new scheduler per case reads the state file freshly at start.
        scheduler_.reset();
        std::error_code ec;
        fs::remove(state_file(), ec);
        drive_.save_config(QJsonObject{});
        save_schedule(c.schedule);
        // With no last run, the state file does not exist before start.
        if (c.last_run) remember_last_backup(*c.last_run);
        scheduler().start();
        EXPECT_EQ(backup_job()->next_run_time, c.next_run);
        // Whatever was known, the start leaves a record to count the next miss from.
        EXPECT_TRUE(fs::exists(state_file()));
    }
}

TEST_F(Scheduler, MissedRunsBecomeOneBackupAndSyncOnlyWhenConnected) {
    // Connected, so the caught-up backup is also uploaded.
    uploader_ = std::make_shared<CountingUploader>(true);
    remember_last_backup("2026-06-07 02:00:04.000000");
    scheduler().start();
    const Date wednesday(2026, 6, 10);

    // Three nights missed while closed: one backup, two minutes after start.
    std::string before = log_text();
    // At 10:01 the caught-up backup is not yet due.
    run_at(wednesday, 10, 1);
    EXPECT_EQ(archives(), 0);
    run_at(wednesday, 10, 2);
    EXPECT_EQ(archives(), 1);
    EXPECT_EQ(uploader_->uploads, 1);
    std::string logged = log_since(before);
    EXPECT_TRUE(has(logged, "Triggering scheduled automated encrypted backup..."));
    EXPECT_TRUE(has(logged, "Scheduled backup completed successfully: "));
    // Later the same day nothing else runs; only one backup replaces the three missed nights.
    run_at(wednesday, 23, 59);
    EXPECT_EQ(archives(), 1);
    EXPECT_EQ(backup_job()->next_run_time, DateTime(wednesday.add_days(1), 2, 0));

    // Its own time the next night; without a Drive connection it stays local.
    uploader_ = std::make_shared<CountingUploader>(false);
    before = log_text();
    // The scheduler picks up the unconnected uploader because make_uploader reads uploader_ at
    // each backup.
    run_at(wednesday.add_days(1), 2, 0);
    EXPECT_EQ(archives(), 2);
    EXPECT_EQ(uploader_->uploads, 0);
    EXPECT_TRUE(has(log_since(before),
                    "Google Drive is not connected: the scheduled backup is kept on this "
                    "computer only."));

    // The computer slept four nights: the backup runs once when it wakes.
    run_at(wednesday.add_days(5), 9, 30);
    EXPECT_EQ(archives(), 3);
    EXPECT_EQ(backup_job()->next_run_time, DateTime(wednesday.add_days(6), 2, 0));

    // The time of that run is kept: a restart the same day catches nothing up.
    scheduler_.reset();
    uploader_ = std::make_shared<CountingUploader>(false);
    scheduler().start();
    EXPECT_EQ(backup_job()->next_run_time, DateTime(wednesday.add_days(6), 2, 0));
}

// Another program's backup holds the lock: the scheduled one waits for it,
// says so, and is not started a second time meanwhile.
TEST_F(Scheduler, ScheduledBackupWaitsForARunningBackupAndNeverStartsTwice) {
    scheduler().start();
    const Date thursday(2026, 6, 11);
    // Holding the backup lock file exclusively here stands for a backup or restore in another
    // program.
    auto other = DatabaseFileLock::on_file(get_settings().BASE_DIR / "backup.lock");
    ASSERT_TRUE(other->try_lock(DatabaseFileLock::Mode::EXCLUSIVE));

    const std::string before = log_text();
    set_local(thursday, 2, 0);
    scheduler().run_pending();
    // The job counts as running while it waits for the lock.
    ASSERT_TRUE(backup_job()->running);
    QTest::qWait(400);
    // After 400 ms of waiting it has still written no archive.
    EXPECT_FALSE(fs::exists(get_settings().BACKUP_DIR()) && archives() > 0);

    // Due again while the first run still waits.
    set_local(thursday.add_days(1), 2, 0);
    // Due again while the first run waits: it is not started a second time, and the log says it is
    // still running.
    scheduler().run_pending();
    EXPECT_TRUE(backup_job()->running);

    other->unlock();
    ASSERT_TRUE(scheduler().wait_for_jobs(std::chrono::seconds(60)));
    // Exactly one archive after the lock is released: the second due time did not add a run.
    EXPECT_EQ(archives(), 1);
    const std::string logged = log_since(before);
    EXPECT_TRUE(has(logged,
                    "Another backup or restore is running: the scheduled backup waits for it to "
                    "finish."));
    EXPECT_TRUE(has(logged, "\"Automated Backup (Daily at 02:00)\" is still running"));
    EXPECT_TRUE(has(logged, "Scheduled backup completed successfully: "));
    // Thursday+2 is Saturday 13 June; both due times before it are used up.
    EXPECT_EQ(backup_job()->next_run_time, DateTime(thursday.add_days(2), 2, 0));
}

TEST_F(Scheduler, JobsRunOnThreadsOfTheirOwn) {
    std::vector<std::pair<QThread*, QString>> started;
    QObject::connect(
        &scheduler(), &ERPTaskScheduler::job_started,
        [&started](QThread* t, const QString& name) { started.emplace_back(t, name); });
    // Starts true, so the expectation also fails if the probe never runs.
    std::atomic<bool> on_interface_thread = true;
    scheduler().start();
    scheduler().add_job("probe", "Probe", ERPTaskScheduler::Trigger::every(std::chrono::hours(1)),
                        [&] {
                            on_interface_thread = QThread::currentThread() == qApp->thread();
                            // Shows that the job's thread has a current session it can query.
                            ScopedSession::current().query("SELECT 1");
                        });
    // At 11:00 only the hourly jobs are due: the low-stock check and the probe, not the backup or
    // the optimisation.
    run_at(Date(2026, 6, 10), 11, 0);  // the hourly jobs and the probe
    EXPECT_FALSE(on_interface_thread);
    std::vector<QString> names;
    for (const auto& [thread, name] : started) {
        names.push_back(name);
        EXPECT_NE(thread, QThread::currentThread());
    }
    // Jobs on separate threads may start in any order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<QString>{"Low Stock Alert Monitor", "Probe"}));
}

TEST_F(Scheduler, LowStockScanWarnsForProductsAtOrBelowTheirMinimum) {
    InventoryService inventory(session());
    auto product = [&](const QString& sku, const char* min, const char* opening) {
        return inventory
            .create_product(company_id_, {.financial_year_id = fy_id_,
                                          .sku = sku,
                                          .name = "Item " + sku,
                                          .unit_id = unit_,
                                          .min_stock = Decimal::parse(min),
                                          .opening_quantity = Decimal::parse(opening),
                                          .opening_rate = Decimal::parse("10"),
                                          .warehouse_id = warehouse_})
            .id;
    };
    // LOW is below its minimum, EDGE sits exactly at it and EMPTY has none, so all three are
    // reported. PLENTY is above its minimum, and UNWATCHED has minimum 0, which is not reported
    // even with no stock.
    product("LOW", "10", "4");
    product("EDGE", "5", "5");
    product("EMPTY", "2.5", "0");
    product("PLENTY", "2", "9");
    product("UNWATCHED", "0", "0");
    const auto inactive = product("INACTIVE", "5", "1");
    const auto deleted = product("DELETED", "5", "1");
    // Inactive and deleted products are flagged directly in the table; the scan must skip them
    // although they are below their minimum.
    session().execute("UPDATE products SET is_active = 0 WHERE id = ?", {inactive});
    session().execute("UPDATE products SET is_deleted = 1 WHERE id = ?", {deleted});
    session().commit();

    const std::string before = log_text();
    scheduler().run_low_stock_check();
    const std::string logged = log_since(before);
    for (const char* line :
         {"Low Stock Alert: Product 'Item LOW' (SKU: LOW) has only 4 units left (Min: 10).",
          "Low Stock Alert: Product 'Item EDGE' (SKU: EDGE) has only 5 units left (Min: 5).",
          "Low Stock Alert: Product 'Item EMPTY' (SKU: EMPTY) has only 0 units left (Min: 2.5)."}) {
        EXPECT_TRUE(has(logged, line)) << line << "\n" << logged;
    }
    for (const char* sku : {"PLENTY", "UNWATCHED", "INACTIVE", "DELETED"}) {
        EXPECT_FALSE(has(logged, std::string("(SKU: ") + sku + ")")) << sku;
    }
    // The scan must leave the test's session without an open transaction.
    EXPECT_FALSE(session().in_transaction());
}

// Run on the interface thread in the middle of its unsaved work, the
// optimisation neither commits that work nor waits for it.
TEST_F(Scheduler, OptimizationUsesASessionOfItsOwn) {
    const std::string before = log_text();
    {
        // The write unit is left without committing, so the update is rolled back at the end of
        // the block.
        WriteUnit unit(session());
        session().execute("UPDATE companies SET name = 'Unsaved' WHERE id = ?", {company_id_});
        // Runs while the session's write is still open and uncommitted.
        scheduler().run_database_optimization();
    }  // rolled back
    EXPECT_TRUE(has(log_since(before), "SQLite database optimization & WAL checkpoint executed."));
    // The name is not "Unsaved", so the optimisation did not commit the session's open work.
    EXPECT_NE(
        value_as_text(session().scalar("SELECT name FROM companies WHERE id = ?", {company_id_})),
        QString("Unsaved"));
}

}  // namespace
}  // namespace orv
