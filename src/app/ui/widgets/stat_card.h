#pragma once

#include <optional>

#include <QFrame>
#include <QLabel>

namespace orv {

// One key figure with its title, a sub-line and an optional trend pill.
class StatCard : public QFrame {
    Q_OBJECT
public:
    StatCard(const QString& title, const QString& value, const QString& subtitle = QString(),
             const QString& icon = QStringLiteral("📊"), const QString& trend = QString(),
             bool trend_positive = true,
             const QString& accent_color = QStringLiteral("series_sales"),
             QWidget* parent = nullptr);

    void apply_theme(const QString& theme_name);
    // The sub-line changes only when a new one is given.
    void update_value(const QString& new_value,
                      const std::optional<QString>& new_subtitle = std::nullopt);

    QString accent_color;  // a palette role
    QString trend;
    bool trend_positive = true;

    QLabel* title_label() const { return title_label_; }
    QLabel* value_label() const { return value_label_; }
    QLabel* subtitle_label() const { return subtitle_label_; }
    QLabel* trend_label() const { return trend_label_; }

private:
    QLabel* icon_label_ = nullptr;
    QLabel* title_label_ = nullptr;
    QLabel* value_label_ = nullptr;
    QLabel* subtitle_label_ = nullptr;
    QLabel* trend_label_ = nullptr;
};

}  // namespace orv
