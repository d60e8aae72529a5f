#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace orv {

// A short-lived message at the bottom of a window. It is drawn as an overlay
// child of the parent's window (not a window of its own), so it shows the
// same on every window system. Several at once stack upwards.
class ToastNotification : public QFrame {
    Q_OBJECT
public:
    ToastNotification(const QString& message, const QString& severity = QStringLiteral("info"),
                      QWidget* parent = nullptr, int duration_ms = 3500);

    // "success", "error", "warning" or "info" (anything else).
    QString kind() const { return kind_; }
    QLabel* message_label() const { return message_label_; }
    QPushButton* close_button() const { return close_button_; }

    // Horizontally centred in `parent`, `parent` height minus own height minus
    // 35 px from its top, never closer than 20 px to it (parent coordinates).
    static QPoint placement(const QSize& parent_size, const QSize& toast_size);
    // Places the toasts showing on `host` one above the other, the oldest at
    // the bottom, each where placement() puts it if it were alone.
    static void restack(QWidget* host);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool closing_ = false;
    QString kind_;
    QLabel* message_label_ = nullptr;
    QPushButton* close_button_ = nullptr;
};

// Creates and shows a toast on `parent` and returns it.
ToastNotification* show_toast(QWidget* parent, const QString& message,
                              const QString& severity = QStringLiteral("info"));

}  // namespace orv
