/*
 * The editable grid of document lines: each row holds a searchable product box, spin boxes for
 * quantity, unit rate and discount, and a label with the line's total and tax. Products come in
 * through set_products into one item model that every row's box shares. Choosing a product copies
 * its price into the rate, and any edit runs recompute, which marks wrong fields, runs each line
 * that has a product through DocumentCalculator, keeps the lines and totals in preview_ and emits
 * preview_changed. Enter walks field by field and line by line, adding a line after the last
 * discount field. Widgets are mapped back to rows by searching, because rows shift when lines are
 * removed.
 */
#include "app/ui/widgets/document_line_table.h"

#include <map>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app/services/validation_error.h"
#include "app/ui/theme/palette.h"
#include "app/ui/ui_helpers.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const Decimal ZERO = Decimal::parse("0.0000");

// The value goes through the double the box holds, so it carries the box's two decimals.
Decimal spin_value(const QDoubleSpinBox* box) {
    return Decimal::from_double(box->value());
}

// Every field takes any figure the books can hold: a typed value is never cut
// to a range in silence (a discount of 150 becoming 15); the line says what it
// refuses, beside the field, and the services refuse it too.
QDoubleSpinBox* make_spin(double value) {
    // The range is symmetric, so a negative figure is kept as typed and recompute can mark it
    // rather than the box clamping it.
    constexpr double LIMIT = 99999999999.0;
    auto* spin = new QDoubleSpinBox();
    spin->setRange(-LIMIT, LIMIT);
    spin->setDecimals(2);
    spin->setValue(value);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With keyboard tracking on, valueChanged fires on each keystroke, so the line's total follows
    // the typing.
    spin->setKeyboardTracking(true);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setAccelerated(true);
    return spin;
}

// A cell's widget with a little air around it over the row's own background.
QWidget* cell(QWidget* content) {
    // The sheet names only this holder, so the transparent background does not reach the field
    // inside it.
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("lineCell"));
    holder->setStyleSheet(QStringLiteral("#lineCell { background: transparent; }"));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    return holder;
}

// The tax of a line in a few words: "IGST ₹ 180.00", "CGST + SGST ₹ 180.00".
QString tax_detail(const ComputedLine& line) {
    // The kind follows the IGST amount: an interstate line with IGST of 180.00 reads "IGST ₹
    // 180.00", otherwise "CGST + SGST", with " + Cess" appended when cess is not zero.
    const TaxResult& t = line.tax;
    if (t.total_tax.is_zero()) return QStringLiteral("No tax");
    QString kind = t.igst_amount.is_zero() ? QStringLiteral("CGST + SGST") : QStringLiteral("IGST");
    if (!t.cess_amount.is_zero()) kind += QStringLiteral(" + Cess");
    return kind + QLatin1Char(' ') + DocumentLineTable::rupees(t.total_tax);
}

// Each part of the tax, for the tooltip.
QString tax_breakdown(const ComputedLine& line) {
    // Parts with a zero amount are left out, so a line with taxable 1000.00 and CGST and SGST at
    // 9% each gives three tooltip lines: taxable, CGST 90.00 and SGST 90.00.
    const TaxResult& t = line.tax;
    QStringList parts{QStringLiteral("Taxable %1").arg(DocumentLineTable::rupees(line.taxable))};
    const auto add = [&](const char* name, const Decimal& percent, const Decimal& amount) {
        if (!amount.is_zero()) {
            parts << QStringLiteral("%1 %2%: %3")
                         .arg(QLatin1String(name), percent.normalized().to_qstring(),
                              DocumentLineTable::rupees(amount));
        }
    };
    add("CGST", t.cgst_percent, t.cgst_amount);
    add("SGST", t.sgst_percent, t.sgst_amount);
    add("IGST", t.igst_percent, t.igst_amount);
    add("Cess", t.cess_percent, t.cess_amount);
    return parts.join(QLatin1Char('\n'));
}

}  // namespace

