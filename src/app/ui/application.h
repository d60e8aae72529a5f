#pragma once

#include <exception>
#include <functional>

#include <QApplication>

namespace orv {

// Shows the "Unexpected Application Error" box; replaceable so that tests and
// headless runs are never blocked by a modal dialog.
using ErrorBoxPresenter = std::function<void(const QString& title, const QString& text)>;
void set_error_box_presenter(ErrorBoxPresenter presenter);

// The global handler for errors that escape an event handler or start-up:
// logs the report at CRITICAL, shows the error box when the application object
// exists, and prints the report to standard error.
void exception_hook(const std::exception_ptr& error);

// The Qt application whose event delivery routes escaping exceptions to
// exception_hook, so the event loop goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace orv
