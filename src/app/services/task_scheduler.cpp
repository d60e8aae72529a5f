/*
 * Runs the program's background jobs from one single-shot Qt timer on the scheduler's thread.
 * start() reads the backup schedule, registers the backup job and two maintenance jobs, and then
 * arms the timer. On each wake, run_pending advances every due job's next_run_time from the
 * current time and hands its work to a new QThread, unless a run under the same id is still going.
 * running_ids_ and threads_ are updated on the scheduler's thread, through each thread's finished
 * signal. The time of the last automatic backup is kept in a JSON state file, so that a backup
 * slot that passed while the program was closed runs once, shortly after start.
 */
#include "app/services/task_scheduler.h"

#include <algorithm>
#include <shared_mutex>

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/database_work_lock.h"
#include "app/database/queries/maintenance_queries.h"
#include "app/database/scoped_session.h"
#include "app/services/backup_service.h"
#include "app/services/google_drive_backup_service.h"
#include "app/services/inventory_service.h"
#include "app/utils/logger.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Seconds in one day; daily and weekly slots move forward or back by one or seven of these.
constexpr long long DAY = 24 * 60 * 60;
// The longest the timer sleeps: a computer that wakes from sleep, or whose
// clock is set forward, notices within a minute what fell due meanwhile.
constexpr auto LONGEST_NAP = std::chrono::minutes(1);
// How long a maintenance job waits for a restore to finish before it skips its run.
constexpr auto MAINTENANCE_LOCK_WAIT = std::chrono::seconds(30);
constexpr const char* LAST_BACKUP_KEY = "last_auto_backup";

// The scheduler given to set_task_scheduler; the destructor clears it when it points at the
// scheduler being destroyed.
ERPTaskScheduler* installed = nullptr;

QString shown(const DateTime& t) {
    // Keeps the first 16 characters of the storage text, for log messages.
    return QString::fromStdString(t.to_storage()).left(16);
}

// The stored preferred time as text, as the user's configuration holds it.
QString config_text(const QJsonValue& value, const QString& fallback) {
    if (value.isString()) return value.toString();
    // A preferred time stored as a number becomes its text: 2 becomes "2", which has no colon, so
    // hour_and_minute rejects it and the 02:00 default applies.
    if (value.isDouble()) return QString::number(value.toDouble());
    return fallback;
}

// "HH:MM" as hour and minute; anything else (no colon, more parts, not
// numbers, out of range) gives none.
std::optional<std::pair<int, int>> hour_and_minute(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    // "2:30:00" splits into three parts and gives none.
    if (parts.size() != 2) return std::nullopt;
    bool hour_ok = false;
    bool minute_ok = false;
    // Each part is trimmed first, so " 7 : 5 " gives 7 and 5; "7a" fails toInt and gives none.
    const int hour = parts[0].trimmed().toInt(&hour_ok);
    const int minute = parts[1].trimmed().toInt(&minute_ok);
    if (!hour_ok || !minute_ok || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return std::pair{hour, minute};
}

}  // namespace

// ---- triggers ------------------------------------------------------------------

ERPTaskScheduler::Trigger ERPTaskScheduler::Trigger::every(std::chrono::seconds interval) {
    Trigger t;
    t.kind = Kind::INTERVAL;
    t.interval = interval;
    return t;
}

ERPTaskScheduler::Trigger ERPTaskScheduler::Trigger::daily(int hour, int minute) {
    Trigger t;
    t.kind = Kind::DAILY;
    t.hour = hour;
    t.minute = minute;
    return t;
}

ERPTaskScheduler::Trigger ERPTaskScheduler::Trigger::weekly(unsigned weekday, int hour,
                                                            int minute) {
    Trigger t = daily(hour, minute);
    t.kind = Kind::WEEKLY;
    // An out-of-range weekday wraps: 9 becomes 2.
    t.weekday = weekday % 7;
    return t;
}

