/*
 * notify funnels any exception that escapes Qt event delivery into exception_hook. The hook builds
 * one report and sends it to the log, to an optional box and to standard error. The box goes
 * through a presenter held in a function-local static, which set_error_box_presenter can replace
 * or empty.
 */
#include "app/ui/application.h"

#include <iostream>

#include <QMessageBox>

#include "app/services/error_text.h"
#include "app/utils/exception_report.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

ErrorBoxPresenter& presenter() {
    // The default presenter shows a parentless modal box. The static is initialised on first use,
    // whether that comes from the hook or from set_error_box_presenter.
    static ErrorBoxPresenter p = [](const QString& title, const QString& text) {
        QMessageBox::critical(nullptr, title, text);
    };
    return p;
}

}  // namespace

void set_error_box_presenter(ErrorBoxPresenter p) {
    presenter() = std::move(p);
}

void exception_hook(const std::exception_ptr& error) {
    const ExceptionReport report = ExceptionReport::from_exception(error);
    const std::string err_msg = report.to_text();
    ORV_LOG_EXCEPTION(LogLevel::CRITICAL, report, "Uncaught Application Exception:\n{}", err_msg);
    // The box is skipped before the Qt application exists or after an empty presenter was set.
    // Anything the presenter throws is swallowed, so the hook itself does not throw.
    if (QCoreApplication::instance() != nullptr && presenter()) {
        const QString text = QStringLiteral(
                                 "An unexpected error occurred in the application:\n\n%1\n\n"
                                 "Technical details have been written to logs/error.log.")
                                 .arg(ErrorText::for_user(error));
        try {
            presenter()(QStringLiteral("Unexpected Application Error"), text);
        } catch (...) {
        }
    }
    std::cerr << err_msg << std::endl;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        exception_hook(std::current_exception());
        // Returning false tells Qt the event was not handled, and the event loop continues.
        return false;
    }
}

}  // namespace orv
