#pragma once

#include <QLabel>

namespace orv {

// Colours of one badge look.
struct BadgeColours {
    QString background;
    QString text;
    QString border;
};

// A coloured pill for a status text such as "Paid" or "Overdue"; it follows
// the theme when the application switches it.
class StatusBadge : public QLabel {
    Q_OBJECT
public:
    explicit StatusBadge(const QString& text, bool is_dark = false, QWidget* parent = nullptr);

    // Cleans the text ("PARTIALLY_PAID" -> "Partially Paid"; empty -> "Unknown")
    // and colours the badge by it.
    void set_status(const QString& raw_text);

    bool is_dark = false;

    static QString clean_status(const QString& raw_text);
    // The colours for a cleaned status text in one look.
    static BadgeColours colours_for(const QString& cleaned, bool is_dark);

protected:
    void changeEvent(QEvent* event) override;

private:
    void repaint_colours();

    bool restyling_ = false;
};

// A margin-less container that centres one StatusBadge both ways (table cells).
QWidget* create_centered_badge(const QString& text, bool is_dark = false);

}  // namespace orv
