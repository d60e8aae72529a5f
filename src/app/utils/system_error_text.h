#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include <QString>

namespace orv {

// Errors of the operating system in words a user can act on, one line each.
class SystemErrorText {
public:
    // "permission denied", "the disk is full"...; the system's own words for the rest.
    static QString cause(const std::error_code& error);
    // Why the program cannot keep its files in `folder` (made with its parents
    // when missing): one line naming the folder and the cause. None when it can.
    static std::optional<QString> folder_problem(const std::filesystem::path& folder);
    // The text on one line (line breaks become spaces), cut to `max_chars`.
    static QString one_line(QString text, int max_chars = 300);
};

}  // namespace orv
