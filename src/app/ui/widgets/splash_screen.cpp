#include "app/ui/widgets/splash_screen.h"

#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/utils/assets.h"

namespace orv {
namespace {

constexpr const char* FONT_STACK = "font-family: 'Segoe UI', 'Inter', sans-serif;";

QLabel* make_label(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none; %1 %2")
                             .arg(QLatin1String(FONT_STACK), style));
    return label;
}

}  // namespace

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Orvessa ERP"));
    const QIcon icon = get_app_icon();
    if (!icon.isNull()) setWindowIcon(icon);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(580, 360);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("splashCard"));
    card->setStyleSheet(
        QStringLiteral("QFrame#splashCard { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                       "stop:0 #ffffff, stop:0.80 #f8fafc, stop:1 #f1f5f9); "
                       "border: 1.5px solid #cbd5e1; border-radius: 18px; }"));
    outer->addWidget(card);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 28, 32, 24);
    layout->setSpacing(12);

    // Header: logo tile, title block, pill.
    auto* header = new QHBoxLayout();
    header->setSpacing(16);
    auto* tile = new QFrame(card);
    tile->setObjectName(QStringLiteral("logoTile"));
    tile->setFixedSize(62, 62);
    tile->setStyleSheet(QStringLiteral(
        "QFrame#logoTile { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
        "stop:0 #eff6ff, stop:1 #dbeafe); border: 1.5px solid #bfdbfe; border-radius: 14px; }"));
    auto* tile_layout = new QVBoxLayout(tile);
    tile_layout->setContentsMargins(0, 0, 0, 0);
    logo_label_ = new QLabel(tile);
    logo_label_->setAlignment(Qt::AlignCenter);
    logo_label_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    QPixmap logo;
    std::error_code ec;
    for (const char* name : {"favicon.png", "orvessa_logo.png", "hvlogo.png"}) {
        const auto path = get_asset_path(QString::fromLatin1(name));
        if (std::filesystem::exists(path, ec) && logo.load(QString::fromStdString(path.string()))) {
            break;
        }
    }
    if (!logo.isNull()) {
        logo_label_->setPixmap(logo.scaled(46, 46, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        logo_label_->setText(QStringLiteral("📊"));
        logo_label_->setStyleSheet(
            QStringLiteral("background: transparent; border: none; font-size: 32px;"));
    }
    tile_layout->addWidget(logo_label_);
    header->addWidget(tile);

    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(make_label(
        QStringLiteral("Orvessa ERP"),
        QStringLiteral(
            "font-size: 24px; font-weight: 900; color: #0f172a; letter-spacing: -0.5px;"),
        card));
    auto* subtitle =
        make_label(QStringLiteral("Enterprise Accounting, Billing & Inventory Suite"),
                   QStringLiteral("font-size: 12px; font-weight: 600; color: #64748b;"), card);
    subtitle->setWordWrap(true);  // never clipped when the interface font runs wide
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);

    auto* pill = new QLabel(QStringLiteral("🔒 Enterprise SaaS"), card);
    pill->setStyleSheet(
        QStringLiteral("background: #ecfdf5; color: #059669; font-size: 10.5px; font-weight: 800; "
                       "padding: 5px 12px; border-radius: 12px; border: 1px solid #a7f3d0; %1")
            .arg(QLatin1String(FONT_STACK)));
    header->addWidget(pill, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(10);

    // Status row.
    auto* status_row = new QHBoxLayout();
    status_row->setSpacing(8);
    status_label_ =
        make_label(QStringLiteral("Initializing enterprise database & storage..."),
                   QStringLiteral("font-size: 12.5px; font-weight: 700; color: #1e293b;"), card);
    status_row->addWidget(status_label_, 1);
    percent_badge_ = new QLabel(QStringLiteral("0%"), card);
    percent_badge_->setStyleSheet(
        QStringLiteral("background: #f1f5f9; color: #0284c7; font-size: 12px; font-weight: 800; "
                       "padding: 3px 10px; border-radius: 8px; border: 1px solid #cbd5e1; %1")
            .arg(QLatin1String(FONT_STACK)));
    status_row->addWidget(percent_badge_);
    layout->addLayout(status_row);

    detail_label_ = make_label(
        QStringLiteral("Step 1/5: Connecting SQLite engine and verifying table schemas..."),
        QStringLiteral("font-size: 11px; font-weight: 500; color: #64748b;"), card);
    layout->addWidget(detail_label_);
    layout->addSpacing(2);

    progress_bar_ = new QProgressBar(card);
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(10);
    progress_bar_->setTextVisible(false);
    progress_bar_->setFixedHeight(10);
    progress_bar_->setStyleSheet(QStringLiteral(
        "QProgressBar { background: #e2e8f0; border: 1px solid #cbd5e1; border-radius: 5px; }"
        "QProgressBar::chunk { border-radius: 4px; background: qlineargradient(x1:0, y1:0, "
        "x2:1, y2:0, stop:0 #0284c7, stop:0.5 #2563eb, stop:1 #38bdf8); }"));
    layout->addWidget(progress_bar_);
    layout->addStretch(1);

    auto* footer = new QHBoxLayout();
    footer->addWidget(
        make_label(QStringLiteral("Powered by Halvane Software Solutions"),
                   QStringLiteral("font-size: 11px; font-weight: 600; color: #64748b;"), card));
    footer->addStretch(1);
    footer->addWidget(
        make_label(QStringLiteral("Release v") + QLatin1String(APP_VERSION_TEXT),
                   QStringLiteral("font-size: 11px; font-weight: 700; color: #0284c7;"), card));
    layout->addLayout(footer);
}

void SplashScreen::set_progress(const QString& message, int value, const QString& detail) {
    const int clamped = std::clamp(value, 0, 100);
    status_label_->setText(message);
    percent_badge_->setText(QString::number(clamped) + QLatin1Char('%'));
    if (!detail.isEmpty()) detail_label_->setText(detail);
    progress_bar_->setValue(clamped);
    QApplication::processEvents();
}

}  // namespace orv
