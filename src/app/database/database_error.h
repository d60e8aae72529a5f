#pragma once

#include <stdexcept>
#include <string>

namespace orv {

// An error reported by SQLite. `code` is the extended result code.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, int code)
        : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// A violated NOT NULL, UNIQUE, CHECK or FOREIGN KEY constraint.
class IntegrityError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The database stayed locked by another writer for longer than the busy timeout.
class BusyError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

}  // namespace orv