DateTime ERPTaskScheduler::Trigger::next_after(const DateTime& after) const {
    // The interval is at least one second, so a zero interval still gives a time strictly after
    // `after` and a job cannot fall due again at the same instant.
    if (kind == Kind::INTERVAL) return after.add_seconds(std::max<long long>(interval.count(), 1));
    Date day = after.date();
    // Moves forward to the trigger's weekday: today's weekday() 3 with a target of 0 gives (0 + 7
    // - 3) % 7 = 4 days ahead; a weekday equal to today's adds 0.
    if (kind == Kind::WEEKLY) day = day.add_days((weekday + 7 - day.weekday()) % 7);
    DateTime at(day, hour, minute);
    // A slot at or before `after` moves one period on: daily 02:00 asked at exactly 02:00 gives
    // 02:00 the next day.
    if (at <= after) at = at.add_seconds(kind == Kind::WEEKLY ? 7 * DAY : DAY);
    return at;
}

std::optional<DateTime> ERPTaskScheduler::Trigger::latest_at_or_before(const DateTime& at) const {
    if (kind == Kind::INTERVAL) return std::nullopt;
    Date day = at.date();
    if (kind == Kind::WEEKLY)
        day = day.add_days(-static_cast<long long>((day.weekday() + 7 - weekday) % 7));
    DateTime slot(day, hour, minute);
    // A slot equal to `at` is kept; only a later one moves back one period.
    if (slot > at) slot = slot.add_seconds(kind == Kind::WEEKLY ? -7 * DAY : -DAY);
    return slot;
}

// ---- the scheduler -------------------------------------------------------------

