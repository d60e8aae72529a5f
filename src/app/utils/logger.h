#pragma once

#include <filesystem>
#include <source_location>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <QString>

#include "app/utils/exception_report.h"
#include "app/utils/log_level.h"
#include "app/utils/qstring_formatter.h"

namespace orv {

// Where an entry was emitted; the macros below fill it in.
struct LogLocation {
    const char* file;
    const char* function;
    int line;
};

// Configures the sinks: standard error (INFO, when the process has one),
// application.log (DEBUG, 10 MB, 30 days, zipped), error.log (ERROR, 5 MB,
// 60 days) and audit.log (audit entries, 20 MB, 90 days) in log_dir, which is
// created with its parents. Replaces whatever was configured before. Never throws.
// Without `to_console` nothing goes to standard error (a command-line tool
// whose own output is its interface).
void setup_logging(const std::filesystem::path& log_dir, bool to_console = true) noexcept;
// The same in the settings' LOG_DIR. Throws when the settings or the directory
// cannot be had (start-up then ends through the global error handler).
void setup_logging();

// Writes out and closes the log files; later entries go to standard error only,
// as before setup.
void shutdown_logging() noexcept;
void flush_logging() noexcept;

// Whether an entry of this level would reach any sink (lets callers skip work).
bool log_enabled(LogLevel level) noexcept;

void log_message(LogLevel level, const LogLocation& where, std::string_view message) noexcept;
// The report goes to error.log only, on the lines after the entry.
void log_with_report(LogLevel level, const LogLocation& where, std::string_view message,
                     const ExceptionReport& report) noexcept;
// An INFO entry marked as an audit entry: it also goes to audit.log.
void log_audit_line(const QString& message,
                    const std::source_location& where = std::source_location::current()) noexcept;

namespace detail {

void dispatch(LogLevel level, const LogLocation& where, std::string_view message,
              const ExceptionReport* report, bool audit) noexcept;

// Also accepts a temporary, which lives until the end of the logging statement.
inline const ExceptionReport* report_address(const ExceptionReport& report) {
    return &report;
}

template <typename... Args>
void log_format(LogLevel level, const LogLocation& where, const ExceptionReport* report,
                fmt::format_string<Args...> format, Args&&... args) noexcept {
    if (!log_enabled(level)) {
        return;
    }
    try {
        const std::string message = fmt::vformat(format, fmt::make_format_args(args...));
        dispatch(level, where, message, report, false);
    } catch (...) {
        // A formatting failure must not break the caller.
    }
}

}  // namespace detail

}  // namespace orv

#define ORV_LOG_HERE (::orv::LogLocation{__FILE__, __func__, __LINE__})

// ORV_LOG_INFO("Invoice {} saved for {}", number, customer_name); QString arguments work.
#define ORV_LOG_DEBUG(...) \
    ::orv::detail::log_format(::orv::LogLevel::DEBUG, ORV_LOG_HERE, nullptr, __VA_ARGS__)
#define ORV_LOG_INFO(...) \
    ::orv::detail::log_format(::orv::LogLevel::INFO, ORV_LOG_HERE, nullptr, __VA_ARGS__)
#define ORV_LOG_WARNING(...) \
    ::orv::detail::log_format(::orv::LogLevel::WARNING, ORV_LOG_HERE, nullptr, __VA_ARGS__)
#define ORV_LOG_ERROR(...) \
    ::orv::detail::log_format(::orv::LogLevel::ERROR, ORV_LOG_HERE, nullptr, __VA_ARGS__)
#define ORV_LOG_CRITICAL(...) \
    ::orv::detail::log_format(::orv::LogLevel::CRITICAL, ORV_LOG_HERE, nullptr, __VA_ARGS__)
// An entry carrying an ExceptionReport, e.g.
// ORV_LOG_EXCEPTION(LogLevel::CRITICAL, report, "Uncaught Application Exception:\n{}", text).
#define ORV_LOG_EXCEPTION(level, report, ...)                                               \
    ::orv::detail::log_format((level), ORV_LOG_HERE, ::orv::detail::report_address(report), \
                              __VA_ARGS__)
