#pragma once

#include <vector>

#include <QFrame>
#include <QString>

namespace orv {

// Shares of a whole as a ring with a centre figure and a legend, painted with
// QPainter in the light or dark look.
class DonutPieChart : public QFrame {
    Q_OBJECT
public:
    struct Slice {
        QString label;
        double value = 0;
        QString color;  // a palette role ("series_sales")
    };

    explicit DonutPieChart(QWidget* parent = nullptr);

    // Replaces the slices and the centre texts and repaints; an empty list is ignored.
    void set_data(const std::vector<Slice>& slices,
                  const QString& center_label = QStringLiteral("Total"),
                  const QString& center_value = QString());
    // "dark", or anything else for light.
    void apply_theme(const QString& theme_name);

    const std::vector<Slice>& slices() const { return slices_; }
    const QString& center_label() const { return center_label_; }
    const QString& center_value() const { return center_value_; }
    // "{label} ({percent}%)" of each slice, the percent rounded to a whole number.
    QStringList legend_texts() const;
    // True when no slice has a positive value: the ring is drawn empty and
    // says so instead of sharing the whole out equally.
    bool is_empty() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double total() const;

    std::vector<Slice> slices_;
    QString center_label_ = QStringLiteral("Total");
    QString center_value_;
    bool dark_ = true;
};

}  // namespace orv
