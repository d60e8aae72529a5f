#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QComboBox>
#include <QStandardItemModel>
#include <QStringList>

namespace orv {

// A drop-down list the user can also type into. Typing shows the items whose
// search text contains what was typed (any case); leaving the field (or
// settle()) chooses the item the text names, or goes back to the last choice.
// Items carry a record id; several boxes may share one model.
class SearchableComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int ID_ROLE = Qt::UserRole;
    static constexpr int SEARCH_ROLE = Qt::UserRole + 1;  // lower-case text searched in
    static constexpr int CODES_ROLE = Qt::UserRole + 2;   // lower-case codes matched whole

    explicit SearchableComboBox(QWidget* parent = nullptr);

    // One item: its text, its record's id, more words to search in (a code, a
    // phone) and codes that name it on their own (a SKU, a barcode).
    static QStandardItem* make_item(const QString& text, std::int64_t id,
                                    const QStringList& search_words = {},
                                    const QStringList& codes = {});
    // Shows `model` (not taken over) with no item chosen.
    void set_item_model(QStandardItemModel* model);

    // The chosen item's id; none while nothing is chosen.
    std::optional<std::int64_t> current_id() const;
    // Chooses the item with that id (none when there is no such item).
    bool select_id(std::int64_t id);

    // The item a typed text names: its whole text, one of its codes, or the
    // only item whose search text contains it; -1 when none or several.
    int resolve(const QString& text) const;
    // Turns the typed text into a choice (an empty text chooses nothing).
    void settle();
};

// The items of a customer or supplier picker: "Name (CODE)", found by name,
// code, phone or tax number, and named on its own by the code.
template <class Party>
QStandardItemModel* party_item_model(const std::vector<Party>& parties, QString Party::*code,
                                     QObject* parent) {
    auto* model = new QStandardItemModel(parent);
    for (const auto& p : parties) {
        QStringList words;
        if (p.phone) words << *p.phone;
        if (p.tax_number) words << *p.tax_number;
        model->appendRow(SearchableComboBox::make_item(
            QStringLiteral("%1 (%2)").arg(p.name, p.*code), p.id, words, {p.*code}));
    }
    return model;
}

}  // namespace orv