// Static so that the helpers above and other code can format money the same way the table does.
QString DocumentLineTable::rupees(const Decimal& amount) {
    return format_currency(amount);
}

// Joins the parts with " | ": subtotal, the tax under the caller's caption, the round off only
// when it is not zero, then the total, each through the caller's `money` formatter.
QString DocumentLineTable::totals_summary(const DocumentTotals& t, const QString& tax_caption,
                                          const std::function<QString(const Decimal&)>& money) {
    QStringList parts{QStringLiteral("Subtotal: %1").arg(money(t.taxable_amount)),
                      QStringLiteral("%1: %2").arg(tax_caption, money(t.total_tax))};
    if (!t.round_off.is_zero()) parts << QStringLiteral("Round Off: %1").arg(money(t.round_off));
    parts << QStringLiteral("Total: %1").arg(money(t.total_amount));
    return parts.join(QStringLiteral(" | "));
}

DocumentLineTable::DocumentLineTable(const QString& product_header, QWidget* parent)
    : QTableWidget(0, 5, parent), product_model_(new QStandardItemModel(this)) {
    setHorizontalHeaderLabels({product_header, QStringLiteral("Quantity"),
                               QStringLiteral("Unit Rate (₹)"), QStringLiteral("Discount %"),
                               QStringLiteral("Tax & Total")});
    auto* header = horizontalHeader();
    // Only the product column stretches; the numeric columns keep the fixed widths set below.
    header->setSectionResizeMode(PRODUCT, QHeaderView::Stretch);
    header->setSectionResizeMode(QUANTITY, QHeaderView::Fixed);
    header->setSectionResizeMode(RATE, QHeaderView::Fixed);
    header->setSectionResizeMode(DISCOUNT, QHeaderView::Fixed);
    header->setSectionResizeMode(TOTAL, QHeaderView::Fixed);
    setColumnWidth(QUANTITY, 100);
    setColumnWidth(RATE, 128);
    setColumnWidth(DISCOUNT, 112);
    setColumnWidth(TOTAL, 190);
    header->setHighlightSections(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(46);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single selection keeps the current row to one line, which is the line "remove" acts on.
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The items are never edited; the cell widgets do all the editing.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves between the fields of the lines, not between the table's cells.
    setTabKeyNavigation(false);
    // The table itself never takes focus, so focus lands on the fields inside the cells.
    setFocusPolicy(Qt::NoFocus);
    // The fields fill their cells: no item padding around them.
    setStyleSheet(QStringLiteral("QTableWidget::item { padding: 0px; }"));
    // The preview holds the totals of no lines, so it is valid before any line exists.
    preview_.totals = DocumentCalculator::totals({});

    // The line the user works in is the table's current row, so that
    // "remove" knows which one is meant after the focus has gone to a button.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const int row = row_of(now);
        if (row >= 0 && row != currentRow()) setCurrentCell(row, PRODUCT);
    });
}

// Clearing the model drops every item, so each line's box is reset to no selection and the lines
// lose their products until chosen again.
void DocumentLineTable::set_products(std::vector<LineProduct> products) {
    products_ = std::move(products);
    product_model_->clear();
    for (const auto& p : products_) {
        // "Laptop (₹ 1,45,000.00)"
        const QString text = QStringLiteral("%1 (%2)").arg(p.name, format_currency(p.price));
        QStringList codes{p.sku};
        if (p.barcode) codes << *p.barcode;
        product_model_->appendRow(SearchableComboBox::make_item(text, p.id, {}, codes));
    }
    for (auto& line : lines_) line.product->setCurrentIndex(-1);
    recompute();
}

void DocumentLineTable::set_interstate(bool interstate) {
    if (interstate_ == interstate) return;
    interstate_ = interstate;
    recompute();
}

