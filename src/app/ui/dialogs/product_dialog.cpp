/*
 * Builds the product form from the inventory and taxation services' lists, fills it from the given
 * product or from a previewed SKU, and wires live checks on the HSN/SAC code and the number
 * fields. save() checks in a fixed order: required fields, then HSN/SAC, then numbers, then
 * permission. Only after all pass does it write through the inventory service inside a WriteUnit,
 * committing before it records the saved id and accepts. Each number field and its error label are
 * kept as a pair in number_errors_, which check_numbers and number_error_label both walk. Combo
 * entries carry row ids as qlonglong item data, and the placeholder entries carry none.
 */
#include "app/ui/dialogs/product_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/identifier_checks.h"
#include "app/services/inventory_service.h"
#include "app/services/taxation_service.h"
#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"

namespace orv {
namespace {

// The box takes any figure the books can hold, negative ones too: a typed value
// is never cut to a range in silence; the dialog says what it refuses instead.
QDoubleSpinBox* number_spin() {
    // The range is symmetric, so a negative entry reaches check_numbers and is flagged there
    // instead of being clamped to zero.
    constexpr double LIMIT = 99999999999.0;
    auto* spin = new QDoubleSpinBox();
    spin->setRange(-LIMIT, LIMIT);
    spin->setDecimals(2);
    spin->setLocale(QLocale(QLocale::English, QLocale::India));  // 1,00,000.00 grouping
    spin->setGroupSeparatorShown(true);
    spin->setAlignment(Qt::AlignRight);
    // The theme draws no arrows; the arrow keys and the wheel still step.
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return spin;
}

Decimal spin_value(const QDoubleSpinBox* spin) {
    return Decimal::from_double(spin->value()).quantize(2);
}

// The id held by the combo's current entry; none for the "no choice" entry.
std::optional<std::int64_t> combo_id(const QComboBox* combo) {
    // An entry added without data, such as the category placeholder or the exempt tax entry, gives
    // an invalid QVariant. An empty combo gives one too, since it has no current entry. Both map
    // to none.
    const QVariant data = combo->currentData();
    if (!data.isValid() || data.isNull()) return std::nullopt;
    return data.toLongLong();
}

// Leaves the current entry as it is when the id is absent or matches no entry.
void select_id(QComboBox* combo, const std::optional<std::int64_t>& id) {
    if (!id) return;
    // The key is wrapped as qlonglong, the same way the entries were added, so findData compares
    // like with like.
    const int index = combo->findData(QVariant::fromValue<qlonglong>(*id));
    if (index >= 0) combo->setCurrentIndex(index);
}

}  // namespace

ProductDialog::ProductDialog(Session& session, std::int64_t company_id,
                             std::int64_t financial_year_id, const std::optional<Product>& product,
                             QWidget* parent, const AccessControl* access)
    : QDialog(parent),
      session_(session),
      company_id_(company_id),
      financial_year_id_(financial_year_id),
      product_(product),
      access_(access) {
    setWindowTitle(is_edit_mode() ? QStringLiteral("Edit Product") : QStringLiteral("New Product"));
    setFixedWidth(540);
    setMinimumHeight(520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    auto* form = new QFormLayout();
    form->setVerticalSpacing(10);

    // One service object answers the category, unit and SKU lookups below. All of them are made
    // once, when the dialog is built.
    InventoryService inventory(session_);
    sku_edit = new QLineEdit();
    sku_edit->setPlaceholderText(QStringLiteral("e.g., LAP-DELL-5520"));
    limit_to_column(sku_edit, Product::TABLE, "sku");
    form->addRow(QStringLiteral("SKU / Product Code *:"), sku_edit);
    name_edit = new QLineEdit();
    name_edit->setPlaceholderText(QStringLiteral("e.g., Dell Latitude 5520 Laptop"));
    limit_to_column(name_edit, Product::TABLE, "name");
    form->addRow(QStringLiteral("Product Name *:"), name_edit);

    category_combo = new QComboBox();
    category_combo->addItem(QStringLiteral("-- Select Category --"));
    for (const auto& c : inventory.list_categories(company_id_)) {
        category_combo->addItem(c.name, QVariant::fromValue<qlonglong>(c.id));
    }
    form->addRow(QStringLiteral("Category:"), category_combo);

    // This combo has no placeholder, so the first unit is current by default. save() finds no unit
    // only when the company lists none.
    unit_combo = new QComboBox();
    for (const auto& u : inventory.list_units(company_id_)) {
        unit_combo->addItem(QStringLiteral("%1 (%2)").arg(u.name, u.symbol),
                            QVariant::fromValue<qlonglong>(u.id));
    }
    form->addRow(QStringLiteral("Unit of Measurement *:"), unit_combo);

    tax_combo = new QComboBox();
    // The exempt entry carries no data, so choosing it saves a null tax rate id.
    tax_combo->addItem(QStringLiteral("None / Exempt (0%)"));
    for (const auto& t : TaxationService(session_).get_all_tax_rates(company_id_)) {
        tax_combo->addItem(
            QStringLiteral("%1 (%2%)").arg(t.name, t.rate_percent.quantize(3).to_qstring()),
            QVariant::fromValue<qlonglong>(t.id));
    }
    form->addRow(QStringLiteral("GST / Tax Rate:"), tax_combo);

    hsn_edit = new QLineEdit();
    hsn_edit->setPlaceholderText(QStringLiteral("e.g., 84713010"));
    limit_to_column(hsn_edit, Product::TABLE, "hsn_code");
    form->addRow(QStringLiteral("HSN / SAC Code:"), hsn_edit);
    hsn_error_label = make_field_error_label();
    form->addRow(QString(), hsn_error_label);
    // Judged once the code is complete or the user moves on, not at every digit.
    connect(hsn_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Only an all-digit value shorter than eight characters goes unjudged. For example, "8471"
        // shows nothing yet, while "84AB" or an eight-digit code is checked at once.
        const IdentifierCheck check = check_hsn_sac(text);
        // The static pattern is built once and shared by every call of the lambda.
        static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
        const bool judge = check.value.size() >= 8 || !digits.match(check.value).hasMatch();
        show_field_problem(hsn_edit, hsn_error_label, judge ? check.problem : QString());
    });
    // Leaving the field judges the code at any length, so a short code that was quiet while typing
    // is flagged here.
    connect(hsn_edit, &QLineEdit::editingFinished, this, [this] {
        show_field_problem(hsn_edit, hsn_error_label, check_hsn_sac(hsn_edit->text()).problem);
    });
    // Each spin gets its error row directly below it and joins number_errors_ in the order added.
    // check_numbers follows that order when it picks the first wrong field. Any change to one spin
    // rechecks all of them.
    auto add_number = [this, form](const QString& label, QDoubleSpinBox*& spin) {
        spin = number_spin();
        form->addRow(label, spin);
        auto* error = make_field_error_label();
        form->addRow(QString(), error);
        number_errors_.push_back({spin, error});
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { check_numbers(); });
    };
    add_number(QStringLiteral("Purchase Price (₹):"), purchase_price_spin);
    add_number(QStringLiteral("Selling Price (₹) *:"), selling_price_spin);
    add_number(QStringLiteral("Reorder Level:"), reorder_level_spin);
    // Only one of opening_stock_spin and active_check is created, depending on the mode. The other
    // stays null, so code touching either must know the mode.
    if (!is_edit_mode()) {
        add_number(QStringLiteral("Opening Stock Qty:"), opening_stock_spin);
        opening_stock_spin->setToolTip(
            QStringLiteral("Goes into the default warehouse at the purchase price"));
    } else {
        active_check = new QCheckBox(QStringLiteral("Offered for new documents"));
        active_check->setToolTip(
            QStringLiteral("An inactive product stays in every report and in its history"));
        form->addRow(QStringLiteral("Active:"), active_check);
    }
    layout->addLayout(form);
    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    // Cancel never becomes the default button when it gets the focus, so Save, made default below,
    // keeps Enter.
    cancel_button->setAutoDefault(false);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_button);
    save_button = new QPushButton(QStringLiteral("Save Product"));
    save_button->setObjectName(QStringLiteral("primaryBtn"));
    save_button->setDefault(true);
    connect(save_button, &QPushButton::clicked, this, &ProductDialog::save);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);

    // The connections already exist, so these setValue and setText calls fire the checks. A stored
    // negative figure is marked as soon as the dialog opens.
    if (product_) {
        sku_edit->setText(product_->sku);
        name_edit->setText(product_->name);
        hsn_edit->setText(product_->hsn_code.value_or(QString()));
        purchase_price_spin->setValue(product_->purchase_price.to_double());
        selling_price_spin->setValue(product_->selling_price.to_double());
        reorder_level_spin->setValue(product_->reorder_level.to_double());
        select_id(unit_combo, product_->unit_id);
        select_id(category_combo, product_->category_id);
        select_id(tax_combo, product_->tax_rate_id);
        active_check->setChecked(product_->is_active);
    } else {
        // The SKU the series would give next; saving passes it on as typed, and
        // the series moves past it because it looks at the stored SKUs.
        sku_edit->setText(inventory.peek_sku(company_id_));
    }
    name_edit->setFocus();
    install_dialog_keys(this, save_button);
}

