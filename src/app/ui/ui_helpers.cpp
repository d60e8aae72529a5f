/*
 * Small widget helpers shared by the interface: loading images, drawing user avatars, holding line
 * edits to their column's declared length, showing per-field problems, plural-aware counts and
 * Date/QDate conversion. Colours come from the palette of the theme in force when each helper
 * runs. limit_to_column attaches a LengthNote to the edit and feeds it through textChanged;
 * show_field_problem drives the [invalid="true"] rules of the application style sheet.
 */
#include "app/ui/ui_helpers.h"

#include <algorithm>
#include <filesystem>

#include <QDate>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "app/database/column_lengths.h"
#include "app/database/models/user.h"
#include "app/ui/theme/palette.h"
#include "app/utils/assets.h"
#include "app/utils/date.h"

namespace orv {

// Tries the names in order and returns the first that exists and also decodes; a file that exists
// but fails to load is skipped. With ec, a failing exists check reports through the code instead
// of throwing and counts as absent.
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
    // An unset optional, an empty string or a path to no file gives a null pixmap; a file that
    // cannot be decoded also ends up null, since a failed load leaves the pixmap empty.
    if (!path || path->isEmpty() || !QFileInfo::exists(*path)) return {};
    QPixmap pixmap;
    pixmap.load(*path);
    return pixmap;
}

// Takes the first two characters, not each word's initial: "ana lopez" gives "AN", a blank full
// name with user "bo" gives "BO", a one-letter name gives one letter. Only the full name is
// trimmed.
QString avatar_initials(const QString& full_name, const QString& username) {
    const QString source = !full_name.trimmed().isEmpty() ? full_name.trimmed()
                           : !username.isEmpty()          ? username
                                                          : QStringLiteral("U");
    return source.left(2).toUpper();
}

// With a photo, draws at the label's device pixel ratio so the circle stays sharp on scaled
// screens; the photo is scaled to cover the square and centred, the overflow cut by an ellipse
// inset 1 px. For size 40 at ratio 1, an 80x60 photo becomes 53x40, drawn at x = -6.5. The ring is
// drawn after clipping is off so it sits on the outer half-pixel. Each branch replaces the label's
// sheet, so an earlier avatar's style never lingers.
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
    // A border radius of half the size makes the square label a circle: size 40 gives 20 px.
    label->setStyleSheet(theme::fill(QStringLiteral("QLabel { background-color: ${avatar_bg}; "
                                                    "color: ${on_accent}; font-size: %1px; "
                                                    "font-weight: 800; border-radius: %2px; "
                                                    "border: none; }")
                                         .arg(font_px)
                                         .arg(size / 2)));
}

// Only a count of exactly 1 takes the singular; 0 and negative counts take the plural.
QString count_of(long long count, const QString& singular, const QString& plural) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? singular : plural);
}

namespace {

// The "used / limit" note inside a field's right edge, shown once the text
// comes within 10 characters of the limit (a fifth of it, for short fields).
class LengthNote : public QObject {
public:
    // Both the note label and this filter are children of the field, so they are destroyed with
    // it; mouse events pass through the label to the field underneath.
    LengthNote(QWidget* field, int limit) : QObject(field), field_(field), limit_(limit) {
        note_ = new QLabel(field);
        note_->setObjectName(QStringLiteral("lengthNote"));
        note_->setAttribute(Qt::WA_TransparentForMouseEvents);
        note_->setTextFormat(Qt::PlainText);
        note_->hide();
        field->installEventFilter(this);
    }

    void update(int used) {
        // The threshold is the limit minus a fifth of it, capped at 10 and at least 1: a limit of
        // 150 shows the note from 140 characters, 20 from 16, 3 from 2. An empty field never shows
        // it.
        const int near = limit_ - std::max(1, std::min(limit_ / 5, 10));
        const bool show = used > 0 && used >= near;
        note_->setText(QStringLiteral("%1 / %2").arg(used).arg(limit_));
        note_->setVisible(show);
        if (show) place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && event->type() == QEvent::Resize && note_->isVisible()) place();
        return QObject::eventFilter(watched, event);
    }

private:
    void place() {
        note_->adjustSize();
        // Sits 8 px in from the right edge, centred vertically; adjustSize runs first so a longer
        // count gets its full width.
        note_->move(field_->width() - note_->width() - 8, (field_->height() - note_->height()) / 2);
        note_->raise();
    }

    QWidget* field_;
    int limit_;
    QLabel* note_ = nullptr;
};

QString limit_tip(int limit) {
    return QStringLiteral("At most %1 characters").arg(limit);
}

}  // namespace

// With no declared length, returns 0 and changes nothing. A tooltip already set is kept. The note
// is the connection's context, so the lambda stops with it; the first update covers text the field
// already held.
int limit_to_column(QLineEdit* edit, std::string_view table, std::string_view column) {
    const auto limit = declared_text_length(table, column);
    if (!limit) return 0;
    edit->setMaxLength(*limit);
    if (edit->toolTip().isEmpty()) edit->setToolTip(limit_tip(*limit));
    auto* note = new LengthNote(edit, *limit);
    QObject::connect(edit, &QLineEdit::textChanged, note,
                     [note](const QString& text) { note->update(int(text.size())); });
    note->update(int(edit->text().size()));
    return *limit;
}

QLabel* make_field_error_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("fieldError"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Re-polishes only when the invalid state changes, so repeating the same verdict on every
// keystroke costs little. Either pointer may be null. Returns true when problem is empty.
bool show_field_problem(QWidget* field, QLabel* label, const QString& problem) {
    const bool invalid = !problem.isEmpty();
    if (field != nullptr && field->property("invalid").toBool() != invalid) {
        field->setProperty("invalid", invalid);
        // A dynamic property takes effect in the style sheet only after a re-polish.
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
    if (label != nullptr) {
        label->setText(problem);
        label->setVisible(invalid);
    }
    return !invalid;
}

QDate to_qdate(const Date& date) {
    return QDate(date.year(), int(date.month()), int(date.day()));
}

Date from_qdate(const QDate& date) {
    return Date(date.year(), unsigned(date.month()), unsigned(date.day()));
}

}  // namespace orv
