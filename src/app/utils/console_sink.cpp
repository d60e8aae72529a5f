/*
 * A spdlog sink that formats each record from LogRecord and writes it straight to a C stream. It
 * writes either the plain application line or one with ANSI colour sequences around time, level,
 * location and message. spdlog's base_sink holds its mutex around sink_it_ and flush_, so lines
 * from different threads do not interleave.
 */
#include "app/utils/console_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "app/utils/log_record.h"

namespace orv {

namespace {

constexpr std::string_view RESET = "\x1b[0m";
constexpr std::string_view GREEN = "\x1b[32m";
constexpr std::string_view CYAN = "\x1b[36m";

std::string_view level_colour(LogLevel level) {
    switch (level) {
        case LogLevel::DEBUG:
            return "\x1b[1;34m";
        case LogLevel::INFO:
            return "\x1b[1m";
        case LogLevel::WARNING:
            return "\x1b[1;33m";
        case LogLevel::ERROR:
            return "\x1b[1;31m";
        case LogLevel::CRITICAL:
            return "\x1b[1;41m";
    }
    // Reached only for a level outside the switch; the reset sequence leaves the text uncoloured.
    return RESET;
}

void append_coloured(std::string& out, std::string_view colour, std::string_view text) {
    out += colour;
    out += text;
    out += RESET;
}

}  // namespace

ConsoleSink::ConsoleSink(std::FILE* stream, bool colour) : stream_(stream), colour_(colour) {}

bool ConsoleSink::is_terminal(std::FILE* stream) {
    if (stream == nullptr) {
        return false;
    }
    const int fd = fileno(stream);
    // A stream without a descriptor, or one redirected to a file or pipe, is not a terminal.
    return fd >= 0 && isatty(fd) == 1;
}

bool ConsoleSink::stderr_available() {
    // fcntl with F_GETFD fails when the descriptor is not open, as in a process started without
    // standard error.
    return stderr != nullptr && fileno(stderr) >= 0 && fcntl(fileno(stderr), F_GETFD) != -1;
}

void ConsoleSink::sink_it_(const spdlog::details::log_msg& msg) {
    if (stream_ == nullptr) {
        return;
    }
    LogRecord fallback;
    const LogRecord& record = LogRecord::resolve(msg, fallback);
    std::string line;
    if (colour_) {
        const std::string_view colour = level_colour(record.level);
        // The extra room covers the colour sequences and separators around the message.
        line.reserve(record.message.size() + 96);
        append_coloured(line, GREEN, record.time_text());
        line += " | ";
        append_coloured(line, colour, record.level_text());
        line += " | ";
        append_coloured(line, CYAN, record.location_text());
        line += " - ";
        append_coloured(line, colour, record.message);
    } else {
        line = record.application_line();
    }
    line += '\n';
    // A console that has gone away is no reason to fail the caller.
    std::fwrite(line.data(), 1, line.size(), stream_);
    // Flushed after each line so every entry appears at once, even on a buffered stream.
    std::fflush(stream_);
}

void ConsoleSink::flush_() {
    if (stream_ != nullptr) {
        std::fflush(stream_);
    }
}

}  // namespace orv
