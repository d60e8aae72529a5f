/*
 * Paints a ring chart of shares with a centre caption and figure, and a legend to the right, in
 * the palette's light or dark colours. set_data stores the slices and centre texts and asks for a
 * repaint. paintEvent sizes the ring from the widget's width and height and sweeps the positive
 * slices clockwise from 12 o'clock. It shrinks the centre figure to fit the hole and lists every
 * slice, zero or negative ones too, with its rounded percent. total() and is_empty() both ignore
 * negatives, so the ring, the legend and the empty state agree.
 */
#include "app/ui/widgets/donut_pie_chart.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/theme/palette.h"
#include "app/ui/widgets/chart_style.h"

namespace orv {

DonutPieChart::DonutPieChart(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("donutFrame"));
    setMinimumHeight(240);
    apply_theme(QStringLiteral("dark"));
}

void DonutPieChart::set_data(const std::vector<Slice>& slices, const QString& center_label,
                             const QString& center_value) {
    // An empty list keeps the previous slices and texts, so once the chart has had data it never
    // returns to having none.
    if (slices.empty()) return;
    slices_ = slices;
    center_label_ = center_label;
    center_value_ = center_value;
    update();
}

void DonutPieChart::apply_theme(const QString& theme_name) {
    // The returned flag is kept in dark_, which selects every palette colour of the next paint.
    dark_ = apply_chart_frame_theme(*this, theme_name);
}

bool DonutPieChart::is_empty() const {
    return std::none_of(slices_.begin(), slices_.end(), [](const Slice& s) { return s.value > 0; });
}

double DonutPieChart::total() const {
    double sum = 0;
    // A negative figure (an overdrawn bank) has no share of the ring.
    for (const auto& s : slices_) sum += std::max(0.0, s.value);
    return sum;
}

QStringList DonutPieChart::legend_texts() const {
    QStringList out;
    const double sum = total();
    for (const auto& s : slices_) {
        // Each share is of the clipped total: values 300, 100 and -50 give 75%, 25% and 0%, and
        // with no positive value every slice reads 0%.
        const double percent = sum > 0 ? std::max(0.0, s.value) / sum * 100 : 0;
        out << QStringLiteral("%1 (%2%)").arg(s.label).arg(std::nearbyint(percent), 0, 'f', 0);
    }
    return out;
}

void DonutPieChart::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor title = theme::qcolor("text", dark_);
    const QColor text = theme::qcolor("header_section_text", dark_);
    const QColor inner = theme::qcolor("card_bg", dark_);

    p.setPen(title);
    p.setFont(chart_font(10, true));
    p.drawText(QPointF(20, 24), QStringLiteral("Revenue & Flow Distribution"));
    if (slices_.empty()) return;
    const double sum = total();

    // The radius is whichever bound is tighter: at 500 by 240 it is min(140, 76.8) = 76.8, the
    // hole 49.92, centred at (160, 134.4).
    const double outer = std::min(width() * 0.28, height() * 0.32);
    const double hole = outer * 0.65;
    const QPointF centre(width() * 0.32, height() * 0.56);
    const QRectF outer_rect(centre.x() - outer, centre.y() - outer, outer * 2, outer * 2);
    const QRectF inner_rect(centre.x() - hole, centre.y() - hole, hole * 2, hole * 2);

    if (is_empty()) {
        // Nothing to share out: a plain ring that says so, not equal slices.
        QPainterPath ring;
        ring.addEllipse(outer_rect);
        ring.addEllipse(inner_rect);
        p.fillPath(ring, theme::qcolor("empty_ring", dark_));
    }
    // Qt counts angles anticlockwise from 3 o'clock: 12 o'clock is 90 degrees,
    // and a clockwise sweep is negative.
    double start = 90;
    for (const auto& s : slices_) {
        if (sum <= 0) break;
        if (s.value <= 0) continue;
        // Values 300 and 100 give spans of 270 and 90 degrees: the first runs from 90 to -180, the
        // second from -180 to -270, closing the circle.
        const double span = s.value / sum * 360;
        QPainterPath ring;
        ring.arcMoveTo(outer_rect, start);
        // The outer arc runs clockwise and the inner arc back the other way, so the closed path is
        // a single band around the hole.
        ring.arcTo(outer_rect, start, -span);
        ring.arcTo(inner_rect, start - span, span);
        ring.closeSubpath();
        p.setPen(QPen(inner, 2));
        p.setBrush(theme::qcolor(s.color.toStdString(), dark_));
        p.drawPath(ring);
        start -= span;
    }

    p.setPen(text);
    p.setFont(chart_font(8));
    p.drawText(QRectF(centre.x() - hole, centre.y() - 14, hole * 2, 14), Qt::AlignCenter,
               is_empty() ? QStringLiteral("No figures yet") : center_label_);
    // A large figure steps down in size rather than run over the ring.
    p.setPen(title);
    QFont value_font = chart_font(10, true);
    // Half-point steps down from 10 stop at 6, so a figure still wider than the hole at 6 points
    // is drawn at 6.
    while (value_font.pointSizeF() > 6 &&
           QFontMetricsF(value_font).horizontalAdvance(center_value_) > hole * 2 - 6) {
        value_font.setPointSizeF(value_font.pointSizeF() - 0.5);
    }
    p.setFont(value_font);
    p.drawText(QRectF(centre.x() - hole, centre.y(), hole * 2, 20), Qt::AlignCenter, center_value_);

    const QStringList legend = legend_texts();
    const double x = width() * 0.60;
    double y = height() * 0.35;
    p.setFont(chart_font(9));
    // One legend row per slice in list order, 26 pixels apart from 35% of the height down, each
    // text taken by index from legend_texts, which has one entry per slice.
    for (size_t i = 0; i < slices_.size(); ++i) {
        QPainterPath swatch;
        swatch.addRoundedRect(QRectF(x, y, 10, 10), 2, 2);
        p.fillPath(swatch, theme::qcolor(slices_[i].color.toStdString(), dark_));
        p.setPen(text);
        p.drawText(QRectF(x + 18, y - 5, width() - x - 18, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   legend[qsizetype(i)]);
        y += 26;
    }
}

}  // namespace orv