QHBoxLayout* DocumentLineTable::make_line_buttons(QPushButton*& add_button,
                                                  QPushButton*& remove_button) {
    auto* row = new QHBoxLayout();
    add_button = new QPushButton(QStringLiteral("+ Add Product Item"));
    add_button->setAutoDefault(false);
    // add_line returns the new row, which then gets focus on its product box.
    connect(add_button, &QPushButton::clicked, this, [this] { focus_cell(add_line(), PRODUCT); });
    row->addWidget(add_button);
    remove_button = new QPushButton(QStringLiteral("- Remove Selected"));
    remove_button->setAutoDefault(false);
    connect(remove_button, &QPushButton::clicked, this, [this] { remove_line(current_line()); });
    row->addWidget(remove_button);
    row->addStretch();
    return row;
}

// A new line starts with quantity 1, rate 0 and discount 0 and is always appended as the last row.
int DocumentLineTable::add_line() {
    Line line;
    line.product = new SearchableComboBox();
    line.product->set_item_model(product_model_);
    line.product->lineEdit()->setPlaceholderText(QStringLiteral("Search name, SKU or barcode..."));
    line.quantity = make_spin(1);
    line.rate = make_spin(0);
    line.discount = make_spin(0);
    line.total = new QLabel(rupees(ZERO));
    line.total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line.total->setTextFormat(Qt::RichText);
    line.total->setWordWrap(true);

    const int row = rowCount();
    insertRow(row);
    setCellWidget(row, PRODUCT, cell(line.product));
    setCellWidget(row, QUANTITY, cell(line.quantity));
    setCellWidget(row, RATE, cell(line.rate));
    setCellWidget(row, DISCOUNT, cell(line.discount));
    auto* total_holder = cell(line.total);
    total_holder->layout()->setContentsMargins(6, 2, 10, 2);
    setCellWidget(row, TOTAL, total_holder);

    SearchableComboBox* box = line.product;
    // The box is captured rather than the row, because the row number changes when earlier lines
    // are removed.
    connect(box, &QComboBox::currentIndexChanged, this, [this, box] { on_product_chosen(box); });
    for (QDoubleSpinBox* spin : {line.quantity, line.rate, line.discount}) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, &DocumentLineTable::recompute);
        // The filter lets Enter move between fields; the box's line edit is watched too, since
        // typing sends keys there.
        spin->installEventFilter(this);
    }
    box->installEventFilter(this);
    box->lineEdit()->installEventFilter(this);
    lines_.push_back(line);
    setCurrentCell(row, PRODUCT);
    chain_tab_order();
    recompute();
    return row;
}

bool DocumentLineTable::remove_line(int row) {
    // Out-of-range rows and the only remaining line are refused, so a table with lines keeps at
    // least one.
    if (row < 0 || row >= line_count() || line_count() <= 1) return false;
    lines_.erase(lines_.begin() + row);
    removeRow(row);
    // With three lines, removing row 2 makes row 1 current; removing row 0 keeps row 0 current.
    setCurrentCell(std::min(row, line_count() - 1), PRODUCT);
    chain_tab_order();
    recompute();
    return true;
}

const LineProduct* DocumentLineTable::product_at(int row) const {
    // Throws on a bad row through at(); the pointer returned points into products_ and lasts until
    // set_products replaces it.
    const auto id = lines_.at(std::size_t(row)).product->current_id();
    if (!id) return nullptr;
    for (const auto& p : products_) {
        if (p.id == *id) return &p;
    }
    return nullptr;
}

void DocumentLineTable::settle_edits() {
    for (auto& line : lines_) line.product->settle();
}

// Lines without a product are skipped, so with three lines and an empty middle one two inputs come
// out; figures are passed as typed, even those recompute marks.
std::vector<LineInput> DocumentLineTable::items() const {
    std::vector<LineInput> out;
    for (int row = 0; row < line_count(); ++row) {
        const LineProduct* p = product_at(row);
        if (p == nullptr) continue;
        const Line& l = lines_[std::size_t(row)];
        out.push_back({.product_id = p->id,
                       .quantity = spin_value(l.quantity),
                       .unit_price = spin_value(l.rate),
                       .discount_percent = spin_value(l.discount)});
    }
    return out;
}

