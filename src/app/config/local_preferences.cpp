#include "app/config/local_preferences.h"

#include <QSettings>
#include <QUrl>

#include "app/config/settings.h"

namespace orv {
namespace {

QString settings_path(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

// Login names may hold characters QSettings reads as structure ("/", "\\").
QString user_key(const QString& username, const QString& key) {
    return QStringLiteral("users/%1/%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(username)), key);
}

}  // namespace

LocalPreferences::LocalPreferences() : file_(get_settings().DATA_DIR() / "preferences.ini") {}

LocalPreferences::LocalPreferences(std::filesystem::path file) : file_(std::move(file)) {}

QString LocalPreferences::value(const QString& key, const QString& fallback) const {
    const QSettings store(settings_path(file_), QSettings::IniFormat);
    return store.value(QStringLiteral("general/") + key, fallback).toString();
}

void LocalPreferences::set_value(const QString& key, const QString& value) {
    QSettings store(settings_path(file_), QSettings::IniFormat);
    store.setValue(QStringLiteral("general/") + key, value);
    store.sync();
}

QString LocalPreferences::user_value(const QString& username, const QString& key,
                                     const QString& fallback) const {
    const QSettings store(settings_path(file_), QSettings::IniFormat);
    return store.value(user_key(username, key), fallback).toString();
}

void LocalPreferences::set_user_value(const QString& username, const QString& key,
                                      const QString& value) {
    QSettings store(settings_path(file_), QSettings::IniFormat);
    store.setValue(user_key(username, key), value);
    store.sync();
}

}  // namespace orv
