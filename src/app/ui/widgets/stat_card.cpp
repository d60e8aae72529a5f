#include "app/ui/widgets/stat_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orv {

StatCard::StatCard(const QString& title, const QString& value, const QString& subtitle,
                   const QString& icon, const QString& trend_text, bool positive,
                   const QString& accent, QWidget* parent)
    : QFrame(parent), accent_color(accent), trend(trend_text), trend_positive(positive) {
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
    title_label_->setTextFormat(Qt::PlainText);
    header->addWidget(title_label_);
    header->addStretch();
    if (!trend.isEmpty()) {
        trend_label_ = new QLabel(trend, this);
        trend_label_->setTextFormat(Qt::PlainText);
        trend_label_->setStyleSheet(
            QStringLiteral("font-size: 10px; font-weight: 700; padding: 2px 6px; "
                           "border-radius: 4px; color: %1; background-color: %2; border: none;")
                .arg(trend_positive ? "#34d399" : "#f87171",
                     trend_positive ? "#064e3b" : "#7f1d1d"));
        header->addWidget(trend_label_);
    }
    layout->addLayout(header);

    value_label_ = new QLabel(value, this);
    value_label_->setTextFormat(Qt::PlainText);
    layout->addWidget(value_label_);
    subtitle_label_ = new QLabel(subtitle, this);
    subtitle_label_->setTextFormat(Qt::PlainText);
    layout->addWidget(subtitle_label_);

    apply_theme(QStringLiteral("dark"));
}

void StatCard::apply_theme(const QString& theme_name) {
    const bool light = theme_name.compare(QLatin1String("light"), Qt::CaseInsensitive) == 0;
    setStyleSheet(
        QStringLiteral("QFrame#statCard { background-color: %1; border: 1px solid %2; "
                       "border-top: 3px solid %3; border-radius: 10px; }"
                       "QFrame#statCard:hover { background-color: %4; border-color: %3; }")
            .arg(light ? "#ffffff" : "#1e293b", light ? "#e2e8f0" : "#334155", accent_color,
                 light ? "#f8fafc" : "#243248"));
    title_label_->setStyleSheet(
        QStringLiteral("font-size: 11px; font-weight: 700; letter-spacing: 0.6px; color: %1; "
                       "background: transparent; border: none;")
            .arg(light ? "#64748b" : "#94a3b8"));
    value_label_->setStyleSheet(
        QStringLiteral("font-size: 22px; font-weight: 800; font-family: 'Segoe UI'; color: %1; "
                       "background: transparent; border: none;")
            .arg(light ? "#0f172a" : "#f8fafc"));
    subtitle_label_->setStyleSheet(
        QStringLiteral("font-size: 11px; color: %1; background: transparent; border: none;")
            .arg(light ? "#94a3b8" : "#64748b"));
}

void StatCard::update_value(const QString& new_value, const std::optional<QString>& new_subtitle) {
    value_label_->setText(new_value);
    if (new_subtitle) subtitle_label_->setText(*new_subtitle);
}

}  // namespace orv
