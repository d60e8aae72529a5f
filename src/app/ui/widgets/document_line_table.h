#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableWidget>

#include "app/database/models/taxation.h"
#include "app/services/document_calculator.h"
#include "app/ui/widgets/searchable_combo_box.h"
#include "app/utils/decimal.h"

class QHBoxLayout;
class QPushButton;

namespace orv {

// A product as a document line offers it.
struct LineProduct {
    std::int64_t id = 0;
    QString name;
    QString sku;
    std::optional<QString> barcode;
    Decimal price;  // the rate a line takes when the product is chosen
    std::optional<TaxRate> tax_rate;
    bool is_service = false;
};

// The line items of an invoice, quotation or bill: one row per line with a
// product search (name, SKU or barcode), quantity, rate, discount and the
// line's tax and total, computed as the document services compute them.
// Keyboard entry: Tab runs through a line's fields and on to the next line;
// Enter moves to the next field, and in a line's last field goes to the next
// line, adding one after the last. Enter is always taken here, so it never
// reaches a dialog's buttons.
class DocumentLineTable : public QTableWidget {
    Q_OBJECT
public:
    enum Column { PRODUCT = 0, QUANTITY, RATE, DISCOUNT, TOTAL };

    explicit DocumentLineTable(const QString& product_header, QWidget* parent = nullptr);

    void set_products(std::vector<LineProduct> products);
    const std::vector<LineProduct>& products() const { return products_; }
    void set_interstate(bool interstate);
    bool interstate() const { return interstate_; }
    // The largest quantity a line accepts (none unless set); a larger one is
    // marked and refused, never cut down.
    void set_quantity_maximum(double maximum) { quantity_maximum_ = maximum; }

    // The "+ Add Product Item" / "- Remove Selected" row that goes under the
    // table, its buttons returned through the references.
    QHBoxLayout* make_line_buttons(QPushButton*& add_button, QPushButton*& remove_button);

    // Appends an empty line and returns its row.
    int add_line();
    // Removes the line; the last remaining line stays. False when nothing was removed.
    bool remove_line(int row);
    // The line the user is on (the last one focused), or -1.
    int current_line() const { return currentRow(); }
    int line_count() const { return int(lines_.size()); }

    SearchableComboBox* product_box(int row) const { return lines_.at(std::size_t(row)).product; }
    QDoubleSpinBox* quantity_box(int row) const { return lines_.at(std::size_t(row)).quantity; }
    QDoubleSpinBox* rate_box(int row) const { return lines_.at(std::size_t(row)).rate; }
    QDoubleSpinBox* discount_box(int row) const { return lines_.at(std::size_t(row)).discount; }
    QLabel* total_label(int row) const { return lines_.at(std::size_t(row)).total; }
    const LineProduct* product_at(int row) const;

    // Turns any half-typed product search into a choice.
    void settle_edits();
    // The lines that name a product, in order, as service input.
    std::vector<LineInput> items() const;
    // The products of those lines with the quantity asked of each.
    std::vector<std::pair<const LineProduct*, Decimal>> quantities() const;

    // The computed lines (those with a product) and document totals; `error`
    // holds a refusal of the line arithmetic (then the totals are of the rest).
    struct Preview {
        std::vector<ComputedLine> lines;
        DocumentTotals totals;
        QString error;
    };
    const Preview& preview() const { return preview_; }

    // The widgets that Tab reaches just before the first and just after the last line.
    void set_tab_neighbours(QWidget* before, QWidget* after);
    // Puts the cursor in a line's field (selecting its text).
    void focus_cell(int row, int column);

    // "₹ 1,18,000.00": the one money format of the interface (Indian grouping).
    static QString rupees(const Decimal& amount);
    // The preview's line: "Subtotal: … | Tax: … | Round Off: … | Total: …" with
    // the total rounded to whole rupees as it will be posted and the round-off
    // shown whenever there is one; `tax_caption` names the tax ("Tax").
    static QString totals_summary(const DocumentTotals& totals, const QString& tax_caption,
                                  const std::function<QString(const Decimal&)>& money);

signals:
    void preview_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Line {
        SearchableComboBox* product = nullptr;
        QDoubleSpinBox* quantity = nullptr;
        QDoubleSpinBox* rate = nullptr;
        QDoubleSpinBox* discount = nullptr;
        QLabel* total = nullptr;
    };
    int row_of(const QObject* object) const;
    QWidget* field(int row, int column) const;
    void on_product_chosen(SearchableComboBox* box);
    void on_enter(int row, int column);
    void recompute();
    void chain_tab_order();

    std::vector<LineProduct> products_;
    QStandardItemModel* product_model_ = nullptr;
    std::vector<Line> lines_;
    bool interstate_ = false;
    std::optional<double> quantity_maximum_;
    Preview preview_;
    QWidget* tab_before_ = nullptr;
    QWidget* tab_after_ = nullptr;
};

}  // namespace orv
