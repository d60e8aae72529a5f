#pragma once

#include <QFont>
#include <QFrame>
#include <QString>

namespace orv {

// What the painted charts share: their font and their card-like frame.
QFont chart_font(double points, bool bold = false);
// Styles `frame` (by its object name) as a chart card of the theme; true for dark.
bool apply_chart_frame_theme(QFrame& frame, const QString& theme_name);

}  // namespace orv
