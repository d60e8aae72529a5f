/*
 * Turns entries into the text the sinks write, and carries what spdlog's message cannot hold. The
 * logger publishes a LogRecord on its thread through a Scope around the synchronous spdlog call.
 * Each sink then calls resolve, which returns that record for the matching message or rebuilds a
 * plainer one from the message alone.
 */
#include "app/utils/log_record.h"

#include <chrono>

#include <fmt/format.h>

namespace orv {

namespace {

// Per thread, so a sink running on another thread never sees it; null when nothing is published.
thread_local const LogRecord* published_record = nullptr;

constexpr std::string_view THIS_FILE_SUFFIX = "src/app/utils/log_record.cpp";

// The project root as this very file was compiled ("/home/x/orvessa/"); empty
// when the compiler was given a path we cannot recognise.
std::string_view project_root() {
    constexpr std::string_view here = __FILE__;
    // A relative __FILE__ equal to the suffix leaves an empty root, which log_component treats as
    // unknown.
    if (here.size() >= THIS_FILE_SUFFIX.size() &&
        here.substr(here.size() - THIS_FILE_SUFFIX.size()) == THIS_FILE_SUFFIX) {
        return here.substr(0, here.size() - THIS_FILE_SUFFIX.size());
    }
    return {};
}

// trace folds into DEBUG; critical and any other value become CRITICAL.
LogLevel from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug:
            return LogLevel::DEBUG;
        case spdlog::level::info:
            return LogLevel::INFO;
        case spdlog::level::warn:
            return LogLevel::WARNING;
        case spdlog::level::err:
            return LogLevel::ERROR;
        default:
            return LogLevel::CRITICAL;
    }
}

}  // namespace

std::string LogRecord::time_text() const {
    using namespace std::chrono;
    const auto tp = local_time.time_point();
    const auto day = floor<days>(tp);
    const year_month_day ymd{day};
    // Milliseconds since local midnight, giving exactly three fraction digits.
    const hh_mm_ss hms{floor<milliseconds>(tp - day)};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       hms.hours().count(), hms.minutes().count(), hms.seconds().count(),
                       hms.subseconds().count());
}

std::string LogRecord::level_text() const {
    // CRITICAL fills the eight columns exactly and INFO gets four trailing spaces, so the
    // separators after the level line up.
    return fmt::format("{:<8}", log_level_name(level));
}

std::string LogRecord::location_text() const {
    return fmt::format("{}:{}:{}", component, function, line);
}

std::string LogRecord::application_line() const {
    return fmt::format("{} | {} | {} - {}", time_text(), level_text(), location_text(), message);
}

std::string LogRecord::audit_line() const {
    return fmt::format("{} | AUDIT | {}", time_text(), message);
}

// Saving the previous record lets nested scopes unwind in reverse order.
LogRecord::Scope::Scope(const LogRecord& record) : previous_(published_record) {
    published_record = &record;
}

LogRecord::Scope::~Scope() {
    published_record = previous_;
}

const LogRecord& LogRecord::resolve(const spdlog::details::log_msg& msg, LogRecord& fallback) {
    // Matched by address and length, not by text, so an equal message from another logger on this
    // thread is rebuilt instead.
    if (published_record != nullptr && published_record->message.data() == msg.payload.data() &&
        published_record->message.size() == msg.payload.size()) {
        return *published_record;
    }
    fallback.level = from_spdlog(msg.level);
    fallback.local_time =
        DateTime(std::chrono::floor<std::chrono::microseconds>(msg.time)).to_local();
    fallback.component =
        msg.source.filename != nullptr ? log_component(msg.source.filename) : std::string();
    fallback.function = msg.source.funcname != nullptr ? msg.source.funcname : "";
    fallback.line = msg.source.line;
    fallback.message = std::string_view(msg.payload.data(), msg.payload.size());
    fallback.audit = false;
    // A rebuilt record has no audit mark and no report, so audit.log and the report text never get
    // a foreign entry.
    fallback.report = nullptr;
    return fallback;
}

std::string log_component(std::string_view source_file) {
    std::string path(source_file);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string_view rel = path;
    const std::string_view root = project_root();
    // Worked: /x/src/app/database/engine.cpp with an unknown root takes the /src/ branch, then
    // loses src/ and .cpp and becomes app.database.engine.
    if (!root.empty() && rel.substr(0, root.size()) == root) {
        rel.remove_prefix(root.size());
    } else if (const auto at = rel.rfind("/src/"); at != std::string_view::npos) {
        rel.remove_prefix(at + 1);
    } else if (rel.substr(0, 4) != "src/") {
        // Outside any recognisable tree: the file name alone.
        if (const auto slash = rel.rfind('/'); slash != std::string_view::npos) {
            rel.remove_prefix(slash + 1);
        }
    }
    if (rel.substr(0, 4) == "src/") {
        rel.remove_prefix(4);
    }
    const auto slash = rel.rfind('/');
    const auto dot = rel.rfind('.');
    // The dot counts only after the last slash, so a dotted folder name is not cut.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        rel = rel.substr(0, dot);
    }
    std::string component(rel);
    for (char& c : component) {
        if (c == '/') {
            c = '.';
        }
    }
    return component;
}

}  // namespace orv
