#pragma once

#include <cstdio>
#include <mutex>

#include <spdlog/sinks/base_sink.h>

namespace orv {

// Writes application-log lines to a console stream (standard error), coloured
// when asked: time green, level and message in the level's colour, location cyan.
class ConsoleSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    ConsoleSink(std::FILE* stream, bool colour);

    // True when the stream is an open descriptor attached to a terminal.
    static bool is_terminal(std::FILE* stream);
    // True when the process has a usable standard error stream.
    static bool stderr_available();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    std::FILE* stream_;
    bool colour_;
};

}  // namespace orv
