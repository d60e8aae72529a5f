#include "app/ui/widgets/status_badge.h"

#include <algorithm>
#include <array>
#include <string>

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>

#include "app/ui/theme/palette.h"

namespace orv {
namespace {

struct BadgeRow {
    const char* status;
    const char* family;  // the palette's badge_<family>_bg, _text and _border
};

// Order matters: a status without an exact row takes the first row named by
// one of its words.
const std::array<BadgeRow, 16>& badge_rows() {
    static const std::array<BadgeRow, 16> rows{{
        {"Paid", "green"},
        {"Success", "green"},
        {"Verified", "green"},
        {"Active", "green"},
        {"Normal", "green"},
        {"Confirmed", "blue"},
        {"Partially Paid", "amber"},
        {"Pending", "amber"},
        {"Unpaid", "red"},
        {"Overdue", "red"},
        {"Failed", "red"},
        {"Low", "red"},
        {"Cancelled", "rose"},
        {"Draft", "slate"},
        {"Unverified", "slate"},
        {"Disabled", "muted"},
    }};
    return rows;
}

BadgeColours family_colours(const char* family, bool dark) {
    const std::string base = std::string("badge_") + family;
    return {theme::color(base + "_bg", dark), theme::color(base + "_text", dark),
            theme::color(base + "_border", dark)};
}

// Whether `needle` occurs in `haystack` as whole words (ignoring case), so that
// "Not Paid" reads as "Paid" but "Inactive" does not read as "Active".
bool contains_words(const QString& haystack, const QString& needle) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = haystack.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0) return false;
        const qsizetype end = at + needle.size();
        const bool starts_word = at == 0 || !haystack.at(at - 1).isLetterOrNumber();
        const bool ends_word = end >= haystack.size() || !haystack.at(end).isLetterOrNumber();
        if (starts_word && ends_word) return true;
        from = at + 1;
    }
}

}  // namespace

StatusBadge::StatusBadge(const QString& text, bool dark, QWidget* parent)
    : QLabel(parent), is_dark(dark) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    set_status(text);
}

QString StatusBadge::clean_status(const QString& raw_text) {
    QString text = QString(raw_text).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    if (text.isEmpty()) return QStringLiteral("Unknown");
    // Title case: a letter after a non-letter starts a word.
    bool at_word_start = true;
    for (auto& ch : text) {
        if (ch.isLetter()) {
            ch = at_word_start ? ch.toUpper() : ch.toLower();
            at_word_start = false;
        } else {
            at_word_start = true;
        }
    }
    return text;
}

BadgeColours StatusBadge::colours_for(const QString& cleaned, bool dark) {
    for (const auto& row : badge_rows()) {
        if (cleaned == QLatin1String(row.status)) return family_colours(row.family, dark);
    }
    for (const auto& row : badge_rows()) {
        if (contains_words(cleaned, QLatin1String(row.status))) {
            return family_colours(row.family, dark);
        }
    }
    BadgeColours fallback = family_colours("muted", dark);
    fallback.text = theme::color("badge_neutral_text", dark);
    return fallback;
}

void StatusBadge::set_status(const QString& raw_text) {
    const QString cleaned = clean_status(raw_text);
    setText(cleaned);
    repaint_colours();
}

void StatusBadge::repaint_colours() {
    const BadgeColours c = colours_for(text(), is_dark);
    // As wide as its own text, at least a short pill: a short word ("Low")
    // needs no more room than it takes, a long one is never cut.
    QFont badge_font = font();
    badge_font.setPixelSize(11);
    badge_font.setWeight(QFont::ExtraBold);
    const int text_width = QFontMetrics(badge_font).horizontalAdvance(text()) + 2;
    // Its own sheet changes its style too: only a switch of the application's follows.
    const bool was_restyling = restyling_;
    restyling_ = true;
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid %3; "
                                 "font-size: 11px; font-weight: 800; padding: 4px 12px; "
                                 "border-radius: 11px; min-width: %4px; max-width: %5px; }")
                      .arg(c.background, c.text, c.border)
                      .arg(std::max(40, text_width))
                      .arg(std::max(120, text_width)));
    restyling_ = was_restyling;
}

void StatusBadge::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A theme switch restyles the whole application: follow it.
    if (event->type() == QEvent::StyleChange && !restyling_ &&
        is_dark != theme::current_is_dark()) {
        is_dark = theme::current_is_dark();
        repaint_colours();
    }
}

QWidget* create_centered_badge(const QString& text, bool is_dark) {
    auto* container = new QWidget();
    container->setAttribute(Qt::WA_TranslucentBackground);
    container->setStyleSheet(QStringLiteral("background: transparent;"));
    // Clicks reach the table underneath (selection, double-click).
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new StatusBadge(text, is_dark, container), 0, Qt::AlignCenter);
    return container;
}

}  // namespace orv
