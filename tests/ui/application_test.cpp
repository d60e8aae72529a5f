#include <gtest/gtest.h>

#include <fstream>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include "app/config/settings.h"
#include "app/ui/application.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("handler exploded");
        return QObject::event(e);
    }
};

TEST(ExceptionHook, LogsCriticalWithTheReportAndShowsTheErrorBox) {
    setup_logging(get_settings().LOG_DIR());
    QString title, text;
    set_error_box_presenter([&](const QString& t, const QString& x) {
        title = t;
        text = x;
    });
    try {
        throw std::runtime_error("disk on fire");
    } catch (...) {
        exception_hook(std::current_exception());
    }
    EXPECT_EQ(title, "Unexpected Application Error");
    EXPECT_EQ(text,
              "An unexpected error occurred in the application:\n\ndisk on fire\n\n"
              "Technical details have been written to logs/error.log.");
    flush_logging();
    const std::string errors = read_all(get_settings().LOG_DIR() / "error.log");
    EXPECT_NE(errors.find("| CRITICAL |"), std::string::npos);
    EXPECT_NE(errors.find("Uncaught Application Exception:"), std::string::npos);
    EXPECT_NE(errors.find("disk on fire"), std::string::npos);
}

TEST(ExceptionHook, AnErrorInAnEventHandlerDoesNotEndTheEventLoop) {
    int shown = 0;
    set_error_box_presenter([&](const QString&, const QString&) { ++shown; });
    ASSERT_NE(qobject_cast<Application*>(QCoreApplication::instance()), nullptr);
    Thrower target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    bool ran_after = false;
    QTimer::singleShot(0, [&] {
        ran_after = true;
        QCoreApplication::exit(7);
    });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(ran_after);
    set_error_box_presenter(nullptr);
}

}  // namespace
}  // namespace orv