// Skips lines without a product, as items() does, so both return lines in the same order.
std::vector<std::pair<const LineProduct*, Decimal>> DocumentLineTable::quantities() const {
    std::vector<std::pair<const LineProduct*, Decimal>> out;
    for (int row = 0; row < line_count(); ++row) {
        if (const LineProduct* p = product_at(row)) {
            out.emplace_back(p, spin_value(lines_[std::size_t(row)].quantity));
        }
    }
    return out;
}

void DocumentLineTable::set_tab_neighbours(QWidget* before, QWidget* after) {
    tab_before_ = before;
    tab_after_ = after;
    chain_tab_order();
}

// The chain runs from tab_before_ through product, quantity, rate and discount of every line to
// tab_after_; the total label is not in it, and with no tab_before_ the first product box starts
// the chain.
void DocumentLineTable::chain_tab_order() {
    QWidget* previous = tab_before_;
    for (const auto& line : lines_) {
        for (QWidget* w :
             {static_cast<QWidget*>(line.product), static_cast<QWidget*>(line.quantity),
              static_cast<QWidget*>(line.rate), static_cast<QWidget*>(line.discount)}) {
            if (previous != nullptr) QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    if (previous != nullptr && tab_after_ != nullptr) QWidget::setTabOrder(previous, tab_after_);
}

// Any column other than product, quantity and rate gives the discount field, the total column
// included.
QWidget* DocumentLineTable::field(int row, int column) const {
    const Line& l = lines_.at(std::size_t(row));
    switch (column) {
        case PRODUCT:
            return l.product;
        case QUANTITY:
            return l.quantity;
        case RATE:
            return l.rate;
        default:
            return l.discount;
    }
}

void DocumentLineTable::focus_cell(int row, int column) {
    if (row < 0 || row >= line_count()) return;
    QWidget* w = field(row, column);
    setCurrentCell(row, column);
    scrollTo(model()->index(row, column));
    w->setFocus(Qt::TabFocusReason);
    // Selecting all lets the next keystroke replace the value instead of adding to it.
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) spin->selectAll();
    if (auto* box = qobject_cast<QComboBox*>(w)) box->lineEdit()->selectAll();
}

// Starts at the object and climbs its parents, so inner editors and the cell holders resolve to
// their line; it stops at the table and gives -1 for anything outside the lines.
int DocumentLineTable::row_of(const QObject* object) const {
    for (; object != nullptr; object = object->parent()) {
        for (std::size_t r = 0; r < lines_.size(); ++r) {
            const Line& l = lines_[r];
            if (object == l.product || object == l.quantity || object == l.rate ||
                object == l.discount) {
                return int(r);
            }
        }
        if (object == this) break;
    }
    return -1;
}

void DocumentLineTable::on_product_chosen(SearchableComboBox* box) {
    // The line is found through its own widgets: rows move when lines are removed.
    const int row = row_of(box);
    if (row < 0) return;
    // When the box is cleared no product is found and the rate keeps its value.
    if (const LineProduct* p = product_at(row)) {
        QDoubleSpinBox* rate = lines_[std::size_t(row)].rate;
        // Blocking the rate's signals avoids a second recompute from the rate change; one
        // recompute follows below.
        const QSignalBlocker block(rate);
        rate->setValue(p->price.to_double());
    }
    recompute();
}

void DocumentLineTable::on_enter(int row, int column) {
    // The product box is settled before focus leaves it.
    if (column == PRODUCT) lines_[std::size_t(row)].product->settle();
    // Order is product, quantity, rate, discount; Enter on the discount of the last line, say row
    // 2 of three, adds a fourth line and focuses its product.
    if (column < DISCOUNT) {
        focus_cell(row, column + 1);
    } else if (row + 1 < line_count()) {
        focus_cell(row + 1, PRODUCT);
    } else {
        focus_cell(add_line(), PRODUCT);
    }
}

bool DocumentLineTable::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const int row = row_of(watched);
            if (row >= 0) {
                auto* spin = qobject_cast<QDoubleSpinBox*>(watched);
                // interpretText commits the typed text, so the value is current before focus
                // moves.
                if (spin != nullptr) spin->interpretText();
                // The product box and its line edit match no numeric column, so they keep PRODUCT.
                int column = PRODUCT;
                for (int c = QUANTITY; c <= DISCOUNT; ++c) {
                    if (field(row, c) == watched) column = c;
                }
                on_enter(row, column);
                // The key is consumed, so the dialog does not take Enter as a press of its default
                // button.
                return true;
            }
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

void DocumentLineTable::recompute() {
    Preview p;
    // Only lines with a product are numbered, so an empty line between two others does not leave a
    // gap in the numbers.
    int number = 0;
    for (int row = 0; row < line_count(); ++row) {
        const Line& l = lines_[std::size_t(row)];
        const LineProduct* product = product_at(row);
        // The field the calculation would refuse is marked where it was typed.
        const auto mark = [](QDoubleSpinBox* spin, bool wrong, const QString& problem) {
            show_field_problem(spin, nullptr, wrong ? problem : QString());
            spin->setToolTip(wrong ? problem : QString());
        };
        const Decimal quantity = spin_value(l.quantity);
        // With a maximum of 10, a quantity of 12 marks the field with the "cannot exceed" message.
        const bool too_many =
            quantity_maximum_ && quantity > Decimal::from_double(*quantity_maximum_);
        const QString too_many_text = too_many ? QStringLiteral("The quantity cannot exceed %1.")
                                                     .arg(format_quantity(*quantity_maximum_, 0))
                                               : QString();
        mark(l.quantity, quantity.sign() <= 0 || too_many,
             too_many ? too_many_text : QStringLiteral("The quantity must be greater than zero."));
        // p.error keeps only the first problem met, and this one only for a line that has a
        // product.
        if (too_many && product != nullptr && p.error.isEmpty()) p.error = too_many_text;
        mark(l.rate, spin_value(l.rate).sign() < 0,
             QStringLiteral("The unit price cannot be negative."));
        const Decimal discount = spin_value(l.discount);
        mark(l.discount, discount.sign() < 0 || discount > Decimal(100),
             QStringLiteral("The discount must be between 0 and 100 percent."));
        // A line without a product shows zero, has no tooltip and adds nothing to the totals.
        if (product == nullptr) {
            l.total->setText(rupees(ZERO));
            l.total->setToolTip(QString());
            continue;
        }
        ++number;
        try {
            const ComputedLine c = DocumentCalculator::compute_line(
                number, spin_value(l.quantity), spin_value(l.rate), spin_value(l.discount),
                product->tax_rate, interstate_);
            // Only figures go into the markup.
            l.total->setText(QStringLiteral("<b>%1</b><br><span style=\"font-size: 11px; "
                                            "color: %3;\">%2</span>")
                                 .arg(rupees(c.total), tax_detail(c), theme::color("text_soft")));
            l.total->setToolTip(tax_breakdown(c));
            p.lines.push_back(c);
        } catch (const ValidationError& e) {
            // The refusal itself stands in the line, beside the field it is about.
            l.total->setText(QStringLiteral("<span style=\"font-size: 11px;\">%1</span>")
                                 .arg(e.message().toHtmlEscaped()));
            l.total->setToolTip(e.message());
            if (p.error.isEmpty()) p.error = e.message();
        }
    }
    // Totals cover only the lines that computed; a refused line is left out and its message stands
    // in p.error when it came first.
    p.totals = DocumentCalculator::totals(p.lines);
    preview_ = std::move(p);
    emit preview_changed();
}

}  // namespace orv
