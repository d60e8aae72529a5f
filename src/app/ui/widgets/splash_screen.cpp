/*
 * Builds the fixed-size, frameless, always-on-top start-up window: a rounded gradient card with a
 * logo tile, titles and a pill, then a status line with a percentage badge, a detail line, a
 * progress bar and a footer. Every style sheet passes through theme::fill so ${role} placeholders
 * take palette colours. The constructor keeps pointers to the status, badge, detail and bar
 * widgets, which set_progress later rewrites. set_progress then pumps the event loop so each step
 * paints.
 */
#include "app/ui/widgets/splash_screen.h"

#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/ui/theme/palette.h"
#include "app/utils/assets.h"

namespace orv {
namespace {

// Appended to each text sheet so every label uses the same font list.
constexpr const char* FONT_STACK = "font-family: 'Segoe UI', 'Inter', sans-serif;";

// Sets `sheet` with its ${role} colours filled in from the palette.
void themed(QWidget* widget, const QString& sheet) {
    widget->setStyleSheet(theme::fill(sheet));
}

QLabel* make_label(const QString& text, const QString& sheet, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The transparent background and no border stop labels painting boxes over the card's
    // gradient.
    themed(label, QStringLiteral("background: transparent; border: none; %1 %2")
                      .arg(QLatin1String(FONT_STACK), sheet));
    return label;
}

}  // namespace

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Orvessa ERP"));
    const QIcon icon = get_app_icon();
    // A null icon is skipped, so no empty icon replaces the default one.
    if (!icon.isNull()) setWindowIcon(icon);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // With a translucent window and the 16px outer margins, only the rounded card paints; the
    // corners outside its radius stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(580, 360);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);

