/*
 * Turns an exception held in an exception_ptr into a report with type name and message, and
 * formats it as text together with any stack. from_exception rethrows the exception to reach it by
 * type and demangles the runtime type name through the C++ ABI.
 */
#include "app/utils/exception_report.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace orv {

namespace {

std::string demangle(const char* name) {
    int status = 0;
    // __cxa_demangle allocates the result with malloc, so std::free releases it. On failure the
    // mangled name is returned.
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

}  // namespace

std::string ExceptionReport::to_text() const {
    std::string text = type.empty() ? std::string("unknown exception") : type;
    if (!message.empty()) {
        text += ": ";
        text += message;
    }
    if (!stack.empty()) {
        text += '\n';
        text += stack;
        // Trailing newlines from the stack are trimmed, so the text does not end in an empty line.
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
    }
    return text;
}

ExceptionReport ExceptionReport::from_exception(const std::exception_ptr& error) {
    ExceptionReport report;
    if (!error) {
        report.type = "unknown exception";
        return report;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        report.type = demangle(typeid(e).name());
        report.message = e.what();
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        report.type = type != nullptr ? demangle(type->name()) : std::string("unknown exception");
    }
    return report;
}

}  // namespace orv
