#include "app/ui/widgets/toast_notification.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>

namespace orv {
namespace {

struct Kind {
    const char* name;
    const char* dark_accent;
    const char* bright_accent;
    const char* icon;
};

const Kind& kind_of(const QString& severity) {
    static const Kind kinds[] = {
        {"success", "#047857", "#10b981", "✓"},
        {"error", "#b91c1c", "#ef4444", "✕"},
        {"warning", "#b45309", "#f59e0b", "⚠"},
        {"info", "#1d4ed8", "#38bdf8", "ℹ"},
    };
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
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(
        QStringLiteral("QFrame#toastFrame { background-color: #0f172a; border: 2px solid %1; "
                       "border-radius: 10px; }"
                       "QFrame#toastFrame QLabel { background: transparent; border: none; }")
            .arg(QLatin1String(k.bright_accent)));

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setColor(QColor(0, 0, 0, 160));
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);

    auto* icon = new QLabel(QString::fromUtf8(k.icon), this);
    icon->setFixedSize(28, 28);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: #ffffff; "
                                       "font-size: 14px; font-weight: 800; border-radius: 14px; "
                                       "border: 1px solid %2; }")
                            .arg(QLatin1String(k.dark_accent), QLatin1String(k.bright_accent)));
    layout->addWidget(icon);

    message_label_ = new QLabel(message, this);
    message_label_->setTextFormat(Qt::PlainText);
    message_label_->setWordWrap(true);
    message_label_->setMaximumWidth(460);
    // A wrapped label would otherwise be sized narrow and break short messages.
    QFont message_font = message_label_->font();
    message_font.setPixelSize(13);
    message_font.setWeight(QFont::DemiBold);
    message_label_->setMinimumWidth(
        std::min(460, QFontMetrics(message_font).horizontalAdvance(message) + 8));
    message_label_->setStyleSheet(
        QStringLiteral("QLabel { color: #ffffff; font-size: 13px; font-weight: 600; }"));
    layout->addWidget(message_label_, 1);

    close_button_ = new QPushButton(QStringLiteral("✕"), this);
    close_button_->setFixedSize(22, 22);
    close_button_->setCursor(Qt::PointingHandCursor);
    close_button_->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: #94a3b8; font-size: 11px; "
                       "font-weight: 700; border: none; border-radius: 11px; padding: 0px; }"
                       "QPushButton:hover { background-color: #334155; color: #ffffff; }"));
    connect(close_button_, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close_button_);

    adjustSize();
    if (QWidget* host = parentWidget()) {
        move(placement(host->size(), size()));
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.topLeft() + placement(area.size(), size()));
    }
    show();
    raise();
    QTimer::singleShot(duration_ms, this, &QWidget::close);
}

QPoint ToastNotification::placement(const QSize& parent_size, const QSize& toast_size) {
    const int x = (parent_size.width() - toast_size.width()) / 2;
    const int y = std::max(20, parent_size.height() - toast_size.height() - 35);
    return {x, y};
}

ToastNotification* show_toast(QWidget* parent, const QString& message, const QString& severity) {
    return new ToastNotification(message, severity, parent);
}

}  // namespace orv