// A linear walk over the registered pairs. It returns null for a spin that was never added through
// add_number.
QLabel* ProductDialog::number_error_label(const QDoubleSpinBox* spin) const {
    for (const auto& [field, label] : number_errors_) {
        if (field == spin) return label;
    }
    return nullptr;
}

// show_field_problem returns false when it shows a problem. Every label is therefore updated,
// which also clears fields that are now fine, and only the first negative spin in registration
// order is returned. Example: purchase −5 and selling −1 are both marked, and the purchase spin is
// returned.
QWidget* ProductDialog::check_numbers() {
    QWidget* first_wrong = nullptr;
    for (const auto& [spin, label] : number_errors_) {
        QString problem;
        // Zero passes; only values below it are refused.
        if (spin->value() < 0) {
            problem = spin == opening_stock_spin
                          ? QStringLiteral("The opening stock cannot be negative.")
                          : QStringLiteral("This cannot be negative.");
        }
        if (!show_field_problem(spin, label, problem) && first_wrong == nullptr) first_wrong = spin;
    }
    return first_wrong;
}

void ProductDialog::save() {
    // Trimmed, so a SKU made only of spaces counts as empty.
    const QString sku = sku_edit->text().trimmed();
    const QString name = name_edit->text().trimmed();
    const auto unit_id = combo_id(unit_combo);
    if (sku.isEmpty() || name.isEmpty() || !unit_id) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please fill in SKU, Product Name, and Unit."));
        // The focus goes to the first missing field in form order.
        if (sku.isEmpty()) {
            sku_edit->setFocus();
        } else if (name.isEmpty()) {
            name_edit->setFocus();
        } else {
            unit_combo->setFocus();
        }
        return;
    }
    // Unlike the live check while typing, this judges the whole code at any length.
    const IdentifierCheck hsn_check = check_hsn_sac(hsn_edit->text());
    if (!show_field_problem(hsn_edit, hsn_error_label, hsn_check.problem)) {
        hsn_edit->setFocus();
        return;
    }
    if (QWidget* wrong = check_numbers()) {
        wrong->setFocus();
        return;
    }
    // The permission is asked only after every field has passed, so a form that fails its checks
    // never reaches it.
    if (access_ != nullptr && !access_->require(this, QStringLiteral("inventory.manage"))) return;

    const std::optional<QString> hsn = hsn_check.stored();
    const Decimal purchase_price = spin_value(purchase_price_spin);
    const Decimal selling_price = spin_value(selling_price_spin);
    const Decimal reorder_level = spin_value(reorder_level_spin);

    // saved is copied to saved_id_ only when guard_action reports success. A failure leaves
    // saved_id_ as it was and keeps the dialog open.
    std::int64_t saved = 0;
    const bool ok = guard_action(
        this, &session_, QStringLiteral("Error"), QStringLiteral("Failed to save product: %1"),
        [&] {
            // Every write below runs inside this unit. commit is the last step, so an exception
            // from any earlier call never reaches it.
            WriteUnit unit(session_);
            InventoryService inventory(session_);
            if (product_) {
                saved = inventory
                            .update_product(company_id_, product_->id,
                                            {.sku = sku,
                                             .name = name,
                                             .unit_id = *unit_id,
                                             .category_id = combo_id(category_combo),
                                             .tax_rate_id = combo_id(tax_combo),
                                             .hsn_code = hsn,
                                             .purchase_price = purchase_price,
                                             .selling_price = selling_price,
                                             .reorder_level = reorder_level})
                            .id;
                // The active flag is written as a separate call in the same unit, using the id
                // that update_product returned.
                inventory.set_product_active(company_id_, saved, active_check->isChecked());
            } else {
                // Only new products go through require_free_sku before creation; the edit branch
                // goes straight to update_product. Opening stock is valued at the purchase price:
                // 10 units with a purchase price of 250.00 are opened at a rate of 250.00.
                inventory.require_free_sku(company_id_, sku);
                saved = inventory
                            .create_product(company_id_,
                                            {.financial_year_id = financial_year_id_,
                                             .sku = sku,
                                             .name = name,
                                             .unit_id = *unit_id,
                                             .category_id = combo_id(category_combo),
                                             .tax_rate_id = combo_id(tax_combo),
                                             .purchase_price = purchase_price,
                                             .selling_price = selling_price,
                                             .reorder_level = reorder_level,
                                             .opening_quantity = spin_value(opening_stock_spin),
                                             .opening_rate = purchase_price,
                                             .hsn_code = hsn})
                            .id;
            }
            unit.commit();
        });
    if (!ok) return;
    saved_id_ = saved;
    accept();
}

}  // namespace orv
