#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include "app/services/backup_uploader.h"
#include "app/utils/clock.h"
#include "app/utils/date_time.h"

namespace orv {

class GoogleDriveBackupService;
class SecurityVault;

// What the scheduler works with; every member has a default for the program.
struct TaskSchedulerOptions {
    // Null: the process's clock, asked at each use.
    std::shared_ptr<const Clock> clock;
    // Null: the process's vault.
    SecurityVault* vault = nullptr;
    // Where the time of the last automatic backup is kept; empty:
    // "scheduler_state.json" in the settings' data directory.
    std::filesystem::path state_file;
    // Makes the cloud uploader of one backup run, on the job's thread; empty:
    // a Google Drive service of that thread.
    std::function<std::shared_ptr<BackupUploader>()> make_uploader;
    // How long after start a backup missed while the program was closed runs.
    std::chrono::seconds catch_up_delay = std::chrono::minutes(2);
    // How long a scheduled backup waits for a backup or restore that is running.
    std::chrono::milliseconds backup_lock_wait = std::chrono::minutes(30);
};

// The program's background maintenance: the automatic backup at the time the
// user chose, an hourly low-stock scan and a twelve-hourly database
// optimisation. The scheduler lives on the interface thread, where one Qt timer
// wakes it when the next job falls due (and at least once a minute, so that a
// computer waking from sleep notices what fell due meanwhile); each run goes to
// a thread of its own with its own database session. All times are local.
class ERPTaskScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr const char* AUTO_BACKUP_JOB = "erp_auto_backup";
    static constexpr const char* LOW_STOCK_JOB = "erp_low_stock_check";
    static constexpr const char* OPTIMIZE_JOB = "erp_db_optimize";

    // When a job falls due: every `interval`, or at hour:minute every day or
    // every week on `weekday` (0 = Sunday).
    struct Trigger {
        enum class Kind { INTERVAL, DAILY, WEEKLY };
        Kind kind = Kind::INTERVAL;
        std::chrono::seconds interval{0};
        int hour = 0;
        int minute = 0;
        unsigned weekday = 0;

        static Trigger every(std::chrono::seconds interval);
        static Trigger daily(int hour, int minute);
        static Trigger weekly(unsigned weekday, int hour, int minute);

        // The first time strictly after `after` at which it falls due.
        DateTime next_after(const DateTime& after) const;
        // The latest calendar time at or before `at` (none for an interval).
        std::optional<DateTime> latest_at_or_before(const DateTime& at) const;
        friend bool operator==(const Trigger&, const Trigger&) = default;
    };

    struct JobInfo {
        QString id;
        QString name;
        Trigger trigger;
        DateTime next_run_time;
        bool running = false;
    };

    using Options = TaskSchedulerOptions;

    explicit ERPTaskScheduler(Options options = {}, QObject* parent = nullptr);
    // Stops the timer and waits for the runs still going (their threads must
    // not outlive the scheduler).
    ~ERPTaskScheduler() override;
    ERPTaskScheduler(const ERPTaskScheduler&) = delete;
    ERPTaskScheduler& operator=(const ERPTaskScheduler&) = delete;

    void start();
    // Stops starting runs; the runs going on finish on their own threads.
    void shutdown();
    bool is_running() const { return is_running_; }
    void reconfigure_backup_schedule();

    // The jobs' work, callable on any thread.
    std::optional<QString> run_auto_backup(
        const std::optional<std::filesystem::path>& db_path = std::nullopt,
        const std::optional<std::filesystem::path>& backup_dir = std::nullopt);
    void run_low_stock_check();
    void run_database_optimization();

    // Adds the job, replacing one under the same id (a run of the replaced job
    // still going keeps the new one from starting until it ends).
    void add_job(const QString& id, const QString& name, const Trigger& trigger,
                 std::function<void()> work);
    bool remove_job(const QString& id);
    std::vector<JobInfo> get_jobs() const;
    std::optional<JobInfo> get_job(const QString& id) const;

    // Starts every job that is due by the clock, each once, however long ago
    // it fell due. The timer calls it; tests call it after moving their clock.
    void run_pending();
    // Processes events until no run is going or `timeout` has passed; true
    // when none is going.
    bool wait_for_jobs(std::chrono::milliseconds timeout = std::chrono::minutes(5));

signals:
    // A run began on `thread` (which ends when the run does): callers that must
    // not exit while it runs follow it.
    void job_started(QThread* thread, const QString& name);
    void job_finished(const QString& id);

private:
    struct Job {
        QString name;
        Trigger trigger;
        std::function<void()> work;
        DateTime next_run_time;
    };
    DateTime now() const;
    void launch(const QString& id, Job& job);
    void arm_timer();
    void catch_up_missed_backup();
    std::optional<DateTime> last_backup_run() const;
    void remember_backup_run(const DateTime& at) const;
    std::filesystem::path state_file() const;

    Options options_;
    std::unique_ptr<GoogleDriveBackupService> drive_;
    std::map<QString, Job> jobs_;
    std::set<QString> running_ids_;
    std::vector<QPointer<QThread>> threads_;
    QTimer timer_;
    bool is_running_ = false;
};

// The process's scheduler: the one installed with set_task_scheduler() (the
// start-up sequence's), else one made on first use. Interface thread only.
ERPTaskScheduler& task_scheduler();
// Installs `scheduler` as the process's (null: back to the one made on use);
// the caller keeps it alive while installed.
void set_task_scheduler(ERPTaskScheduler* scheduler);

}  // namespace orv
