#include "app/ui/pages/settings/company_image_card.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPixmap>
#include <QVBoxLayout>

namespace orv {

CompanyImageCard::CompanyImageCard(const Texts& texts, QSize box, QSize fit, QWidget* parent)
    : QFrame(parent), placeholder_(texts.placeholder), fit_(fit) {
    setObjectName(QStringLiteral("imageCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    auto* title = new QLabel(texts.title);
    title->setObjectName(QStringLiteral("sectionHeader"));
    layout->addWidget(title);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    preview = new QLabel();
    preview->setObjectName(QStringLiteral("imagePreview"));
    preview->setFixedSize(box);
    preview->setAlignment(Qt::AlignCenter);
    row->addWidget(preview);
    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(6);
    browse_button = new QPushButton(texts.browse);
    connect(browse_button, &QPushButton::clicked, this, &CompanyImageCard::browse_requested);
    buttons->addWidget(browse_button);
    remove_button = new QPushButton(texts.remove);
    connect(remove_button, &QPushButton::clicked, this, &CompanyImageCard::remove_requested);
    buttons->addWidget(remove_button);
    buttons->addStretch();
    row->addLayout(buttons);
    row->addStretch();
    layout->addLayout(row);

    auto* hint = new QLabel(texts.hint);
    hint->setObjectName(QStringLiteral("subtitleLabel"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    redraw();
}

void CompanyImageCard::set_path(const std::optional<QString>& path) {
    path_ = path && !path->trimmed().isEmpty() ? path : std::nullopt;
    redraw();
}

bool CompanyImageCard::shows_image() const {
    return !preview->pixmap().isNull();
}

void CompanyImageCard::redraw() {
    QPixmap picture;
    // A stored path whose file is gone only shows the placeholder; the path
    // stays until the user removes it.
    if (path_ && QFileInfo(*path_).isFile()) {
        QImageReader reader(*path_);
        reader.setAutoTransform(true);
        picture = QPixmap::fromImage(reader.read());
    }
    if (picture.isNull()) {
        preview->setPixmap(QPixmap());
        preview->setText(placeholder_);
        return;
    }
    preview->setText(QString());
    preview->setPixmap(picture.scaled(fit_, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace orv
