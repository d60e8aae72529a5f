#pragma once

#include <filesystem>

#include <QString>

namespace orv {

// Small choices of this computer's users, kept beside the books and never in
// them: the theme each user picked, the folder invoices are saved to. A
// restored or copied book does not carry them, and a missing or unreadable
// file only means the defaults.
class LocalPreferences {
public:
    // `file` defaults to "preferences.ini" in the settings' data directory.
    LocalPreferences();
    explicit LocalPreferences(std::filesystem::path file);

    // A value of the whole installation (the last theme used at the login).
    QString value(const QString& key, const QString& fallback = {}) const;
    void set_value(const QString& key, const QString& value);

    // A value of one user, by login name.
    QString user_value(const QString& username, const QString& key,
                       const QString& fallback = {}) const;
    void set_user_value(const QString& username, const QString& key, const QString& value);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace orv