ERPTaskScheduler::ERPTaskScheduler(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      drive_(std::make_unique<GoogleDriveBackupService>(options_.vault)) {
    // Single shot, so arm_timer works out a fresh wait after every wake.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ERPTaskScheduler::run_pending);
}

ERPTaskScheduler::~ERPTaskScheduler() {
    timer_.stop();
    is_running_ = false;
    // Waits for each thread that still exists and deletes it; a thread already freed by its
    // deleteLater leaves a null QPointer and is skipped.
    for (const auto& thread : threads_) {
        if (thread.isNull()) continue;
        thread->wait();
        delete thread.data();
    }
    if (installed == this) installed = nullptr;
}

DateTime ERPTaskScheduler::now() const {
    // Without a clock in the options, the process clock is fetched on every call.
    return (options_.clock ? options_.clock : Clock::current())->now_local();
}

void ERPTaskScheduler::start() {
    // A second start while running does nothing.
    if (is_running_) return;
    // Must come before catch_up_missed_backup, which looks up the backup job that this call adds.
    reconfigure_backup_schedule();
    catch_up_missed_backup();
    add_job(LOW_STOCK_JOB, QStringLiteral("Low Stock Alert Monitor"),
            Trigger::every(std::chrono::hours(1)), [this] { run_low_stock_check(); });
    add_job(OPTIMIZE_JOB, QStringLiteral("SQLite Optimization & Checkpoint"),
            Trigger::every(std::chrono::hours(12)), [this] { run_database_optimization(); });
    // Set only after the jobs are added, so add_job does not re-arm the timer once per job; the
    // timer is armed once below.
    is_running_ = true;
    arm_timer();
    ORV_LOG_INFO("Background task scheduler started: {} job(s) scheduled.", jobs_.size());
}

void ERPTaskScheduler::shutdown() {
    if (!is_running_) return;
    // Threads already launched are not stopped; only new launches end.
    timer_.stop();
    is_running_ = false;
    ORV_LOG_INFO("Background task scheduler stopped.");
}

void ERPTaskScheduler::reconfigure_backup_schedule() {
    QJsonObject config;
    try {
        // On a read failure `config` stays empty, so every default below applies: enabled, Daily,
        // 02:00.
        config = drive_->get_config();
    } catch (const std::exception& e) {
        // The defaults apply, as for an unreadable file.
        ORV_LOG_ERROR("Could not read the backup schedule: {}", e.what());
    }
    const bool enabled = config.value("auto_backup_enabled").toBool(true);
    const QString frequency = config_text(config.value("frequency"), QStringLiteral("Daily"));
    const QString preferred_time =
        config_text(config.value("preferred_time"), QStringLiteral("02:00"));

    // Removed first, so a schedule set to Manual or disabled drops the job it replaces.
    remove_job(AUTO_BACKUP_JOB);
    if (!enabled || frequency == QLatin1String("Manual Only") ||
        frequency == QLatin1String("Manual")) {
        ORV_LOG_INFO("Automated periodic backup is set to Manual/Disabled.");
        return;
    }
    // An unreadable preferred time falls back to 02:00, but the description below still quotes the
    // stored text.
    const auto [hour, minute] = hour_and_minute(preferred_time).value_or(std::pair{2, 0});
    // Any frequency other than Weekly or the manual values is treated as daily.
    const bool weekly = frequency == QLatin1String("Weekly");
    const QString desc = weekly ? QStringLiteral("Weekly on Sundays at ") + preferred_time
                                : QStringLiteral("Daily at ") + preferred_time;
    add_job(AUTO_BACKUP_JOB, QStringLiteral("Automated Backup (%1)").arg(desc),
            weekly ? Trigger::weekly(0, hour, minute) : Trigger::daily(hour, minute),
            [this] { run_auto_backup(); });
    ORV_LOG_INFO("Scheduled automated backup job: {}", desc);
}

// A backup whose time passed while the program was closed runs once, soon:
// not once for every day it missed.
void ERPTaskScheduler::catch_up_missed_backup() {
    const auto it = jobs_.find(AUTO_BACKUP_JOB);
    // Without a backup job, because it is disabled or manual, there is nothing to catch up.
    if (it == jobs_.end()) return;
    const DateTime t = now();
    const auto last = last_backup_run();
    if (!last) {
        // Nothing is known before the first start: count from now.
        remember_backup_run(t);
        return;
    }
    const auto slot = it->second.trigger.latest_at_or_before(t);
    // Example: daily 02:00, last run recorded Monday 09:00, now Wednesday 09:00. The latest slot
    // is Wednesday 02:00, which is after the last run, so one run is due however many slots were
    // missed. A run recorded at or after the slot returns here.
    if (!slot || *slot <= *last) return;
    const DateTime soon = t.add_seconds(options_.catch_up_delay.count());
    // With the default two-minute delay this gives 09:02, unless the job's own next time is
    // already earlier.
    it->second.next_run_time = std::min(it->second.next_run_time, soon);
    ORV_LOG_INFO("The automated backup due at {} did not run; it runs at {}.", shown(*slot),
                 shown(it->second.next_run_time));
}

void ERPTaskScheduler::add_job(const QString& id, const QString& name, const Trigger& trigger,
                               std::function<void()> work) {
    // An existing job with this id is replaced; the first run is one trigger step after now, so an
    // hourly job first runs an hour after it is added.
    jobs_[id] = Job{name, trigger, std::move(work), trigger.next_after(now())};
    // Re-arms so that a job due sooner than the current wait shortens it.
    if (is_running_) arm_timer();
}

bool ERPTaskScheduler::remove_job(const QString& id) {
    // A run of the removed job that is still going keeps its thread; the timer may wake at the old
    // time and find nothing due.
    return jobs_.erase(id) > 0;
}

std::vector<ERPTaskScheduler::JobInfo> ERPTaskScheduler::get_jobs() const {
    std::vector<JobInfo> out;
    for (const auto& [id, job] : jobs_)
        out.push_back({id, job.name, job.trigger, job.next_run_time, running_ids_.contains(id)});
    return out;
}

std::optional<ERPTaskScheduler::JobInfo> ERPTaskScheduler::get_job(const QString& id) const {
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return std::nullopt;
    return JobInfo{id, it->second.name, it->second.trigger, it->second.next_run_time,
                   running_ids_.contains(id)};
}

void ERPTaskScheduler::run_pending() {
    if (!is_running_) return;
    const DateTime t = now();
    std::vector<QString> due;
    // Ids are collected first, because launching emits job_started and its slots may add or remove
    // jobs while this loop runs.
    for (const auto& [id, job] : jobs_)
        if (job.next_run_time <= t) due.push_back(id);
    for (const QString& id : due) {
        const auto it = jobs_.find(id);  // a slot of an earlier launch may have changed the jobs
        // Also skips a job whose next time was moved past `t` since the ids were collected.
        if (it == jobs_.end() || it->second.next_run_time > t) continue;
        Job& job = it->second;
        // The next run counts from now, so a run missed many times over runs once.
        job.next_run_time = job.trigger.next_after(t);
        if (running_ids_.contains(id)) {
            ORV_LOG_WARNING("\"{}\" is still running; its run due now is skipped (next at {}).",
                            job.name, shown(job.next_run_time));
            continue;
        }
        // The time is recorded before the run starts, so a backup that then fails still counts as
        // run for the catch-up check.
        if (id == QLatin1String(AUTO_BACKUP_JOB)) remember_backup_run(t);
        launch(id, job);
    }
    arm_timer();
}

void ERPTaskScheduler::launch(const QString& id, Job& job) {
    // Drops pointers to threads already freed by deleteLater.
    std::erase_if(threads_, [](const QPointer<QThread>& t) { return t.isNull(); });
    running_ids_.insert(id);
    const QString name = job.name;
    // The work is copied into the thread's lambda, so replacing or removing the job later leaves
    // this run unchanged.
    QThread* thread = QThread::create([work = job.work, name] {
        try {
            work();
        } catch (const std::exception& e) {
            ORV_LOG_ERROR("Scheduled job \"{}\" failed: {}", name, e.what());
        } catch (...) {
            ORV_LOG_ERROR("Scheduled job \"{}\" failed.", name);
        }
        // Whatever the work left on this thread's session goes back now.
        ScopedSession::remove();
    });
    thread->setObjectName(id);
    // With `this` as context, this slot runs on the scheduler's thread, where running_ids_ is
    // kept; the thread frees itself once it has finished.
    connect(thread, &QThread::finished, this, [this, id, thread] {
        running_ids_.erase(id);
        thread->deleteLater();
        emit job_finished(id);
    });
    threads_.emplace_back(thread);
    thread->start(QThread::LowPriority);
    ORV_LOG_DEBUG("Started scheduled job \"{}\".", name);
    emit job_started(thread, name);
}

void ERPTaskScheduler::arm_timer() {
    if (!is_running_) {
        timer_.stop();
        return;
    }
    // Starts from the one-minute cap; each job's remaining time is clamped into [0, wait], so the
    // result is the soonest one. Example: a job due in 20 s and one overdue by 5 s give 0, and the
    // timer fires at once.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(LONGEST_NAP);
    const DateTime t = now();
    for (const auto& [id, job] : jobs_) {
        const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
            job.next_run_time.time_point() - t.time_point());
        wait = std::clamp(until, std::chrono::milliseconds(0), wait);
    }
    timer_.start(wait);
}

