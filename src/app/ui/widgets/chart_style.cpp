/*
 * Shares the font and themed card frame of painted charts; the frame's colours come from the
 * palette roles card_bg and card_border.
 */
#include "app/ui/widgets/chart_style.h"
#include "app/ui/theme/palette.h"

namespace orv {

QFont chart_font(double points, bool bold) {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

bool apply_chart_frame_theme(QFrame& frame, const QString& theme_name) {
    // Only the exact lower-case "dark" picks dark colours; "Dark" gives light ones.
    const bool dark = theme_name == QLatin1String("dark");
    frame.setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; "
                                       "border-radius: 10px; }")
                            .arg(frame.objectName(), theme::color("card_bg", dark),
                                 theme::color("card_border", dark)));
    frame.update();
    return dark;
}

}  // namespace orv
