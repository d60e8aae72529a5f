#pragma once

#include <exception>

#include <QString>

namespace orv {

// What a user is told about a failure: the system's and SQLite's errors in
// plain words, on one line of readable length. The full text is the caller's
// to log.
class ErrorText {
public:
    static QString for_user(const std::exception& error);
    static QString for_user(const std::exception_ptr& error);
};

}  // namespace orv
