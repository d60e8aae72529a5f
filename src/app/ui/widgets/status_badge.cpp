#include "app/ui/widgets/status_badge.h"

#include <array>

#include <QHBoxLayout>

namespace orv {
namespace {

struct BadgeRow {
    const char* status;
    BadgeColours dark;
    BadgeColours light;
};

const BadgeColours GREEN_DARK{"#064e3b", "#34d399", "#059669"};
const BadgeColours GREEN_LIGHT{"#d1fae5", "#065f46", "#a7f3d0"};
const BadgeColours AMBER_DARK{"#78350f", "#fde68a", "#d97706"};
const BadgeColours AMBER_LIGHT{"#fef3c7", "#92400e", "#fde68a"};
const BadgeColours RED_DARK{"#7f1d1d", "#fca5a5", "#dc2626"};
const BadgeColours RED_LIGHT{"#fee2e2", "#991b1b", "#fecaca"};
const BadgeColours SLATE_DARK{"#1e293b", "#cbd5e1", "#475569"};
const BadgeColours SLATE_LIGHT{"#f1f5f9", "#334155", "#cbd5e1"};

// Order matters: a status without an exact row takes the first row named by
// one of its words.
const std::array<BadgeRow, 16>& badge_palette() {
    static const std::array<BadgeRow, 16> rows{{
        {"Paid", GREEN_DARK, GREEN_LIGHT},
        {"Success", GREEN_DARK, GREEN_LIGHT},
        {"Verified", GREEN_DARK, GREEN_LIGHT},
        {"Active", GREEN_DARK, GREEN_LIGHT},
        {"Normal", GREEN_DARK, GREEN_LIGHT},
        {"Confirmed", {"#1e3a8a", "#93c5fd", "#2563eb"}, {"#dbeafe", "#1e40af", "#bfdbfe"}},
        {"Partially Paid", AMBER_DARK, AMBER_LIGHT},
        {"Pending", AMBER_DARK, AMBER_LIGHT},
        {"Unpaid", RED_DARK, RED_LIGHT},
        {"Overdue", RED_DARK, RED_LIGHT},
        {"Failed", RED_DARK, RED_LIGHT},
        {"Low", RED_DARK, RED_LIGHT},
        {"Cancelled", {"#4c0519", "#fda4af", "#e11d48"}, {"#ffe4e6", "#9f1239", "#fecdd3"}},
        {"Draft", SLATE_DARK, SLATE_LIGHT},
        {"Unverified", SLATE_DARK, SLATE_LIGHT},
        {"Disabled", {"#1e293b", "#94a3b8", "#475569"}, {"#f1f5f9", "#64748b", "#cbd5e1"}},
    }};
    return rows;
}

const BadgeColours FALLBACK_DARK{"#1e293b", "#94a3b8", "#475569"};
const BadgeColours FALLBACK_LIGHT{"#f1f5f9", "#475569", "#cbd5e1"};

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
    for (const auto& row : badge_palette()) {
        if (cleaned == QLatin1String(row.status)) return dark ? row.dark : row.light;
    }
    for (const auto& row : badge_palette()) {
        if (contains_words(cleaned, QLatin1String(row.status))) return dark ? row.dark : row.light;
    }
    return dark ? FALLBACK_DARK : FALLBACK_LIGHT;
}

void StatusBadge::set_status(const QString& raw_text) {
    const QString cleaned = clean_status(raw_text);
    setText(cleaned);
    const BadgeColours c = colours_for(cleaned, is_dark);
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid %3; "
                                 "font-size: 11px; font-weight: 800; padding: 4px 12px; "
                                 "border-radius: 11px; min-width: 72px; max-width: 120px; }")
                      .arg(c.background, c.text, c.border));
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
