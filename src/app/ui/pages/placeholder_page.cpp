/*
 * Shows a fixed title and message in a single card at the top of the page, with no data behind it.
 */
#include "app/ui/pages/placeholder_page.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace orv {

PlaceholderPage::PlaceholderPage(const PageContext& context, const QString& title,
                                 const QString& message, QWidget* parent)
    : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(28, 24, 28, 24);
    inner->setSpacing(8);
    auto* heading = new QLabel(title, card);
    heading->setObjectName(QStringLiteral("titleLabel"));
    // Plain text, so a title or message that contains markup is shown literally.
    heading->setTextFormat(Qt::PlainText);
    inner->addWidget(heading);
    auto* text = new QLabel(message, card);
    text->setObjectName(QStringLiteral("subtitleLabel"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    inner->addWidget(text);
    layout->addWidget(card);
    // The stretch below keeps the card at the top instead of spreading it over the page's height.
    layout->addStretch();
}

}  // namespace orv
