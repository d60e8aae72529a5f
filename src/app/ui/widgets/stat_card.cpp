/*
 * Lays out a key-figure card: a header row (icon, upper-cased title, optional trend pill), a large
 * value and a sub-line. apply_theme rebuilds every style sheet from the palette for a theme name.
 * The top border and the hover border take the colour of the accent_color role. The constructor
 * ends by applying the dark look, and callers switch looks by calling apply_theme again;
 * update_value only changes texts.
 */
#include "app/ui/widgets/stat_card.h"
#include "app/ui/theme/palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orv {

StatCard::StatCard(const QString& title, const QString& value, const QString& subtitle,
                   const QString& icon, const QString& trend_text, bool positive,
                   const QString& accent, QWidget* parent)
    : QFrame(parent), accent_color(accent), trend(trend_text), trend_positive(positive) {
    // The #statCard selector keeps the card's background and borders off its QLabels, which are
    // QFrames too.
    setObjectName(QStringLiteral("statCard"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    icon_label_ = new QLabel(icon, this);
    icon_label_->setStyleSheet(QStringLiteral("font-size: 14px; background: transparent;"));
    header->addWidget(icon_label_);
    title_label_ = new QLabel(title.toUpper(), this);
    // Plain text, so a title or value containing markup shows as typed.
    title_label_->setTextFormat(Qt::PlainText);
    header->addWidget(title_label_);
    header->addStretch();
    // The trend label is created only for a non-empty trend text; otherwise it stays null, and
    // apply_theme checks for that.
    if (!trend.isEmpty()) {
        trend_label_ = new QLabel(trend, this);
        trend_label_->setTextFormat(Qt::PlainText);
        header->addWidget(trend_label_);
    }
    layout->addLayout(header);

    value_label_ = new QLabel(value, this);
    value_label_->setTextFormat(Qt::PlainText);
    layout->addWidget(value_label_);
    subtitle_label_ = new QLabel(subtitle, this);
    subtitle_label_->setTextFormat(Qt::PlainText);
    layout->addWidget(subtitle_label_);

    // The card is always built in the dark look.
    apply_theme(QStringLiteral("dark"));
}

void StatCard::apply_theme(const QString& theme_name) {
    const bool dark = theme::is_dark(theme_name);
    // %3, the accent colour, is used twice: for the thick top border, and for the whole border on
    // hover.
    setStyleSheet(
        QStringLiteral("QFrame#statCard { background-color: %1; border: 1px solid %2; "
                       "border-top: 3px solid %3; border-radius: 10px; }"
                       "QFrame#statCard:hover { background-color: %4; border-color: %3; }")
            .arg(theme::color("card_bg", dark), theme::color("card_border", dark),
                 theme::color(accent_color.toStdString(), dark),
                 theme::color("card_hover_bg", dark)));
    title_label_->setStyleSheet(
        theme::fill(QStringLiteral("font-size: 11px; font-weight: 700; letter-spacing: 0.6px; "
                                   "color: ${text_muted}; background: transparent; border: none;"),
                    dark));
    value_label_->setStyleSheet(
        theme::fill(QStringLiteral("font-size: 22px; font-weight: 800; font-family: 'Segoe UI'; "
                                   "color: ${text}; background: transparent; border: none;"),
                    dark));
    subtitle_label_->setStyleSheet(theme::fill(
        QStringLiteral("font-size: 11px; color: ${text_faint}; background: transparent; "
                       "border: none;"),
        dark));
    if (trend_label_ != nullptr) {
        // trend_positive picks the up or down colour pair. Only the roles differ; the sizes and
        // padding are the same.
        const char* const sheet = trend_positive
                                      ? "font-size: 10px; font-weight: 700; padding: 2px 6px; "
                                        "border-radius: 4px; color: ${trend_up_text}; "
                                        "background-color: ${trend_up_bg}; border: none;"
                                      : "font-size: 10px; font-weight: 700; padding: 2px 6px; "
                                        "border-radius: 4px; color: ${trend_down_text}; "
                                        "background-color: ${trend_down_bg}; border: none;";
        trend_label_->setStyleSheet(theme::fill(QString::fromLatin1(sheet), dark));
    }
}

void StatCard::update_value(const QString& new_value, const std::optional<QString>& new_subtitle) {
    value_label_->setText(new_value);
    // nullopt keeps the sub-line, while an empty string clears it.
    if (new_subtitle) subtitle_label_->setText(*new_subtitle);
}

}  // namespace orv
