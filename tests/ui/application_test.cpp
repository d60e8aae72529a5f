/*
 * Tests exception_hook, the handler for exceptions that escape the program. It must write a
 * critical report to error.log and pass a title and a plain-language text to the error box
 * presenter. Each test installs a presenter lambda with set_error_box_presenter, and that lambda
 * records what would have been shown. The tests cover the full report, how system errors are
 * reworded and shortened, and whether the Application event loop keeps running after an event
 * handler throws. The last test resets the presenter because its lambda captures locals.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include "app/config/settings.h"
#include "app/database/database_error.h"
#include "app/ui/application.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

// Reads the whole file into one string. A file that cannot be opened gives an empty string, so the
// find checks that use it then fail.
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Throws only for QEvent::User, so posting that event type makes an exception escape event
// dispatch. Every other event goes to QObject's own handling.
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
    // Stores the title and text instead of showing a real box, so the test can compare them.
    set_error_box_presenter([&](const QString& t, const QString& x) {
        title = t;
        text = x;
    });
    // Throwing and catching gives std::current_exception a live exception_ptr, as an
    // uncaught-exception handler would receive.
    try {
        throw std::runtime_error("disk on fire");
    } catch (...) {
        exception_hook(std::current_exception());
    }
    EXPECT_EQ(title, "Unexpected Application Error");
    EXPECT_EQ(text,
              "An unexpected error occurred in the application:\n\ndisk on fire\n\n"
              "Technical details have been written to logs/error.log.");
    // Flushes first so buffered log lines are in the file before it is read.
    flush_logging();
    const std::string errors = read_all(get_settings().LOG_DIR() / "error.log");
    EXPECT_NE(errors.find("| CRITICAL |"), std::string::npos);
    EXPECT_NE(errors.find("Uncaught Application Exception:"), std::string::npos);
    EXPECT_NE(errors.find("disk on fire"), std::string::npos);
}

TEST(ExceptionHook, SystemErrorsReachTheBoxInPlainWordsOnOneLine) {
    setup_logging(get_settings().LOG_DIR());
    QString text;
    set_error_box_presenter([&](const QString&, const QString& x) { text = x; });
    // These 518 characters are "first line\nsecond " plus 500 x's. The expected box text turns the
    // newline into a space and keeps 299 characters ("first line second " and 281 x's) plus an
    // ellipsis, 300 in all.
    const QString long_text = QStringLiteral("first line\nsecond ") + QString(500, 'x');
    struct Case {
        std::function<void()> raise;
        QString shown;
    };
    // Each case pairs a thrown error with the text expected in the box: SQLite's read-only and
    // disk-full codes, a filesystem error that carries a path, and a text too long for one line.
    const std::vector<Case> cases = {
        {[] { throw DatabaseError("attempt to write a readonly database", SQLITE_READONLY); },
         "The books cannot be written: the database file or its folder is read-only."},
        {[] { throw DatabaseError("database or disk is full", SQLITE_FULL); },
         "The disk is full: the books cannot be written."},
        {[] {
             throw std::filesystem::filesystem_error(
                 "cannot create directories", "/srv/books/logs",
                 std::make_error_code(std::errc::permission_denied));
         },
         "Cannot use /srv/books/logs: permission denied."},
        {[&] { throw std::runtime_error(long_text.toStdString()); },
         "first line second " + QString(281, 'x') + QChar(0x2026)},
    };
    // The presenter overwrites text on every round, so each expectation checks only its own case;
    // SCOPED_TRACE labels failures with that case's expected words.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        try {
            c.raise();
        } catch (...) {
            exception_hook(std::current_exception());
        }
        EXPECT_EQ(text, "An unexpected error occurred in the application:\n\n" + c.shown +
                            "\n\nTechnical details have been written to logs/error.log.");
    }
    // The log keeps SQLite's own words.
    flush_logging();
    EXPECT_NE(read_all(get_settings().LOG_DIR() / "error.log")
                  .find("attempt to write a readonly database"),
              std::string::npos);
}

// Needs a running event loop, so the exception must escape Application's event dispatch rather
// than a direct call.
TEST(ExceptionHook, AnErrorInAnEventHandlerDoesNotEndTheEventLoop) {
    int shown = 0;
    set_error_box_presenter([&](const QString&, const QString&) { ++shown; });
    // The check depends on the process's QCoreApplication being orv's Application.
    ASSERT_NE(qobject_cast<Application*>(QCoreApplication::instance()), nullptr);
    Thrower target;
    // postEvent only queues the event; Thrower receives it once exec starts the loop.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    bool ran_after = false;
    // This zero-delay timer is queued after the throwing event, so it fires only if the loop
    // survived the throw. Exiting with 7 shows that exec returned because of this timer.
    QTimer::singleShot(0, [&] {
        ran_after = true;
        QCoreApplication::exit(7);
    });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(ran_after);
    // Clears the presenter so later tests never call a lambda that holds references to this test's
    // finished locals.
    set_error_box_presenter(nullptr);
}

}  // namespace
}  // namespace orv
