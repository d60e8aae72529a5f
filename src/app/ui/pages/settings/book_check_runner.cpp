#include "app/ui/pages/settings/book_check_runner.h"

#include <exception>
#include <memory>

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>

#include "app/database/session.h"
#include "app/utils/logger.h"

namespace orv {

BookCheckOutcome run_book_check(QWidget* parent, Session& session, std::int64_t company_id) {
    QProgressDialog progress(QStringLiteral("Checking the books..."), QString(), 0, 0, parent);
    progress.setWindowTitle(QStringLiteral("Check the Books"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(300);  // a small book is done before it would show
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    BookCheckOutcome outcome;
    DatabaseEngine& engine = session.engine();
    // The dialog outlives the worker (waited for below); steps still queued
    // when it goes are dropped with it.
    QProgressDialog* shown = &progress;
    std::unique_ptr<QThread> worker(QThread::create([&outcome, &engine, company_id, shown] {
        try {
            // Its own connection: the window's session stays free for the window.
            Session own(engine);
            outcome.report =
                BookCheckService(own).check_books(company_id, [shown](int done, int total) {
                    QMetaObject::invokeMethod(
                        shown,
                        [shown, done, total] {
                            shown->setMaximum(total);
                            shown->setValue(done);
                        },
                        Qt::QueuedConnection);
                });
            own.close();
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        } catch (...) {
            outcome.error = QStringLiteral("Unknown error");
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    if (!outcome.error.isEmpty()) ORV_LOG_ERROR("The check of the books failed: {}", outcome.error);
    return outcome;
}

}  // namespace orv
