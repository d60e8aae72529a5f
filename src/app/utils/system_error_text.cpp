#include "app/utils/system_error_text.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace orv {

namespace fs = std::filesystem;

QString SystemErrorText::cause(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        switch (error.value()) {
            case EACCES:
            case EPERM:
                return QStringLiteral("permission denied");
            case EROFS:
                return QStringLiteral("the disk is read-only");
            case ENOSPC:
                return QStringLiteral("the disk is full");
#ifdef EDQUOT
            case EDQUOT:
                return QStringLiteral("the disk quota is used up");
#endif
            case ENOTDIR:
                return QStringLiteral("a part of the path is a file, not a folder");
            case ENOENT:
                return QStringLiteral("it does not exist");
            case EEXIST:
                return QStringLiteral("a file of that name is in the way");
            case EIO:
                return QStringLiteral("the disk reported an input/output error");
            default:
                break;
        }
    }
    return QString::fromStdString(error.message());
}

std::optional<QString> SystemErrorText::folder_problem(const fs::path& folder) {
    const QString name = QString::fromStdString(folder.string());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        return QStringLiteral("Cannot create the folder %1: %2.").arg(name, cause(ec));
    }
    if (!fs::is_directory(folder, ec)) {
        return QStringLiteral("%1 is not a folder.").arg(name);
    }
    // Writing is the only sure test (permissions, a read-only disk, quotas).
    const std::string probe = (folder / ".orvessa-write-test-XXXXXX").string();
    std::string buffer(probe.begin(), probe.end());
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        return QStringLiteral("Cannot write to the folder %1: %2.")
            .arg(name, cause(std::error_code(errno, std::generic_category())));
    }
    ::close(fd);
    ::unlink(buffer.c_str());
    return std::nullopt;
}

QString SystemErrorText::one_line(QString text, int max_chars) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text = text.trimmed();
    if (max_chars > 1 && text.size() > max_chars) {
        text = text.left(max_chars - 1).trimmed() + QChar(0x2026);
    }
    return text;
}

}  // namespace orv
