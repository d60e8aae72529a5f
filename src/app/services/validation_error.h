#pragma once

#include <stdexcept>
#include <string>

#include <QString>

namespace orv {

// Rejected input or state; the message is shown to the user as it stands.
class ValidationError : public std::runtime_error {
public:
    explicit ValidationError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit ValidationError(const std::string& message) : std::runtime_error(message) {}
    explicit ValidationError(const char* message) : std::runtime_error(message) {}
    QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace orv
