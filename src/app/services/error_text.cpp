#include "app/services/error_text.h"

#include <filesystem>

#include <sqlite3.h>

#include "app/database/database_error.h"
#include "app/utils/system_error_text.h"

namespace orv {
namespace {

// SQLite's short texts ("attempt to write a readonly database") in the words
// of the books; codes that are about the data keep their own message.
std::optional<QString> database_text(const DatabaseError& e) {
    switch (e.code() & 0xff) {
        case SQLITE_READONLY:
            return QStringLiteral(
                "The books cannot be written: the database file or its folder "
                "is read-only.");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("The books are busy in another program; try again in a moment.");
        case SQLITE_FULL:
            return QStringLiteral("The disk is full: the books cannot be written.");
        case SQLITE_IOERR:
            return QStringLiteral("The disk reported an error while reading or writing the books.");
        case SQLITE_CORRUPT:
            return QStringLiteral("The database file is damaged; restore it from a backup.");
        case SQLITE_NOTADB:
            return QStringLiteral("The file opened as the books is not a database.");
        case SQLITE_CANTOPEN:
            return QStringLiteral(
                "The database file cannot be opened: its folder is missing or "
                "not readable.");
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return QStringLiteral("The books cannot be used: permission denied.");
        default:
            return std::nullopt;
    }
}

}  // namespace

QString ErrorText::for_user(const std::exception& error) {
    if (const auto* db = dynamic_cast<const DatabaseError*>(&error)) {
        if (auto text = database_text(*db)) return *text;
    }
    if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        const QString cause = SystemErrorText::cause(fs_error->code());
        if (!fs_error->path1().empty()) {
            return SystemErrorText::one_line(
                QStringLiteral("Cannot use %1: %2.")
                    .arg(QString::fromStdString(fs_error->path1().string()), cause));
        }
        return SystemErrorText::one_line(cause.left(1).toUpper() + cause.mid(1) + QLatin1Char('.'));
    }
    return SystemErrorText::one_line(QString::fromUtf8(error.what()));
}

QString ErrorText::for_user(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return for_user(e);
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

}  // namespace orv
