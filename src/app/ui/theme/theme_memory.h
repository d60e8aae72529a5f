#pragma once

#include <QString>

namespace orv {

class LocalPreferences;

// The theme each user chose, kept on this computer beside the books (never in
// them), and the last one used by anyone, which the login shows.
namespace theme {

// The user's own choice; else the last one used here; else "light".
QString remembered_for(const LocalPreferences& preferences, const QString& username);
// The last theme used on this computer ("light" when none).
QString last_used(const LocalPreferences& preferences);
// Keeps `theme_name` ("light"/"dark") as the user's choice and as the last used.
void remember(LocalPreferences& preferences, const QString& username, const QString& theme_name);
// Keeps `theme_name` as the last used only (a window opened in the user's theme).
void note_used(LocalPreferences& preferences, const QString& theme_name);

}  // namespace theme
}  // namespace orv
