#include "app/database/sqlite_integrity.h"

#include <QStringList>

#include "app/database/sqlite_connection.h"

namespace orv {

std::optional<QString> SqliteIntegrity::problems(SqliteConnection& connection) {
    const auto rows = connection.query("PRAGMA integrity_check");
    QStringList bad;
    for (const auto& row : rows) {
        const QString text = row.size() > 0 ? value_as_text(row[0]).value_or(QString()) : QString();
        if (text != QLatin1String("ok")) bad << text;
    }
    if (rows.size() == 1 && bad.isEmpty()) return std::nullopt;
    return QStringLiteral("SQLite integrity errors: ") + bad.join(QStringLiteral(", "));
}

SqliteIntegrity::Result SqliteIntegrity::check_file(const std::filesystem::path& db_file,
                                                    bool read_only) {
    std::error_code ec;
    if (!std::filesystem::exists(db_file, ec)) {
        return {false, QStringLiteral("Database file does not exist: ") +
                           QString::fromStdString(db_file.string())};
    }
    try {
        auto conn = SqliteConnection::open(db_file, read_only);
        conn->exec_script("PRAGMA busy_timeout=60000");
        if (auto p = problems(*conn)) return {false, *p};
        return {true, {}};
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
}

}  // namespace orv
