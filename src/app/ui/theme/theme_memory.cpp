#include "app/ui/theme/theme_memory.h"

#include "app/config/local_preferences.h"
#include "app/ui/theme/palette.h"

namespace orv::theme {
namespace {

const QString KEY = QStringLiteral("theme");

// Only the two names go back into the interface: a hand-edited file with
// anything else reads as the default.
QString checked(const QString& stored, const QString& fallback) {
    const QString name = stored.trimmed().toLower();
    return name == QLatin1String("light") || name == QLatin1String("dark") ? name : fallback;
}

}  // namespace

QString last_used(const LocalPreferences& preferences) {
    return checked(preferences.value(KEY), QStringLiteral("light"));
}

QString remembered_for(const LocalPreferences& preferences, const QString& username) {
    return checked(preferences.user_value(username, KEY), last_used(preferences));
}

void remember(LocalPreferences& preferences, const QString& username, const QString& theme_name) {
    preferences.set_user_value(username, KEY, normalised(theme_name));
    note_used(preferences, theme_name);
}

void note_used(LocalPreferences& preferences, const QString& theme_name) {
    preferences.set_value(KEY, normalised(theme_name));
}

}  // namespace orv::theme
