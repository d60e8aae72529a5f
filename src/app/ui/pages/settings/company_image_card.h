#pragma once

#include <optional>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QString>

namespace orv {

// One of the company's pictures on the profile tab: a preview, a browse and a
// remove button and a hint. It holds the pending path; the tab saves it.
class CompanyImageCard : public QFrame {
    Q_OBJECT
public:
    struct Texts {
        QString title;        // "🖼️ Company Brand & Invoice Logo"
        QString placeholder;  // "No Logo"
        QString browse;       // "📁 Browse Logo Image..."
        QString remove;       // "🗑️ Remove Logo"
        QString hint;
    };
    // `box` is the preview's size, `fit` the size the picture is scaled into.
    CompanyImageCard(const Texts& texts, QSize box, QSize fit, QWidget* parent = nullptr);

    const std::optional<QString>& path() const { return path_; }
    // Sets the pending path and redraws the preview: the picture when the
    // file is there and readable, else the placeholder text.
    void set_path(const std::optional<QString>& path);
    // Whether the preview shows a picture.
    bool shows_image() const;

    QLabel* preview = nullptr;
    QPushButton* browse_button = nullptr;
    QPushButton* remove_button = nullptr;

signals:
    void browse_requested();
    void remove_requested();

private:
    void redraw();

    QString placeholder_;
    QSize fit_;
    std::optional<QString> path_;
};

}  // namespace orv
