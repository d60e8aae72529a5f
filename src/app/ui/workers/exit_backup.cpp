/*
 * Keeps closing the program from cutting work short. wait_for_running_operations blocks under an
 * uncloseable progress window until RunningOperations is no longer busy. make_exit_backup runs one
 * BackupService backup on a new thread and registers that thread with RunningOperations. It
 * forwards the backup's progress through queued calls and spins a local event loop until the
 * thread ends, then logs the result and warns on failure.
 */
#include "app/ui/workers/exit_backup.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QStringList>
#include <QThread>

#include "app/database/scoped_session.h"
#include "app/services/backup_service.h"
#include "app/ui/prompts.h"
#include "app/ui/workers/running_operations.h"
#include "app/utils/logger.h"

namespace orv {

namespace {

// A progress window the user cannot close: the work it shows must finish.
class ClosingProgress : public QProgressDialog {
public:
    // There is no cancel control. With autoClose and autoReset off the window stays up when the
    // value reaches the maximum, and a minimum duration of 0 shows it at once.
    ClosingProgress(const QString& title, const QString& label, int maximum, QWidget* parent)
        : QProgressDialog(label, QString(), 0, maximum, parent) {
        setWindowTitle(title);
        setObjectName(QStringLiteral("closingProgress"));
        setWindowModality(Qt::ApplicationModal);
        setCancelButton(nullptr);
        setAutoClose(false);
        setAutoReset(false);
        setMinimumDuration(0);
        setMinimumWidth(420);
        setValue(0);
    }

protected:
    // Ignoring the close request and dropping Escape, which a dialog would take as reject, are
    // what make the window uncloseable.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) return;
        QProgressDialog::keyPressEvent(event);
    }
};

}  // namespace

void wait_for_running_operations(QWidget* parent) {
    auto& operations = RunningOperations::instance();
    if (!operations.busy()) return;
    ORV_LOG_INFO("Waiting for running operations to finish before closing.");
    // A range of 0 to 0 turns the bar into a busy indicator rather than a percentage.
    ClosingProgress progress(QStringLiteral("Please Wait"),
                             QStringLiteral("Waiting for running operations to finish..."), 0,
                             parent);
    progress.show();
    operations.wait_all([&progress](const std::vector<QString>& lines) {
        QStringList text{QStringLiteral("Waiting for running operations to finish:")};
        for (const auto& line : lines) text << line;
        progress.setLabelText(text.join(QLatin1Char('\n')));
    });
}

bool make_exit_backup(QWidget* parent, const QString& company_code, std::int64_t company_id,
                      const QString& user_name, SecurityVault* vault) {
    const QString label = QStringLiteral("Backing up the books before closing...");
    ClosingProgress progress(QStringLiteral("Backup on Exit"), label, 100, parent);
    progress.show();

    BackupService::BackupResult result;
    // result and progress are captured by reference, which holds only because this function waits
    // for the thread before either goes out of scope.
    QThread* thread =
        QThread::create([&result, &progress, company_code, company_id, user_name, vault] {
            try {
                BackupService service(std::nullopt, vault);
                result = service.create_backup(
                    std::nullopt, std::nullopt, company_code, company_id, user_name, false,
                    [&progress](int percent, const QString& text) {
                        // Taken on the worker thread so the queued call can name the tracked
                        // thread; the widget and the registry are touched only on the interface
                        // thread where that call runs.
                        QThread* self = QThread::currentThread();
                        QMetaObject::invokeMethod(
                            &progress,
                            [&progress, self, percent, text] {
                                progress.setValue(std::clamp(percent, 0, 100));
                                progress.setLabelText(text);
                                RunningOperations::instance().set_progress(self, text);
                            },
                            Qt::QueuedConnection);
                    });
            } catch (const std::exception& e) {
                // An exception becomes an ordinary failed result, handled below like any other
                // failure.
                result = {false, {}, QString::fromUtf8(e.what())};
            }
            ScopedSession::remove();
        });
    QEventLoop loop;
    // Connected before start so the end cannot be missed; while it waits, the loop also delivers
    // the queued progress updates.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    RunningOperations::instance().track(thread, label);
    if (!thread->isFinished()) loop.exec();
    // finished is emitted before the thread has fully stopped; wait() is what makes the delete
    // that follows safe.
    thread->wait();
    delete thread;
    progress.hide();

    if (result.success) {
        ORV_LOG_INFO("Backup on exit created: {}", result.archive_path);
        return true;
    }
    const QString error = result.message.value_or(QStringLiteral("Backup operation failed."));
    ORV_LOG_ERROR("Backup on exit failed: {}", error);
    prompts().warning(parent, QStringLiteral("Backup on Exit"),
                      QStringLiteral("The backup made when closing failed:\n%1\n\nThe program "
                                     "closes without it.")
                          .arg(error));
    return false;
}

}  // namespace orv
