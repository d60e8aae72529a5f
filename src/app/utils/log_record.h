#pragma once

#include <string>
#include <string_view>

#include <spdlog/details/log_msg.h>

#include "app/utils/date_time.h"
#include "app/utils/exception_report.h"
#include "app/utils/log_level.h"

namespace orv {

// One log entry as our sinks see it. spdlog's log_msg has no room for the audit
// mark, the exception report or our clock's local time, so the logger publishes
// the full record on its thread for the duration of the (synchronous) spdlog call.
struct LogRecord {
    LogLevel level = LogLevel::INFO;
    DateTime local_time;
    std::string component;  // "app.database.engine"
    std::string_view function;
    int line = 0;
    std::string_view message;
    bool audit = false;
    const ExceptionReport* report = nullptr;

    std::string time_text() const;      // "2026-01-31 14:05:09.123"
    std::string level_text() const;     // the name padded to eight characters
    std::string location_text() const;  // "app.database.engine:init_db:42"
    // "{time} | {level} | {location} - {message}", without a line break.
    std::string application_line() const;
    // "{time} | AUDIT | {message}", without a line break.
    std::string audit_line() const;

    // Publishes a record to the sinks running on this thread until destroyed.
    class Scope {
    public:
        explicit Scope(const LogRecord& record);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const LogRecord* previous_;
    };

    // The record published for msg, or one rebuilt into `fallback` from msg alone
    // (an entry that reached the sink through some other spdlog logger).
    static const LogRecord& resolve(const spdlog::details::log_msg& msg, LogRecord& fallback);
};

// The emitting component of a source file: its path below src/ (or below the
// project root for files outside src/), '/' turned into '.', no extension.
std::string log_component(std::string_view source_file);

}  // namespace orv
