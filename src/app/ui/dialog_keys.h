#pragma once

#include <map>

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QDialog;
class QShortcut;
class QWidget;

namespace orv {

// The keyboard of every dialog, in one line at the end of its constructor:
//
//     install_dialog_keys(this, save_button);
//
// - Ctrl+Enter (either Enter key) clicks `post` while it is enabled; its tool
//   tip names the shortcut.
// - Esc closes the dialog at once when nothing was typed since it was first
//   shown (or set up, if never shown), and asks first when it holds input (a field changed, a line
//   added), so a stray key never throws away a half-made invoice.
class DialogKeys : public QObject {
    Q_OBJECT
public:
    DialogKeys(QDialog* dialog, QAbstractButton* post);

    // True when an input field differs from what it held at set-up (or at the
    // last mark_clean()), or one was added since.
    bool holds_input() const;
    // Takes what the fields hold now as their untouched state (after a dialog
    // loads a record later than its constructor).
    void mark_clean();
    // Esc: closes, after asking when the dialog holds input. False when the
    // user chose to stay.
    bool request_close();

    QShortcut* post_shortcut() const { return post_shortcut_; }

    // What an input widget holds, as text; null for a widget that takes no input.
    static QString input_state(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<const QWidget*, QString> snapshot() const;

    QDialog* dialog_;
    QPointer<QAbstractButton> post_;
    QShortcut* post_shortcut_ = nullptr;
    QShortcut* post_keypad_shortcut_ = nullptr;
    std::map<const QWidget*, QString> clean_;
    bool shown_ = false;
};

DialogKeys* install_dialog_keys(QDialog* dialog, QAbstractButton* post = nullptr);

// The keys set up on `dialog` (null when none).
DialogKeys* dialog_keys(const QDialog* dialog);

// Appends the keys to the button's tool tip, once: "Save Invoice (Ctrl+Enter)".
void name_shortcut_in_tip(QAbstractButton* button, const QString& key_text);

}  // namespace orv
