#pragma once

#include <string_view>

#include <QColor>
#include <QString>

namespace orv::theme {

// The one place the interface's colours come from. Every colour has a role
// ("text_muted", "badge_red_bg") with a value in the light and in the dark
// theme; style sheets name roles as ${role}, painting code asks for a QColor.
// Nothing else in the interface writes a colour.

// "light" for "light" in any letter case, "dark" for anything else.
QString normalised(const QString& theme_name);
bool is_dark(const QString& theme_name);

// The theme in force for widgets built from now on (the window switches it).
void set_current(const QString& theme_name);
QString current();
bool current_is_dark();

bool has_role(std::string_view role);
// "#rrggbb" (or "#aarrggbb") of `role`; an unknown role is a programming fault,
// logged, and shown in the text colour rather than not at all.
QString color(std::string_view role, bool dark);
QString color(std::string_view role);
QColor qcolor(std::string_view role, bool dark);
QColor qcolor(std::string_view role);

// `sheet` with every ${role} replaced by that role's colour.
QString fill(const QString& sheet, bool dark);
QString fill(const QString& sheet);

// The roles ${...} in `sheet` names that the palette does not know.
QStringList unknown_roles(const QString& sheet);

}  // namespace orv::theme
