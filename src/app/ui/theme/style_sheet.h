#pragma once

#include <QString>

namespace orv {

// The application style sheet: the light one when `theme_name` is "light" in
// any letter case, the dark one for anything else.
QString get_theme_stylesheet(const QString& theme_name = QStringLiteral("dark"));

}  // namespace orv
