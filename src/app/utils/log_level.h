#pragma once

#include <string_view>

namespace orv {

enum class LogLevel { DEBUG, INFO, WARNING, ERROR, CRITICAL };

// The level's name as it appears in log lines ("WARNING").
constexpr std::string_view log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::DEBUG:
            return "DEBUG";
        case LogLevel::INFO:
            return "INFO";
        case LogLevel::WARNING:
            return "WARNING";
        case LogLevel::ERROR:
            return "ERROR";
        case LogLevel::CRITICAL:
            return "CRITICAL";
    }
    return "INFO";
}

}  // namespace orv
