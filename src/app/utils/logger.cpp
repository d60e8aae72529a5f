/*
 * Owns the process-wide logger and the path each entry takes to the sinks. A never-destroyed
 * LoggingState holds the current spdlog logger behind a mutex and the lowest enabled level in an
 * atomic. log_enabled reads only the atomic, so a disabled entry costs no lock and no formatting.
 * dispatch copies the logger under the lock, builds and publishes a LogRecord, and hands the
 * message to spdlog. setup_logging and shutdown_logging swap loggers through install.
 */
#include "app/utils/logger.h"

#include "app/config/settings.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <spdlog/logger.h>

#include "app/utils/clock.h"
#include "app/utils/console_sink.h"
#include "app/utils/log_record.h"
#include "app/utils/rotating_file_sink.h"

namespace orv {

namespace {

constexpr std::uintmax_t MB = 1024 * 1024;
// Above CRITICAL: nothing is enabled.
constexpr int NOTHING_ENABLED = static_cast<int>(LogLevel::CRITICAL) + 1;

// Maps back onto spdlog's levels; the return after the switch covers values outside the enum.
spdlog::level::level_enum to_spdlog(LogLevel level) {
    switch (level) {
        case LogLevel::DEBUG:
            return spdlog::level::debug;
        case LogLevel::INFO:
            return spdlog::level::info;
        case LogLevel::WARNING:
            return spdlog::level::warn;
        case LogLevel::ERROR:
            return spdlog::level::err;
        case LogLevel::CRITICAL:
            return spdlog::level::critical;
    }
    return spdlog::level::info;
}

std::shared_ptr<spdlog::sinks::sink> make_console_sink() {
    auto sink = std::make_shared<ConsoleSink>(stderr, ConsoleSink::is_terminal(stderr));
    // The sink filters at INFO, so DEBUG entries never reach standard error even though the logger
    // lets everything through.
    sink->set_level(spdlog::level::info);
    return sink;
}

// Before setup (and after shutdown) entries go to standard error, if there is one.
std::shared_ptr<spdlog::logger> make_fallback_logger(int& min_level) {
    auto logger = std::make_shared<spdlog::logger>("orvessa");
    logger->set_level(spdlog::level::trace);
    // With no standard error, NOTHING_ENABLED makes log_enabled refuse every level, so callers
    // skip formatting.
    min_level = NOTHING_ENABLED;
    if (ConsoleSink::stderr_available()) {
        logger->sinks().push_back(make_console_sink());
        min_level = static_cast<int>(LogLevel::INFO);
    }
    return logger;
}

struct LoggingState {
    LoggingState() {
        int level = NOTHING_ENABLED;
        logger = make_fallback_logger(level);
        min_level.store(level);
    }
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger;
    std::atomic<int> min_level{NOTHING_ENABLED};
};

// Never destroyed, so that entries logged during static destruction stay safe.
LoggingState& state() {
    // A leaked heap object: the function-local static is built once, thread-safely, and its
    // destructor never runs.
    static auto* instance = new LoggingState();
    return *instance;
}

void install(std::shared_ptr<spdlog::logger> logger, int min_level) {
    std::shared_ptr<spdlog::logger> previous;
    {
        LoggingState& s = state();
        const std::lock_guard lock(s.mutex);
        // Only the swap is under the lock; the old logger's flush below runs without it, so other
        // threads are not held up by file writes.
        previous = std::exchange(s.logger, std::move(logger));
        s.min_level.store(min_level, std::memory_order_relaxed);
    }
    // Threads still logging through the previous logger keep it alive until done.
    if (previous) {
        previous->flush();
    }
}

std::shared_ptr<spdlog::logger> current_logger() {
    LoggingState& s = state();
    const std::lock_guard lock(s.mutex);
    return s.logger;
}

std::optional<std::string> application_text(const LogRecord& record) {
    // Every entry reaching application.log is written, one line each.
    return record.application_line() + '\n';
}

std::optional<std::string> error_text(const LogRecord& record) {
    std::string text = record.application_line() + '\n';
    if (record.report != nullptr) {
        // The report's text follows the entry line, so only error.log carries reports.
        text += record.report->to_text();
        text += '\n';
    }
    return text;
}

std::optional<std::string> audit_text(const LogRecord& record) {
    if (!record.audit) {
        // No text makes the file sink skip the entry, so audit.log gets only audit entries though
        // its level is DEBUG.
        return std::nullopt;
    }
    return record.audit_line() + '\n';
}

std::shared_ptr<spdlog::sinks::sink> make_file_sink(const std::filesystem::path& file,
                                                    RotatingFileSink::Policy policy,
                                                    RotatingFileSink::LineBuilder build,
                                                    spdlog::level::level_enum min_level) {
    auto sink = std::make_shared<RotatingFileSink>(file, policy, std::move(build));
    sink->set_level(min_level);
    return sink;
}

// The plain function name out of a compiler's full signature
// ("void orv::log_audit(const QString&)" gives "log_audit").
std::string_view plain_function_name(std::string_view signature) {
    // Worked: void orv::log_audit(const QString&) is cut at '(' to void orv::log_audit, then after
    // its last ':' or space to log_audit.
    std::string_view name = signature.substr(0, signature.find('('));
    if (const auto cut = name.find_last_of(": "); cut != std::string_view::npos) {
        name.remove_prefix(cut + 1);
    }
    return name.empty() ? signature : name;
}

}  // namespace

void setup_logging() {
    // get_settings or LOG_DIR may throw here, unlike the noexcept overload.
    setup_logging(get_settings().LOG_DIR());
}

void setup_logging(const std::filesystem::path& log_dir, bool to_console) noexcept {
    try {
        std::error_code ec;
        // A failure is ignored: each file sink creates its folder again when it opens its file.
        std::filesystem::create_directories(log_dir, ec);

        auto logger = std::make_shared<spdlog::logger>("orvessa");
        logger->set_level(spdlog::level::trace);
        // A log file that cannot be written is said once, in one line, instead
        // of the library's banner at every entry.
        logger->set_error_handler([](const std::string& message) {
            // One flag shared by every logger this lambda is given to, so the message appears at
            // most once per process; exchange lets only the first call through.
            static std::atomic<bool> said{false};
            if (said.exchange(true) || !ConsoleSink::stderr_available()) return;
            std::fprintf(stderr,
                         "orvessa: the log files cannot be written (%s); entries are lost.\n",
                         message.c_str());
        });
        if (to_console && ConsoleSink::stderr_available()) {
            try {
                logger->sinks().push_back(make_console_sink());
            } catch (...) {
                // Standard error is optional.
            }
        }
        // Rotated past 10 MB, rotated copies kept 30 days and compressed; DEBUG and up.
        logger->sinks().push_back(make_file_sink(log_dir / "application.log",
                                                 {10 * MB, std::chrono::days(30), true},
                                                 application_text, spdlog::level::debug));
        // Filtered at err, so only ERROR and CRITICAL entries land here.
        logger->sinks().push_back(make_file_sink(log_dir / "error.log",
                                                 {5 * MB, std::chrono::days(60), false}, error_text,
                                                 spdlog::level::err));
        logger->sinks().push_back(make_file_sink(log_dir / "audit.log",
                                                 {20 * MB, std::chrono::days(90), false},
                                                 audit_text, spdlog::level::debug));
        install(std::move(logger), static_cast<int>(LogLevel::DEBUG));
    } catch (...) {
        // Out of memory at worst; logging keeps whatever it had.
    }
    // Runs even when setup failed, so it goes to whatever logger is installed, possibly the
    // fallback.
    ORV_LOG_INFO("Logging subsystem initialized successfully.");
}

void shutdown_logging() noexcept {
    int min_level = NOTHING_ENABLED;
    try {
        // Standard error alone at INFO, or nothing when the process has none; the file sinks close
        // when the old logger's last owner lets go.
        auto fallback = make_fallback_logger(min_level);
        install(std::move(fallback), min_level);
    } catch (...) {
        // Nothing sensible is left to do at exit.
    }
}

void flush_logging() noexcept {
    try {
        current_logger()->flush();
    } catch (...) {
        // Failures were already reported by the sinks.
    }
}

bool log_enabled(LogLevel level) noexcept {
    try {
        // Relies on the enum's order from DEBUG to CRITICAL; a min_level one above CRITICAL
        // rejects every level.
        return static_cast<int>(level) >= state().min_level.load(std::memory_order_relaxed);
    } catch (...) {
        return false;  // the state could not even be built
    }
}

void log_message(LogLevel level, const LogLocation& where, std::string_view message) noexcept {
    // Checked before dispatch, so a disabled level builds no record.
    if (log_enabled(level)) {
        detail::dispatch(level, where, message, nullptr, false);
    }
}

void log_with_report(LogLevel level, const LogLocation& where, std::string_view message,
                     const ExceptionReport& report) noexcept {
    if (log_enabled(level)) {
        detail::dispatch(level, where, message, &report, false);
    }
}

void log_audit_line(const QString& message, const std::source_location& where) noexcept {
    if (!log_enabled(LogLevel::INFO)) {
        return;
    }
    try {
        // The UTF-8 buffer outlives dispatch, which only views it.
        const QByteArray utf8 = message.toUtf8();
        const std::string_view function = plain_function_name(where.function_name());
        // The location's strings must outlive the call only; a copy keeps the name terminated.
        const std::string function_name(function);
        const LogLocation location{where.file_name(), function_name.c_str(),
                                   static_cast<int>(where.line())};
        detail::dispatch(LogLevel::INFO, location,
                         std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                         nullptr, true);
    } catch (...) {
        // Out of memory: the entry is lost, the caller goes on.
    }
}

namespace detail {

void dispatch(LogLevel level, const LogLocation& where, std::string_view message,
              const ExceptionReport* report, bool audit) noexcept {
    try {
        // Taken once per entry; a logger swapped in meanwhile serves only later entries.
        const std::shared_ptr<spdlog::logger> logger = current_logger();
        const std::shared_ptr<const Clock> clock = Clock::current();
        // UTC goes to spdlog as the entry's time; the record carries the clock's local time for
        // the written lines.
        const DateTime utc = clock->now_utc();

        LogRecord record;
        record.level = level;
        record.local_time = clock->now_local();
        record.component = log_component(where.file != nullptr ? where.file : "");
        record.function = where.function != nullptr ? where.function : "";
        record.line = where.line;
        record.message = message;
        record.audit = audit;
        record.report = report;
        // Published before and withdrawn after the synchronous log call, so every sink called
        // within it finds this record.
        const LogRecord::Scope published(record);

        // The component string, owned by record, serves as spdlog's file name for the duration of
        // the call.
        const spdlog::source_loc source{record.component.c_str(), where.line, where.function};
        // The payload is handed over as the caller's own buffer, which is what resolve matches the
        // published record against.
        logger->log(std::chrono::system_clock::time_point(utc.time_point()), source,
                    to_spdlog(level), spdlog::string_view_t(message.data(), message.size()));
    } catch (...) {
        // Problems of the log files are the facility's own; callers never see them.
    }
}

}  // namespace detail

}  // namespace orv
