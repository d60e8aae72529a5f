#include <gtest/gtest.h>

#include <QImage>

#include "app/ui/theme/palette.h"
#include "app/ui/widgets/donut_pie_chart.h"
#include "app/ui/widgets/trend_bar_chart.h"

namespace orv {
namespace {

QImage render(QWidget& w, int width, int height) {
    w.resize(width, height);
    w.ensurePolished();
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    w.render(&image);
    return image;
}

bool bluish(QRgb c) {
    return qRed(c) < 70 && qBlue(c) > 190;
}
bool amber(QRgb c) {
    return qRed(c) > 200 && qBlue(c) < 50;
}

TEST(TrendBarChart, AxisLabelsRoundAsTheyShould) {
    TrendBarChart chart;
    chart.set_data({{"Jan", 250000, 1000}});
    ASSERT_EQ(chart.scale(), 250000);
    QStringList labels;
    for (int i = 0; i <= 4; ++i) labels << TrendBarChart::axis_label(chart.scale() * i / 4);
    EXPECT_EQ(labels, QStringList({"₹0", "₹62,500", "₹125k", "₹188k", "₹250k"}));

    // Small figures are drawn against 10,000.
    chart.set_data({{"Jan", 900, 4000}, {"Feb", 0, 0}});
    EXPECT_EQ(chart.scale(), 10000);
    EXPECT_EQ(TrendBarChart::axis_label(chart.scale()), "₹10,000");
    const std::pair<double, const char*> cases[] = {
        {2500.5, "₹2,500"}, {2501.5, "₹2,502"}, {99999.4, "₹99,999"}, {100000, "₹100k"},
        {112500, "₹112k"},  {113500, "₹114k"},  {1234567, "₹1235k"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(TrendBarChart::axis_label(value), text) << value;

    // An empty list keeps the bars there were.
    chart.set_data({});
    EXPECT_EQ(chart.bars().size(), 2u);
}

TEST(TrendBarChart, PaintsBarsToScaleInBothThemes) {
    // 600 x 300: plot from x 60 to 570 and y 40 to 260; two slots of 255 px,
    // bars 22 px wide either side of x 187.5 and 442.5.
    TrendBarChart chart;
    chart.set_data({{"A", 10000, 5000}, {"B", 0, 2500}});
    struct Look {
        const char* theme;
        QRgb background, grid;
    };
    for (const Look& look : {Look{"dark", qRgb(0x1e, 0x29, 0x3b), qRgb(0x33, 0x41, 0x55)},
                             Look{"light", qRgb(0xff, 0xff, 0xff), qRgb(0xe2, 0xe8, 0xf0)}}) {
        SCOPED_TRACE(look.theme);
        chart.apply_theme(look.theme);
        const QImage image = render(chart, 600, 300);
        EXPECT_EQ(image.pixel(20, 285), look.background);
        EXPECT_EQ(image.pixel(300, 260), look.grid);  // the base line, solid
        EXPECT_TRUE(bluish(image.pixel(174, 45)));    // full height: the top of the plot
        EXPECT_TRUE(bluish(image.pixel(174, 250)));
        EXPECT_EQ(image.pixel(200, 140), look.background);  // half height ends at y 150
        EXPECT_TRUE(amber(image.pixel(200, 160)));
        EXPECT_EQ(image.pixel(431, 250), look.background);  // no sales in B
        EXPECT_EQ(image.pixel(454, 200), look.background);  // a quarter ends at y 205
        EXPECT_TRUE(amber(image.pixel(454, 230)));
    }

    // Too small to hold a plot: only the frame.
    chart.apply_theme("light");
    const QImage tiny = render(chart, 80, 60);
    EXPECT_EQ(tiny.pixel(40, 30), qRgb(0xff, 0xff, 0xff));
}

TEST(DonutPieChart, PaintsSlicesClockwiseFromTwelveInBothThemes) {
    // 400 x 300: centre (128, 168), ring between radii 62.4 and 96.
    DonutPieChart chart;
    chart.set_data({{"A", 1, "series_payable"}, {"B", 3, "series_profit"}});
    const QRgb a = theme::qcolor("series_payable").rgb();
    const QRgb b = theme::qcolor("series_profit").rgb();
    EXPECT_EQ(chart.legend_texts(), QStringList({"A (25%)", "B (75%)"}));
    EXPECT_EQ(chart.center_label(), "Total");
    for (const auto& [theme, background] :
         {std::pair{"dark", qRgb(0x1e, 0x29, 0x3b)}, std::pair{"light", qRgb(0xff, 0xff, 0xff)}}) {
        SCOPED_TRACE(theme);
        chart.apply_theme(theme);
        const QImage image = render(chart, 400, 300);
        EXPECT_EQ(image.pixel(184, 112), a);  // the first quarter, top right
        EXPECT_EQ(image.pixel(72, 112), b);   // then round to the top left
        EXPECT_EQ(image.pixel(128, 240), b);
        EXPECT_EQ(image.pixel(80, 168), background);  // the hole
        EXPECT_EQ(image.pixel(128, 40), background);  // outside the ring
        EXPECT_EQ(image.pixel(243, 110), a);          // the legend's first swatch
    }

    // Percentages are whole numbers, rounded half to even as the legend shows them.
    chart.set_data({{"A", 1, "series_payable"}, {"B", 7, "series_profit"}}, "Liquid Cash",
                   "₹ 0.00");
    EXPECT_EQ(chart.legend_texts(), QStringList({"A (12%)", "B (88%)"}));
    EXPECT_EQ(chart.center_label(), "Liquid Cash");

    // A negative figure (an overdrawn bank) takes no share of the ring.
    chart.set_data(
        {{"A", 1, "series_payable"}, {"B", 3, "series_profit"}, {"C", -5, "series_cash"}});
    EXPECT_EQ(chart.legend_texts(), QStringList({"A (25%)", "B (75%)", "C (0%)"}));
    EXPECT_EQ(render(chart, 400, 300).pixel(184, 112), a);
    chart.set_data({});
    EXPECT_EQ(chart.slices().size(), 3u);
}

TEST(DonutPieChart, ShowsAnEmptyRingWhenEveryFigureIsNil) {
    // Not four equal slices of nothing: a plain ring in the empty colour.
    DonutPieChart chart;
    chart.set_data({{"Sales", 0, "series_sales"},
                    {"Cash", 0, "series_profit"},
                    {"Receivables", -10, "series_receivable"},
                    {"Stock", 0, "series_stock"}},
                   "Liquid Cash", "₹ 0.00");
    EXPECT_TRUE(chart.is_empty());
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        chart.apply_theme(theme);
        const QImage image = render(chart, 400, 300);
        const QRgb ring = theme::qcolor("empty_ring", QString(theme) == "dark").rgb();
        for (const QPoint at : {QPoint(184, 112), QPoint(72, 112), QPoint(128, 240)}) {
            EXPECT_EQ(image.pixel(at), ring) << at.x() << "," << at.y();
        }
    }
    chart.set_data({{"Sales", 0, "series_sales"}, {"Cash", 0.01, "series_profit"}});
    EXPECT_FALSE(chart.is_empty());
}

}  // namespace
}  // namespace orv
