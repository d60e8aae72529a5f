/*
 * Paints sales and purchases per period as pairs of gradient bars over a five-line grid, with a
 * title, a two-entry legend and a period label under each pair. set_data stores the bars and asks
 * for a repaint. paintEvent reads them together with dark_, which apply_theme takes from the
 * chart-frame theme helper. scale() sets the one axis top that every bar height and grid label is
 * measured against. When every bar is zero or below, a hint is drawn on a patch of background in
 * the middle of the plot, and the period labels still appear.
 */
#include "app/ui/widgets/trend_bar_chart.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/theme/palette.h"
#include "app/ui/widgets/chart_style.h"

namespace orv {
namespace {

// Fills a bar with a vertical gradient from the top colour to the bottom colour. The corner radius
// is at most 4 px and at most half the shorter side, so a bar 3 px tall gets a radius of 1.5 and
// its corners never overlap.
void rounded_bar(QPainter& p, const QRectF& rect, const QColor& top, const QColor& bottom) {
    // A value of 0 gives a zero-height rect, and that draws nothing at all rather than a sliver.
    if (rect.height() <= 0) return;
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    QPainterPath path;
    const double radius = std::min(4.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, gradient);
}

}  // namespace

TrendBarChart::TrendBarChart(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chartFrame"));
    setMinimumHeight(240);
    // Drawn in the dark look until apply_theme is called with another name.
    apply_theme(QStringLiteral("dark"));
}

void TrendBarChart::set_data(const std::vector<Bar>& bars) {
    // So bars_ can be empty at paint time only before the first non-empty call, and paintEvent
    // then draws just the frame.
    if (bars.empty()) return;
    bars_ = bars;
    update();
}

void TrendBarChart::apply_theme(const QString& theme_name) {
    dark_ = apply_chart_frame_theme(*this, theme_name);
}

double TrendBarChart::scale() const {
    double top = 10000;
    // Example: bars of 6,000 and 8,500 leave the top at 10,000, while one purchase of 62,500
    // raises it to 62,500. Negative values never lower it.
    for (const auto& b : bars_) top = std::max({top, b.sales, b.purchases});
    return top;
}

QString TrendBarChart::axis_label(double value) {
    // Whole numbers rounded half to even, with commas between thousands.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Example: 62,500 gives "₹62,500". 125,000 takes the other branch: 125,000 / 1000 = 125,
    // giving "₹125k". 100,000 itself already uses the k form, "₹100k".
    if (value < 100000)
        return QStringLiteral("₹") + english.toString(std::nearbyint(value), 'f', 0);
    return QStringLiteral("₹") + QString::number(std::nearbyint(value / 1000), 'f', 0) +
           QLatin1Char('k');
}

void TrendBarChart::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const double plot_w = width() - PAD_LEFT - PAD_RIGHT;
    const double plot_h = height() - PAD_TOP - PAD_BOTTOM;
    // This also keeps the slot division below from dividing by zero bars.
    if (plot_w <= 0 || plot_h <= 0 || bars_.empty()) return;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor title = theme::qcolor("text", dark_);
    const QColor text = theme::qcolor("header_section_text", dark_);
    const QColor grid = theme::qcolor("border", dark_);

    p.setPen(title);
    p.setFont(chart_font(10, true));
    p.drawText(QPointF(60, 24), QStringLiteral("Monthly Revenue & Expense Comparison"));

    // The legend starts 220 px in from the right edge: a 30 px margin plus 190 px for both
    // entries, with the second entry 70 px after the first.
    const double legend_x = width() - 30 - 190;
    p.setFont(chart_font(8));
    const auto legend = [&](double x, const char* role, const QString& label) {
        QPainterPath swatch;
        swatch.addRoundedRect(QRectF(x, 14, 12, 12), 3, 3);
        p.fillPath(swatch, theme::qcolor(role, dark_));
        p.setPen(text);
        p.drawText(QRectF(x + 18, 10, 60, 20), Qt::AlignLeft | Qt::AlignVCenter, label);
    };
    legend(legend_x, "series_sales", QStringLiteral("Sales"));
    legend(legend_x + 70, "series_purchases", QStringLiteral("Purchases"));

    const double top = scale();
    const double bottom_y = PAD_TOP + plot_h;
    p.setFont(chart_font(8));
    for (int i = 0; i <= 4; ++i) {
        // Five lines at 0, ¼, ½, ¾ and the full top. With a top of 10,000 they read ₹0, ₹2,500,
        // ₹5,000, ₹7,500 and ₹10,000. Only the baseline (i == 0) is solid.
        const double value = top * i / 4;
        // On a pixel's centre, so that a 1 px line stays crisp.
        const double y = std::floor(bottom_y - plot_h * i / 4) + 0.5;
        QPen pen(grid, 1, i == 0 ? Qt::SolidLine : Qt::DashLine);
        p.setPen(pen);
        p.drawLine(QPointF(PAD_LEFT, y), QPointF(PAD_LEFT + plot_w, y));
        p.setPen(text);
        p.drawText(QRectF(8, y - 8, PAD_LEFT - 10, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   axis_label(value));
    }

    // Negative values count as nothing here, just as they are drawn as zero-height bars below.
    const bool empty = std::all_of(bars_.begin(), bars_.end(),
                                   [](const Bar& b) { return b.sales <= 0 && b.purchases <= 0; });
    if (empty) {
        // On a patch of the background, so that no grid line runs through it.
        const QString hint = QStringLiteral("No sales or purchases in these months");
        p.setFont(chart_font(9));
        QRectF box = p.fontMetrics().boundingRect(hint).toRectF().adjusted(-8, -3, 8, 3);
        box.moveCenter(QPointF(PAD_LEFT + plot_w / 2, PAD_TOP + plot_h / 2));
        p.fillRect(box, theme::qcolor("card_bg", dark_));
        p.setPen(text);
        p.drawText(box, Qt::AlignCenter, hint);
    }

    // Example: a 600 px plot with 12 bars gives slot 50 and bar_w min(22, 17.5) = 17.5. The first
    // centre is 85, so sales spans 65.5–83 and purchases spans 87–104.5, 2 px either side of the
    // centre.
    const double slot = plot_w / double(bars_.size());
    const double bar_w = std::min(22.0, slot * 0.35);
    p.setFont(chart_font(9));
    for (size_t i = 0; i < bars_.size(); ++i) {
        const auto& b = bars_[i];
        const double centre = PAD_LEFT + slot * (double(i) + 0.5);
        // A value equal to top reaches PAD_TOP exactly. Anything below 0 is clamped to zero
        // height.
        const double sales_h = std::max(0.0, b.sales) / top * plot_h;
        const double purchases_h = std::max(0.0, b.purchases) / top * plot_h;
        rounded_bar(p, QRectF(centre - 2 - bar_w, bottom_y - sales_h, bar_w, sales_h),
                    theme::qcolor("series_sales", dark_),
                    theme::qcolor("series_sales_deep", dark_));
        rounded_bar(p, QRectF(centre + 2, bottom_y - purchases_h, bar_w, purchases_h),
                    theme::qcolor("series_purchases", dark_),
                    theme::qcolor("series_purchases_deep", dark_));
        p.setPen(text);
        // Each label is centred in its whole slot, 8 px below the baseline.
        p.drawText(QRectF(PAD_LEFT + slot * double(i), bottom_y + 8, slot, 24), Qt::AlignCenter,
                   b.label);
    }
}

}  // namespace orv
