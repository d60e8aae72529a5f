#pragma once

#include <exception>
#include <string>

namespace orv {

// What is known about an exception when it is logged: written to error.log
// below the entry that carries it.
struct ExceptionReport {
    std::string type;     // e.g. "orv::ValidationError"
    std::string message;  // what() of the exception
    std::string stack;    // stack text when the thrower or catcher recorded one; may be empty

    // "type: message", then the stack on the following lines.
    std::string to_text() const;

    // Type and message of a caught exception (the stack is left empty: C++
    // exceptions carry none). A null pointer gives an "unknown" report.
    static ExceptionReport from_exception(const std::exception_ptr& error);
};

}  // namespace orv
