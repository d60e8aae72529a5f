#include "app/ui/dialog_keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

#include "app/ui/prompts.h"

namespace orv {
namespace {

const char* const KEYS_PROPERTY = "orvDialogKeys";

// "&Save && Close" as a person reads it: "Save & Close".
QString plain_button_text(const QAbstractButton* button) {
    QString text = button->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed();
}

}  // namespace

DialogKeys::DialogKeys(QDialog* dialog, QAbstractButton* post)
    : QObject(dialog), dialog_(dialog), post_(post) {
    dialog->setProperty(KEYS_PROPERTY, QVariant::fromValue<QObject*>(this));
    if (post != nullptr) {
        const auto press = [this] {
            if (post_ && post_->isEnabled() && post_->isVisible()) post_->click();
        };
        post_shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), dialog);
        post_keypad_shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), dialog);
        for (auto* shortcut : {post_shortcut_, post_keypad_shortcut_}) {
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, press);
        }
        name_shortcut_in_tip(post, QStringLiteral("Ctrl+Enter"));
    }
    // The button that closes without saving says which key does the same.
    for (auto* button : dialog->findChildren<QAbstractButton*>()) {
        const QString text = plain_button_text(button);
        if (text == QLatin1String("Cancel") || text == QLatin1String("Close")) {
            name_shortcut_in_tip(button, QStringLiteral("Esc"));
        }
    }
    dialog->installEventFilter(this);
    mark_clean();
}

QString DialogKeys::input_state(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        // The line edit inside a spin box or an editable combo is read through its owner.
        if (qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()) ||
            qobject_cast<const QComboBox*>(widget->parentWidget())) {
            return QString();
        }
        return QStringLiteral("L:") + line->text();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return QStringLiteral("T:") + text->toPlainText();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return QStringLiteral("T:") + plain->toPlainText();
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        return QStringLiteral("S:") + spin->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return QStringLiteral("C:%1:").arg(combo->currentIndex()) + combo->currentText();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (button->isCheckable()) {
            return button->isChecked() ? QStringLiteral("B:1") : QStringLiteral("B:0");
        }
    }
    return QString();
}

std::map<const QWidget*, QString> DialogKeys::snapshot() const {
    std::map<const QWidget*, QString> state;
    for (const QWidget* widget : dialog_->findChildren<QWidget*>()) {
        QString value = input_state(widget);
        if (!value.isNull()) state.emplace(widget, std::move(value));
    }
    return state;
}

void DialogKeys::mark_clean() {
    clean_ = snapshot();
}

bool DialogKeys::holds_input() const {
    for (const auto& [widget, value] : snapshot()) {
        const auto before = clean_.find(widget);
        // A field that was not there at set-up came from the user (a new line).
        if (before == clean_.end() || before->second != value) return true;
    }
    return false;
}

bool DialogKeys::request_close() {
    if (holds_input() &&
        !prompts().question(dialog_, QStringLiteral("Discard Changes"),
                            QStringLiteral("Close this window and discard what you entered?"))) {
        return false;
    }
    dialog_->reject();
    return true;
}

bool DialogKeys::eventFilter(QObject* watched, QEvent* event) {
    // What a dialog's constructors filled in (a record to edit, the next
    // number) is not the user's input: the first showing is the clean state.
    if (watched == dialog_ && event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        mark_clean();
    }
    // Esc reaches the dialog when the field with the focus has no use for it
    // (an open drop-down list closes first).
    if (watched == dialog_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            request_close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

DialogKeys* install_dialog_keys(QDialog* dialog, QAbstractButton* post) {
    if (DialogKeys* existing = dialog_keys(dialog)) return existing;
    return new DialogKeys(dialog, post);
}

DialogKeys* dialog_keys(const QDialog* dialog) {
    return qobject_cast<DialogKeys*>(dialog->property(KEYS_PROPERTY).value<QObject*>());
}

void name_shortcut_in_tip(QAbstractButton* button, const QString& key_text) {
    QString tip = button->toolTip();
    if (tip.contains(key_text)) return;
    if (tip.isEmpty()) tip = plain_button_text(button);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(tip, key_text));
}

}  // namespace orv
