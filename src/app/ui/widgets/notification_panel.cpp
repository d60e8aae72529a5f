/*
 * Builds a pop-up panel of alerts: a heading with the count, up to SHOWN alert rows in a list, and
 * a footer chosen by how many alerts there are. Each list item stores its index into shown_, the
 * copy of the alerts on display. Clicking an item emits alert_chosen with that alert and closes
 * the panel, which deletes itself on close.
 */
#include "app/ui/widgets/notification_panel.h"
#include "app/ui/theme/palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orv {
namespace {

QLabel* plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One alert: severity tag and title over the message.
QWidget* alert_row(const Notification& n, bool dark, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(3);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    // Only a severity of "Critical", in any letter case, takes the critical colour; every other
    // severity is drawn in the warning colour.
    const bool critical = n.severity.compare(QLatin1String("Critical"), Qt::CaseInsensitive) == 0;
    auto* tag = plain(n.severity.toUpper(), row);
    tag->setStyleSheet(QStringLiteral("background-color: %1; color: %2; font-size: 9px; "
                                      "font-weight: 800; padding: 2px 6px; border-radius: 4px;")
                           .arg(theme::color(critical ? "alert_critical" : "alert_warning", dark),
                                theme::color("on_accent", dark)));
    top->addWidget(tag, 0, Qt::AlignVCenter);
    auto* title = plain(n.title, row);
    title->setStyleSheet(theme::fill(QStringLiteral("font-size: 12px; font-weight: 700; "
                                                    "color: ${text}; background: transparent;"),
                                     dark));
    top->addWidget(title, 1);
    column->addLayout(top);
    auto* message = plain(n.message, row);
    message->setWordWrap(true);
    message->setStyleSheet(theme::fill(
        QStringLiteral("font-size: 11px; color: ${text_muted}; background: transparent;"), dark));
    column->addWidget(message);
    // The row ignores the mouse so clicks reach the list item beneath and itemClicked fires.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

}  // namespace

// Gives "• [SEVERITY] title" with the message on the next line indented by two spaces; the
// constructor uses it as each row's tooltip.
QString NotificationPanel::entry_text(const Notification& alert) {
    return QStringLiteral("• [%1] %2\n  %3")
        .arg(alert.severity.toUpper(), alert.title, alert.message);
}

NotificationPanel::NotificationPanel(const std::vector<Notification>& alerts, bool is_dark,
                                     QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("notificationPanel"));
    // With WA_DeleteOnClose the panel deletes itself after close(), so callers must not keep its
    // pointer once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);
    setStyleSheet(theme::fill(
        QStringLiteral("QFrame#notificationPanel { background-color: ${chrome_bg}; border: 1px "
                       "solid ${border_strong}; border-radius: 10px; }"
                       "QListWidget { background: transparent; border: none; outline: none; }"
                       "QListWidget::item { border-radius: 6px; margin-bottom: 2px; "
                       "border-bottom: 1px solid ${table_item_line}; }"
                       "QListWidget::item:hover { background-color: ${panel_hover_bg}; }"
                       "QListWidget::item:selected { background-color: ${panel_hover_bg}; }"),
        is_dark));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    heading_ = plain(alerts.empty() ? QStringLiteral("Notifications")
                                    : QStringLiteral("Active Alerts (%1)").arg(alerts.size()),
                     this);
    heading_->setStyleSheet(theme::fill(QStringLiteral("font-size: 14px; font-weight: 800; "
                                                       "color: ${text}; background: transparent;"),
                                        is_dark));
    layout->addWidget(heading_);

    list_ = new QListWidget(this);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Only the first SHOWN alerts are listed; any beyond them are only counted in the footer.
    shown_.assign(alerts.begin(), alerts.begin() + std::min<size_t>(alerts.size(), SHOWN));
    int height = 0;
    for (size_t i = 0; i < shown_.size(); ++i) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, int(i));
        item->setToolTip(entry_text(shown_[i]));
        auto* row = alert_row(shown_[i], is_dark, list_);
        // The panel's fixed 420 less its two 14-pixel side margins and 8 more gives 384 pixels,
        // fixed so heightForWidth can size the wrapped message.
        row->setFixedWidth(420 - 28 - 8);
        // A row whose layout reports no height for its width falls back to its size hint.
        item->setSizeHint(QSize(row->width(), row->heightForWidth(row->width()) > 0
                                                  ? row->heightForWidth(row->width())
                                                  : row->sizeHint().height()));
        list_->setItemWidget(item, row);
        // The extra 2 matches the items' 2px bottom margin in the style sheet.
        height += item->sizeHint().height() + 2;
    }
    // Three rows of 50 pixels sum to 156 and give a 160-pixel list; the list is capped at 420
    // pixels and scrolls past that.
    list_->setFixedHeight(std::min(height + 4, 420));
    list_->setVisible(!shown_.empty());
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int i = item->data(Qt::UserRole).toInt();
        if (i < 0 || i >= int(shown_.size())) return;
        // Copied before close(), since close() leads to the panel's deletion and with it shown_.
        const Notification chosen = shown_[size_t(i)];
        emit alert_chosen(chosen);
        close();
    });
    layout->addWidget(list_);

    QString footer;
    // Three cases: no alerts; more alerts than rows, where the excess is counted (14 alerts over
    // 10 rows reads "…and 4 more"); or every alert listed.
    if (alerts.empty()) {
        footer = QStringLiteral("No new unread notifications. All systems healthy!");
    } else if (alerts.size() > shown_.size()) {
        footer = QStringLiteral("…and %1 more. All alerts are now marked as read.")
                     .arg(alerts.size() - shown_.size());
    } else {
        footer = QStringLiteral("All alerts are now marked as read. Click one to open its record.");
    }
    footer_ = plain(footer, this);
    footer_->setWordWrap(true);
    footer_->setStyleSheet(theme::fill(
        QStringLiteral("font-size: 11px; color: ${text_muted}; background: transparent;"),
        is_dark));
    layout->addWidget(footer_);
    // Fits the panel's height to the heading, list and footer, while the width stays at 420.
    adjustSize();
}

}  // namespace orv
