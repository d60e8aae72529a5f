#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "app/utils/date_time.h"
#include "app/utils/log_record.h"

namespace orv {

// A log file that is moved aside when it would pass a size, under its name with
// the file's creation time inserted before the extension
// ("application_2026-01-31_14-05-09_123456.log"), optionally packed into a ZIP
// archive, so the current file always has the plain name. Rotated files older
// than the retention period are deleted when the sink starts and at each rotation.
// Failures are reported to spdlog's error handler; they never reach the caller.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // The text to write for a record, line break included, or nothing to skip it.
    using LineBuilder = std::function<std::optional<std::string>(const LogRecord&)>;

    struct Policy {
        std::uintmax_t max_bytes = 10 * 1024 * 1024;
        std::chrono::hours retention = std::chrono::days(30);
        bool compress = false;  // rotated files become "<rotated name>.zip"
    };

    RotatingFileSink(std::filesystem::path file, Policy policy, LineBuilder build_line);
    ~RotatingFileSink() override;

    const std::filesystem::path& file() const { return file_; }

    // Whether a file name in the same directory is one of this sink's rotated
    // files (plain or zipped).
    bool is_rotated_name(const std::string& name) const;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    bool open_current();
    void close_current();
    // Returns an error text when something went wrong; writing goes on regardless.
    std::optional<std::string> rotate();
    std::filesystem::path unused_rotated_name() const;
    void remove_expired();

    std::filesystem::path file_;
    Policy policy_;
    LineBuilder build_line_;
    std::string stem_;
    std::string extension_;
    std::FILE* out_ = nullptr;
    std::uintmax_t size_ = 0;
    DateTime created_;  // local time the current file was started
};

}  // namespace orv