bool ERPTaskScheduler::wait_for_jobs(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!running_ids_.empty() && std::chrono::steady_clock::now() < deadline) {
        // A nested event loop lets the queued finished slots run and clear running_ids_; the 50 ms
        // timer ends each pass so the deadline is checked again.
        QEventLoop loop;
        connect(this, &ERPTaskScheduler::job_finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return running_ids_.empty();
}

// ---- the record of the last automatic backup ---------------------------------------

fs::path ERPTaskScheduler::state_file() const {
    // An empty option uses the settings' data directory.
    return options_.state_file.empty() ? get_settings().DATA_DIR() / "scheduler_state.json"
                                       : options_.state_file;
}

std::optional<DateTime> ERPTaskScheduler::last_backup_run() const {
    QFile file(QString::fromStdString(state_file().string()));
    // A missing or unopenable file gives none, which catch_up_missed_backup treats as a first
    // start.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    return DateTime::parse(state.value(LAST_BACKUP_KEY).toString());
}

void ERPTaskScheduler::remember_backup_run(const DateTime& at) const {
    try {
        const fs::path path = state_file();
        // Creates the data directory if needed, so the first write does not fail.
        fs::create_directories(path.parent_path());
        // Written whole or not at all: a torn file would make a missed backup look run.
        QSaveFile file(QString::fromStdString(path.string()));
        const QJsonObject state{{LAST_BACKUP_KEY, at.to_qstring()}};
        // Any failure is only logged; the previous record, if there is one, stays in place.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(state).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
            ORV_LOG_WARNING("Could not record the automated backup's time: {}", file.errorString());
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("Could not record the automated backup's time: {}", e.what());
    }
}

// ---- the jobs ------------------------------------------------------------------

std::optional<QString> ERPTaskScheduler::run_auto_backup(
    const std::optional<fs::path>& db_path, const std::optional<fs::path>& backup_dir) {
    ORV_LOG_INFO("Triggering scheduled automated encrypted backup...");
    try {
        // The uploader is made for each run, on the job's thread.
        std::shared_ptr<BackupUploader> uploader =
            options_.make_uploader ? options_.make_uploader()
                                   : std::make_shared<GoogleDriveBackupService>(options_.vault);
        if (!uploader || !uploader->is_connected()) {
            ORV_LOG_INFO(
                "Google Drive is not connected: the scheduled backup is kept on this computer "
                "only.");
            // Without a connection, the backup is made with no uploader.
            uploader.reset();
        }
        BackupService service(std::nullopt, options_.vault, uploader);
        service.set_lock_wait(options_.backup_lock_wait);
        // Only logs; the wait itself is bounded by backup_lock_wait, which was set above.
        if (BackupService::run_in_progress())
            ORV_LOG_INFO(
                "Another backup or restore is running: the scheduled backup waits for it to "
                "finish.");
        const auto result =
            service.create_backup(db_path, backup_dir, QStringLiteral("Company-001"), 1,
                                  QStringLiteral("Scheduler"), true);
        if (!result.success) {
            ORV_LOG_ERROR("Scheduled backup failed: {}",
                          result.message.value_or(QStringLiteral("Backup operation failed.")));
            return std::nullopt;
        }
        ORV_LOG_INFO("Scheduled backup completed successfully: {}", result.archive_path);
        // A backup that succeeded with a message is logged as a warning.
        if (result.message) ORV_LOG_WARNING("Scheduled backup: {}", *result.message);
        // The archive path on success; none on failure or on an exception.
        return result.archive_path;
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Automated database backup exception: {}", e.what());
        return std::nullopt;
    }
}

void ERPTaskScheduler::run_low_stock_check() {
    try {
        // A shared hold lets maintenance runs overlap each other while keeping them out during an
        // exclusive hold; after 30 seconds the run is skipped rather than queued.
        std::shared_lock work(DatabaseWorkLock::mutex(), std::defer_lock);
        if (!work.try_lock_for(MAINTENANCE_LOCK_WAIT)) {
            ORV_LOG_DEBUG("Low stock scan notice: {}", "a restore is in progress");
            return;
        }
        // A session of this run's own, never the interface thread's.
        Session session(DatabaseEngine::instance());
        InventoryService inventory(session);
        for (const auto& p : products_with_minimum_stock(session)) {
            const Decimal on_hand = inventory.get_product_stock(p.company_id, p.id, std::nullopt);
            // Stock equal to the minimum counts as low: with a minimum of 5 and 5 on hand, the
            // alert is logged.
            if (on_hand > p.min_stock) continue;
            ORV_LOG_WARNING(
                "Low Stock Alert: Product '{}' (SKU: {}) has only {} units left (Min: {}).", p.name,
                p.sku, on_hand.normalized().to_string(), p.min_stock.normalized().to_string());
        }
        session.close();
    } catch (const std::exception& e) {
        // Failures are logged at debug level only, so a failing scan never reaches the user.
        ORV_LOG_DEBUG("Low stock scan notice: {}", e.what());
    }
}

void ERPTaskScheduler::run_database_optimization() {
    try {
        std::shared_lock work(DatabaseWorkLock::mutex(), std::defer_lock);
        if (!work.try_lock_for(MAINTENANCE_LOCK_WAIT)) {
            ORV_LOG_DEBUG("Database optimization notice: {}", "a restore is in progress");
            return;
        }
        Session session(DatabaseEngine::instance());
        // Committed only after the checkpoint and optimisation return; an exception skips the
        // commit and is logged at debug level.
        checkpoint_and_optimize(session);
        session.commit();
        ORV_LOG_INFO("SQLite database optimization & WAL checkpoint executed.");
    } catch (const std::exception& e) {
        ORV_LOG_DEBUG("Database optimization notice: {}", e.what());
    }
}

// ---- the process's scheduler -------------------------------------------------------

ERPTaskScheduler& task_scheduler() {
    // An installed scheduler takes precedence over the fallback.
    if (installed != nullptr) return *installed;
    // Made on first use and kept for the life of the process.
    static ERPTaskScheduler* fallback = new ERPTaskScheduler();
    return *fallback;
}

void set_task_scheduler(ERPTaskScheduler* scheduler) {
    // Null makes task_scheduler() return the fallback again.
    installed = scheduler;
}

}  // namespace orv