    auto* card = new QFrame(this);
    // The #splashCard selector limits the gradient and border to this frame. Without it they would
    // cascade to the QLabels and the tile, which are QFrames too.
    card->setObjectName(QStringLiteral("splashCard"));
    themed(card, QStringLiteral(
                     "QFrame#splashCard { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                     "stop:0 ${splash_bg}, stop:0.80 ${splash_mid}, stop:1 ${surface_sunken}); "
                     "border: 1.5px solid ${border_strong}; border-radius: 18px; }"));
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
    themed(tile,
           QStringLiteral("QFrame#logoTile { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                          "stop:0 ${splash_logo_from}, stop:1 ${splash_logo_to}); border: 1.5px "
                          "solid ${chip_border}; border-radius: 14px; }"));
    auto* tile_layout = new QVBoxLayout(tile);
    tile_layout->setContentsMargins(0, 0, 0, 0);
    logo_label_ = new QLabel(tile);
    logo_label_->setAlignment(Qt::AlignCenter);
    themed(logo_label_, QStringLiteral("background: transparent; border: none;"));
    QPixmap logo;
    std::error_code ec;
    // Candidate files are tried in order, and the first that exists and loads wins. The error_code
    // overload of exists makes a filesystem error count as missing instead of throwing.
    for (const char* name : {"favicon.png", "orvessa_logo.png", "hvlogo.png"}) {
        const auto path = get_asset_path(QString::fromLatin1(name));
        if (std::filesystem::exists(path, ec) && logo.load(QString::fromStdString(path.string()))) {
            break;
        }
    }
    if (!logo.isNull()) {
        // Scaled to 46px inside the 62px tile, keeping the aspect ratio, so the tile's border and
        // corners stay clear.
        logo_label_->setPixmap(logo.scaled(46, 46, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        logo_label_->setText(QStringLiteral("📊"));
        // The whole sheet is set again because setStyleSheet replaces the earlier one; this only
        // adds the glyph's font size.
        themed(logo_label_,
               QStringLiteral("background: transparent; border: none; font-size: 32px;"));
    }
    tile_layout->addWidget(logo_label_);
    header->addWidget(tile);

    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(make_label(
        QStringLiteral("Orvessa ERP"),
        QStringLiteral(
            "font-size: 24px; font-weight: 900; color: ${text}; letter-spacing: -0.5px;"),
        card));
    auto* subtitle = make_label(
        QStringLiteral("Enterprise Accounting, Billing & Inventory Suite"),
        QStringLiteral("font-size: 12px; font-weight: 600; color: ${text_muted};"), card);
    subtitle->setWordWrap(true);  // never clipped when the interface font runs wide
    titles->addWidget(subtitle);
    // Stretch 1 gives the title block the spare width, which keeps the pill against the right
    // edge.
    header->addLayout(titles, 1);

    auto* pill = new QLabel(QStringLiteral("🔒 Enterprise SaaS"), card);
    themed(pill,
           QStringLiteral(
               "background: ${ok_bg}; color: ${ok_text}; font-size: 10.5px; font-weight: 800; "
               "padding: 5px 12px; border-radius: 12px; border: 1px solid ${ok_border}; %1")
               .arg(QLatin1String(FONT_STACK)));
    // AlignTop keeps the pill level with the title when the subtitle wraps to two lines.
    header->addWidget(pill, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(10);

    // Status row.
    auto* status_row = new QHBoxLayout();
    status_row->setSpacing(8);
    status_label_ = make_label(
        QStringLiteral("Initializing enterprise database & storage..."),
        QStringLiteral("font-size: 12.5px; font-weight: 700; color: ${text_strong};"), card);
    // The status text takes the spare width so the percentage badge stays right-aligned.
    status_row->addWidget(status_label_, 1);
    percent_badge_ = new QLabel(QStringLiteral("0%"), card);
    themed(percent_badge_,
           QStringLiteral(
               "background: ${surface_sunken}; color: ${link}; font-size: 12px; font-weight: 800; "
               "padding: 3px 10px; border-radius: 8px; border: 1px solid ${border_strong}; %1")
               .arg(QLatin1String(FONT_STACK)));
    status_row->addWidget(percent_badge_);
    layout->addLayout(status_row);

    detail_label_ = make_label(
        QStringLiteral("Step 1/5: Connecting SQLite engine and verifying table schemas..."),
        QStringLiteral("font-size: 11px; font-weight: 500; color: ${text_muted};"), card);
    layout->addWidget(detail_label_);
    layout->addSpacing(2);

    progress_bar_ = new QProgressBar(card);
    progress_bar_->setRange(0, 100);
    // The bar starts at 10 while the badge reads "0%", until the first set_progress call sets both
    // to the same value.
    progress_bar_->setValue(10);
    // The bar's own text is hidden because the badge shows the figure.
    progress_bar_->setTextVisible(false);
    progress_bar_->setFixedHeight(10);
    themed(progress_bar_,
           QStringLiteral(
               "QProgressBar { background: ${border}; border: 1px solid ${border_strong}; "
               "border-radius: 5px; }"
               "QProgressBar::chunk { border-radius: 4px; background: qlineargradient(x1:0, y1:0, "
               "x2:1, y2:0, stop:0 ${link}, stop:0.5 ${splash_progress_mid}, stop:1 "
               "${series_sales}); }"));
    layout->addWidget(progress_bar_);
    // This stretch pushes the footer row to the bottom of the card.
    layout->addStretch(1);

    auto* footer = new QHBoxLayout();
    footer->addWidget(make_label(
        QStringLiteral("Powered by Halvane Software Solutions"),
        QStringLiteral("font-size: 11px; font-weight: 600; color: ${text_muted};"), card));
    footer->addStretch(1);
    footer->addWidget(
        make_label(QStringLiteral("Release v") + QLatin1String(APP_VERSION_TEXT),
                   QStringLiteral("font-size: 11px; font-weight: 700; color: ${link};"), card));
    layout->addLayout(footer);
}

void SplashScreen::set_progress(const QString& message, int value, const QString& detail) {
    // Both the badge and the bar use the clamped value: 130 shows "100%" and a full bar, and -5
    // shows "0%".
    const int clamped = std::clamp(value, 0, 100);
    status_label_->setText(message);
    percent_badge_->setText(QString::number(clamped) + QLatin1Char('%'));
    // An empty detail leaves the previous detail line in place.
    if (!detail.isEmpty()) detail_label_->setText(detail);
    progress_bar_->setValue(clamped);
    // Paints the new text and value now; otherwise they wait until the busy start-up code returns
    // to the event loop.
    QApplication::processEvents();
}

}  // namespace orv
