// Start-up sequence of the desktop application.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <thread>

#include <QFont>
#include <QGuiApplication>

#include "app/config/local_preferences.h"
#include "app/config/settings.h"
#include "app/database/database_file_lock.h"
#include "app/database/database_setup.h"
#include "app/database/scoped_session.h"
#include "app/services/backup_service.h"
#include "app/services/numbering_service.h"
#include "app/services/place_of_supply.h"
#include "app/services/task_scheduler.h"
#include "app/ui/application.h"
#include "app/ui/interface_fonts.h"
#include "app/ui/prompts.h"
#include "app/ui/startup_sequence.h"
#include "app/ui/theme/palette.h"
#include "app/ui/theme/style_sheet.h"
#include "app/ui/theme/theme_memory.h"
#include "app/ui/widgets/splash_screen.h"
#include "app/ui/workers/running_operations.h"
#include "app/utils/assets.h"
#include "app/utils/logger.h"
#include "app/utils/private_files.h"
#include "app/utils/system_error_text.h"

namespace {

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int run(int argc, char** argv) {
    orv::use_private_file_modes();
    orv::set_windows_app_user_model_id();
    // A folder the program cannot write to is said in one line, before the
    // log files and the database fail on it one by one.
    if (const auto problem = orv::SystemErrorText::folder_problem(orv::get_settings().BASE_DIR)) {
        std::cerr << problem->toStdString() << std::endl;
        orv::Application app(argc, argv);
        orv::prompts().critical(nullptr, QStringLiteral("Orvessa ERP"), *problem);
        return 1;
    }
    orv::setup_logging();
    ORV_LOG_INFO("Starting Orvessa ERP Desktop Suite...");

    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    orv::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvessa ERP"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvessa — Accounting & Inventory"));
    QApplication::setOrganizationName(QStringLiteral("Halvane Software Solutions"));
    orv::install_interface_fonts();
    // The look of the last session on this computer, until a user signs in.
    orv::theme::set_current(orv::theme::last_used(orv::LocalPreferences()));
    app.setStyleSheet(orv::get_theme_stylesheet(orv::theme::current()));
    const QIcon icon = orv::get_app_icon();
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
    QFont font(QStringLiteral("Segoe UI"), 10);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);

    orv::SplashScreen splash;
    splash.show();
    QApplication::processEvents();

    splash.set_progress(
        QStringLiteral("Connecting SQLite Database Engine..."), 15,
        QStringLiteral("Step 1/5: Connecting local ACID database (enterprise_accounting.db)..."));
    orv::init_db();
    orv::fill_places_of_supply_on_open();
    orv::mark_stored_numbers_on_open();
    // Files made by earlier versions with the old open modes lose their group and other access.
    orv::make_books_private();
    orv::BackupService::remove_stale_files();
    // Held while the program runs: a restore elsewhere must not replace the books under us.
    if (!orv::DatabaseFileLock::hold_for_process(orv::get_settings().DB_PATH())) return 1;
    orv::Session& session = orv::ScopedSession::current();
    // The interface thread's session is closed however this function is left.
    struct SessionGuard {
        ~SessionGuard() { orv::ScopedSession::remove(); }
    } session_guard;

    splash.set_progress(
        QStringLiteral("Verifying Schemas & Database Structure..."), 35,
        QStringLiteral(
            "Step 2/5: Synchronizing ledger tables, sequences, and Write-Ahead Log (WAL)..."));
    pause_ms(100);
    splash.set_progress(
        QStringLiteral("Loading Accounting & Inventory Engines..."), 55,
        QStringLiteral(
            "Step 3/5: Initializing GST Invoicing, Stock Ledgers & Backup Key Vault..."));
    pause_ms(100);
    splash.set_progress(QStringLiteral("Ready! Launching Workspace..."), 100,
                        QStringLiteral("Starting Orvessa ERP..."));
    pause_ms(200);
    splash.close();

    // The background jobs (automatic backup, stock scan, optimisation) run
    // while the program is open; every run is followed so that closing waits
    // for it.
    orv::ERPTaskScheduler scheduler;
    orv::set_task_scheduler(&scheduler);
    QObject::connect(&scheduler, &orv::ERPTaskScheduler::job_started,
                     &orv::RunningOperations::instance(), [](QThread* thread, const QString& name) {
                         orv::RunningOperations::instance().track(thread, name);
                     });
    scheduler.start();
    const int rc = orv::StartupSequence(session).run();
    scheduler.shutdown();
    orv::RunningOperations::instance().wait_all();
    orv::set_task_scheduler(nullptr);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate([] {
        orv::exception_hook(std::current_exception());
        std::abort();
    });
    int rc = 1;
    try {
        rc = run(argc, argv);
    } catch (...) {
        orv::exception_hook(std::current_exception());
        rc = 1;
    }
    orv::shutdown_logging();
    return rc;
}
