#pragma once

#include <QString>

namespace orv {

// The operating system's store of secrets, by service name and key. Every
// call returns within a bounded time; a store that cannot be reached fails.
class CredentialStore {
public:
    enum class Status { OK, NOT_FOUND, FAILED };
    struct Reply {
        Status status = Status::FAILED;
        QString value;  // the secret, for a successful read
        QString error;  // what went wrong, for NOT_FOUND and FAILED

        bool ok() const { return status == Status::OK; }
    };

    virtual ~CredentialStore() = default;
    virtual Reply read(const QString& service, const QString& key) = 0;
    virtual Reply write(const QString& service, const QString& key, const QString& value) = 0;
    // A missing entry is NOT_FOUND.
    virtual Reply remove(const QString& service, const QString& key) = 0;
};

}  // namespace orv
