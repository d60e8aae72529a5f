/*
 * Builds an editable combo box whose items carry a record id, a lower-cased search string and a
 * list of whole codes in custom roles, and turns free typing into a choice. make_item fills those
 * roles. set_item_model attaches the model and a completer that filters the search role by
 * substring. settle runs when editing finishes and asks resolve for an item in three passes: exact
 * text, then a code, then a single substring hit. When nothing is found, it restores the previous
 * choice's text.
 */
#include "app/ui/widgets/searchable_combo_box.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>

namespace orv {
namespace {

// Matches on the search text but writes the item's own text into the field
// while the user moves through the proposals.
class ItemCompleter : public QCompleter {
public:
    using QCompleter::QCompleter;
    // The completer searches the joined search string, but this puts the display text in the
    // field. For example, "Acme (C01)" is written instead of "acme (c01) 0551 c01".
    QString pathFromIndex(const QModelIndex& index) const override {
        return index.data(Qt::DisplayRole).toString();
    }
};

}  // namespace

SearchableComboBox::SearchableComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // NoInsert stops typed text from becoming a new row, so every choice comes from the model and
    // carries an id.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(14);
    // editingFinished fires on Enter or when focus leaves, which is when typed text must settle
    // into a choice.
    connect(lineEdit(), &QLineEdit::editingFinished, this, &SearchableComboBox::settle);
}

QStandardItem* SearchableComboBox::make_item(const QString& text, std::int64_t id,
                                             const QStringList& search_words,
                                             const QStringList& codes) {
    auto* item = new QStandardItem(text);
    item->setData(QVariant::fromValue<qlonglong>(id), ID_ROLE);
    QStringList words{text};
    words += search_words;
    words += codes;
    // The display text is included so part of a name matches. Lower-casing once here lets resolve
    // use plain contains on an already lower-cased query.
    item->setData(words.join(QLatin1Char(' ')).toLower(), SEARCH_ROLE);
    QStringList lower;
    for (const auto& c : codes) {
        // Codes are trimmed and lower-cased so they compare equal to resolve's `wanted`. Blank
        // codes are dropped.
        if (!c.trimmed().isEmpty()) lower << c.trimmed().toLower();
    }
    item->setData(lower, CODES_ROLE);
    return item;
}

void SearchableComboBox::set_item_model(QStandardItemModel* model) {
    setModel(model);
    auto* completer = new ItemCompleter(model, this);
    completer->setCompletionRole(SEARCH_ROLE);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setMaxVisibleItems(12);
    setCompleter(completer);
    // Reset after attaching so the box starts with nothing chosen and current_id() is empty.
    setCurrentIndex(-1);
}

std::optional<std::int64_t> SearchableComboBox::current_id() const {
    if (currentIndex() < 0) return std::nullopt;
    const QVariant id = itemData(currentIndex(), ID_ROLE);
    // A row added without make_item has no ID_ROLE data and reads as no choice.
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

bool SearchableComboBox::select_id(std::int64_t id) {
    const int index = findData(QVariant::fromValue<qlonglong>(id), ID_ROLE);
    setCurrentIndex(index);
    return index >= 0;
}

int SearchableComboBox::resolve(const QString& text) const {
    const QString wanted = text.trimmed().toLower();
    if (wanted.isEmpty()) return -1;
    // The passes run in order of strength. With "Acme (C1)" and "Acme Foods (C2)", typing "c2"
    // fails the exact-text pass and then hits the second item's code.
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).trimmed().toLower() == wanted) return i;
    }
    for (int i = 0; i < count(); ++i) {
        if (itemData(i, CODES_ROLE).toStringList().contains(wanted)) return i;
    }
    int found = -1;
    for (int i = 0; i < count(); ++i) {
        if (itemData(i, SEARCH_ROLE).toString().contains(wanted)) {
            // A second substring hit is ambiguous. For example, "acme" is in both items, so the
            // result is -1 at once.
            if (found >= 0) return -1;
            found = i;
        }
    }
    return found;
}

void SearchableComboBox::settle() {
    const QString text = currentText().trimmed();
    if (text.isEmpty()) {
        if (currentIndex() >= 0) setCurrentIndex(-1);
        return;
    }
    // The field already shows the chosen item's exact text, so there is nothing to resolve.
    if (currentIndex() >= 0 && itemText(currentIndex()) == currentText()) return;
    const int index = resolve(text);
    // The field is rewritten even on success, so a partial text such as "c2" is replaced by the
    // item's full text.
    if (index >= 0) setCurrentIndex(index);
    // An unknown text goes back to the item chosen before (or to nothing).
    setEditText(currentIndex() >= 0 ? itemText(currentIndex()) : QString());
}

}  // namespace orv
