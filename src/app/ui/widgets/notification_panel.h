#pragma once

#include <vector>

#include <QFrame>
#include <QLabel>
#include <QListWidget>

#include "app/database/models/notification.h"

namespace orv {

// The bell's drop-down: the unread alerts, newest first (the first eight),
// or the all-clear. Clicking an alert reports it so that the window can show
// its record.
class NotificationPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int SHOWN = 8;

    NotificationPanel(const std::vector<Notification>& alerts, bool is_dark,
                      QWidget* parent = nullptr);

    // "• [WARNING] title" over two blanks and the message, as the entries read.
    static QString entry_text(const Notification& alert);

    QLabel* heading() const { return heading_; }
    QListWidget* list() const { return list_; }
    QLabel* footer() const { return footer_; }
    const std::vector<Notification>& shown() const { return shown_; }

signals:
    void alert_chosen(const Notification& alert);

private:
    QLabel* heading_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* footer_ = nullptr;
    std::vector<Notification> shown_;
};

}  // namespace orv
