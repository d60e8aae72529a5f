/*
 * Shows a short-lived message pill coloured by severity. With a parent, it becomes a child of the
 * parent's top-level window; without one, it is a frameless on-top window on the primary screen.
 * Each toast deletes itself on close, which its timer or its ✕ button triggers. Toasts on one host
 * are stacked upward from the bottom centre by restack. restack runs when a toast is built and
 * again, deferred, after one closes; closing_ keeps a closing toast out of that pass.
 */
#include "app/ui/widgets/toast_notification.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>

#include "app/ui/theme/palette.h"

namespace orv {
namespace {

// One severity: its lower-case name, two accent palette roles (deep and bright) and its icon
// glyph.
struct Kind {
    const char* name;
    const char* dark_accent;  // palette roles
    const char* bright_accent;
    const char* icon;
};

constexpr int STACK_GAP = 8;

const Kind& kind_of(const QString& severity) {
    static const Kind kinds[] = {
        {"success", "toast_success_deep", "toast_success", "✓"},
        {"error", "toast_error_deep", "toast_error", "✕"},
        {"warning", "toast_warning_deep", "toast_warning", "⚠"},
        {"info", "toast_info_deep", "toast_info", "ℹ"},
    };
    // Matching ignores case. An unknown or empty severity falls through to the info row.
    const QString wanted = severity.toLower();
    for (const auto& k : kinds) {
        if (wanted == QLatin1String(k.name)) return k;
    }
    return kinds[3];
}

}  // namespace

ToastNotification::ToastNotification(const QString& message, const QString& severity,
                                     QWidget* parent, int duration_ms)
    : QFrame(parent ? parent->window() : nullptr) {
    const Kind& k = kind_of(severity);
    kind_ = QString::fromLatin1(k.name);
    setObjectName(QStringLiteral("toastFrame"));
    if (parentWidget() == nullptr) {
        // Without a host, it becomes a top-level tooltip-type window, so no taskbar entry or focus
        // change comes with it.
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }
    setAttribute(Qt::WA_StyledBackground);
    // Closing frees the toast, so a pointer returned by show_toast must not be used after it
    // closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(
        QStringLiteral("QFrame#toastFrame { background-color: %1; border: 2px solid %2; "
                       "border-radius: 10px; }"
                       "QFrame#toastFrame QLabel { background: transparent; border: none; }")
            .arg(theme::color("toast_bg"), theme::color(k.bright_accent)));

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setColor(theme::qcolor("shadow"));
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);

    auto* icon = new QLabel(QString::fromUtf8(k.icon), this);
    icon->setFixedSize(28, 28);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; "
                                       "font-size: 14px; font-weight: 800; border-radius: 14px; "
                                       "border: 1px solid %3; }")
                            .arg(theme::color(k.dark_accent), theme::color("toast_text"),
                                 theme::color(k.bright_accent)));
    layout->addWidget(icon);

    message_label_ = new QLabel(message, this);
    message_label_->setTextFormat(Qt::PlainText);
    message_label_->setWordWrap(true);
    message_label_->setMaximumWidth(460);
    // A wrapped label would otherwise be sized narrow and break short messages.
    QFont message_font = message_label_->font();
    message_font.setPixelSize(13);
    message_font.setWeight(QFont::DemiBold);
    // The minimum width is the text's own width plus 8, capped at 460. A 200px message gets 208px
    // and stays on one line; a longer one wraps at 460.
    message_label_->setMinimumWidth(
        std::min(460, QFontMetrics(message_font).horizontalAdvance(message) + 8));
    message_label_->setStyleSheet(theme::fill(
        QStringLiteral("QLabel { color: ${toast_text}; font-size: 13px; font-weight: 600; }")));
    layout->addWidget(message_label_, 1);

    close_button_ = new QPushButton(QStringLiteral("✕"), this);
    close_button_->setFixedSize(22, 22);
    close_button_->setCursor(Qt::PointingHandCursor);
    close_button_->setStyleSheet(theme::fill(
        QStringLiteral("QPushButton { background: transparent; color: ${toast_close}; "
                       "font-size: 11px; font-weight: 700; border: none; border-radius: 11px; "
                       "padding: 0px; }"
                       "QPushButton:hover { background-color: ${toast_close_hover}; "
                       "color: ${toast_text}; }")));
    connect(close_button_, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close_button_);

    // Sized before placing, so placement and restack use the final size.
    adjustSize();
    if (QWidget* host = parentWidget()) {
        // Re-places this toast and every live sibling, which pushes older ones up.
        restack(host);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // placement is relative to the size, so the screen's available top-left is added.
        move(area.topLeft() + placement(area.size(), size()));
    }
    show();
    raise();
    // The timer's context is the toast, so if the toast is closed earlier by the button, the
    // pending close is dropped with it.
    QTimer::singleShot(duration_ms, this, &QWidget::close);
}

void ToastNotification::closeEvent(QCloseEvent* event) {
    // Marked before the base close, so the restack that follows skips this toast.
    closing_ = true;
    QFrame::closeEvent(event);
    // The ones still showing close the gap.
    if (QWidget* host = parentWidget()) {
        // Deferred to the next event-loop pass, after this close has finished. The QPointer skips
        // the restack if the host is destroyed in between.
        QPointer<QWidget> guard(host);
        QTimer::singleShot(0, host, [guard] {
            if (guard) restack(guard);
        });
    }
}

void ToastNotification::restack(QWidget* host) {
    // Oldest at the bottom, each later one above it: none covers another.
    int lift = 0;
    // Example: two 40px toasts in a 600px-high host. The first goes to y=525 (600-40-35); the
    // second goes to 525-48=477.
    for (auto* toast : host->findChildren<ToastNotification*>(Qt::FindDirectChildrenOnly)) {
        if (toast->closing_) continue;
        QPoint at = placement(host->size(), toast->size());
        // The 20px floor keeps toasts inside the top edge, so many toasts may pile up there.
        at.ry() = std::max(20, at.y() - lift);
        toast->move(at);
        lift += toast->height() + STACK_GAP;
    }
}

QPoint ToastNotification::placement(const QSize& parent_size, const QSize& toast_size) {
    // Centred horizontally, with its bottom 35px above the host's bottom. It is never higher than
    // 20px from the top.
    const int x = (parent_size.width() - toast_size.width()) / 2;
    const int y = std::max(20, parent_size.height() - toast_size.height() - 35);
    return {x, y};
}

ToastNotification* show_toast(QWidget* parent, const QString& message, const QString& severity) {
    // The caller does not own the result; the toast frees itself on close.
    return new ToastNotification(message, severity, parent);
}

}  // namespace orv
