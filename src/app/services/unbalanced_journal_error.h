#pragma once

#include <stdexcept>

#include <QString>

namespace orv {

// The debits and credits of a voucher differ; nothing was written.
class UnbalancedJournalError : public std::runtime_error {
public:
    explicit UnbalancedJournalError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace orv
