#include "app/ui/ui_helpers.h"

#include <filesystem>

#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/database/models/user.h"
#include "app/ui/theme/palette.h"
#include "app/utils/assets.h"
#include "app/utils/date.h"

namespace orv {

QPixmap load_first_asset(std::initializer_list<const char*> names) {
    std::error_code ec;
    for (const char* name : names) {
        const auto path = get_asset_path(QString::fromLatin1(name));
        QPixmap pixmap;
        if (std::filesystem::exists(path, ec) &&
            pixmap.load(QString::fromStdString(path.string()))) {
            return pixmap;
        }
    }
    return {};
}

QPixmap load_image_file(const std::optional<QString>& path) {
    if (!path || path->isEmpty() || !QFileInfo::exists(*path)) return {};
    QPixmap pixmap;
    pixmap.load(*path);
    return pixmap;
}

QString avatar_initials(const QString& full_name, const QString& username) {
    const QString source = !full_name.trimmed().isEmpty() ? full_name.trimmed()
                           : !username.isEmpty()          ? username
                                                          : QStringLiteral("U");
    return source.left(2).toUpper();
}

void paint_avatar(QLabel* label, const User& user, const std::optional<QString>& photo_path,
                  int size, int font_px) {
    label->setFixedSize(size, size);
    const QPixmap photo = load_image_file(photo_path);
    if (!photo.isNull()) {
        const qreal dpr = label->devicePixelRatioF();
        QPixmap round(QSize(size, size) * dpr);
        round.setDevicePixelRatio(dpr);
        round.fill(Qt::transparent);
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addEllipse(QRectF(1, 1, size - 2, size - 2));
        painter.setClipPath(clip);
        QPixmap scaled = photo.scaled(QSize(size, size) * dpr, Qt::KeepAspectRatioByExpanding,
                                      Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        painter.drawPixmap(
            QPointF((size - scaled.width() / dpr) / 2, (size - scaled.height() / dpr) / 2), scaled);
        painter.setClipping(false);
        painter.setPen(QPen(theme::qcolor("avatar_ring"), 1));
        painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
        painter.end();
        label->setText(QString());
        label->setPixmap(round);
        label->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
        return;
    }
    label->setPixmap(QPixmap());
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setText(avatar_initials(user.full_name, user.username));
    label->setStyleSheet(theme::fill(QStringLiteral("QLabel { background-color: ${avatar_bg}; "
                                                    "color: ${on_accent}; font-size: %1px; "
                                                    "font-weight: 800; border-radius: %2px; "
                                                    "border: none; }")
                                         .arg(font_px)
                                         .arg(size / 2)));
}

QString count_of(long long count, const QString& singular, const QString& plural) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? singular : plural);
}

QDate to_qdate(const Date& date) {
    return QDate(date.year(), int(date.month()), int(date.day()));
}

Date from_qdate(const QDate& date) {
    return Date(date.year(), unsigned(date.month()), unsigned(date.day()));
}

}  // namespace orv
