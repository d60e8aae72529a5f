#pragma once

#include <vector>

#include <QFrame>
#include <QString>

namespace orv {

// Sales against purchases per period as pairs of bars, painted with QPainter
// in the light or dark look.
class TrendBarChart : public QFrame {
    Q_OBJECT
public:
    struct Bar {
        QString label;
        double sales = 0;
        double purchases = 0;
    };

    explicit TrendBarChart(QWidget* parent = nullptr);

    // Replaces the bars and repaints; an empty list leaves the previous bars.
    void set_data(const std::vector<Bar>& bars);
    // "dark", or anything else for light.
    void apply_theme(const QString& theme_name);

    const std::vector<Bar>& bars() const { return bars_; }
    // The axis top: the largest value, but at least 10,000.
    double scale() const;
    // An axis label: "₹62,500" below 100,000, else thousands as "₹125k".
    static QString axis_label(double value);

    static constexpr int PAD_LEFT = 60, PAD_RIGHT = 30, PAD_TOP = 40, PAD_BOTTOM = 40;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Bar> bars_;
    bool dark_ = true;
};

}  // namespace orv
