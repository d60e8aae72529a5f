#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace orv {

inline constexpr const char* APP_VERSION_TEXT = "1.0.0";

// The frameless window shown while the database is opened at start.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

    // Shows `message`, the clamped percentage and, when not empty, `detail`;
    // paints at once although start-up work keeps the thread busy.
    void set_progress(const QString& message, int value, const QString& detail = QString());

    QLabel* status_label() const { return status_label_; }
    QLabel* percent_badge() const { return percent_badge_; }
    QLabel* detail_label() const { return detail_label_; }
    QProgressBar* progress_bar() const { return progress_bar_; }
    QLabel* logo_label() const { return logo_label_; }

private:
    QLabel* status_label_ = nullptr;
    QLabel* percent_badge_ = nullptr;
    QLabel* detail_label_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QLabel* logo_label_ = nullptr;
};

}  // namespace orv
