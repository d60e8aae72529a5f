#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/database/models/inventory.h"

namespace orv {

class AccessControl;
class Session;

// Creates a product (with its opening stock in the given financial year), or
// edits one. Commits on success and closes with Accepted; on a failure the
// session is rolled back and it stays open.
class ProductDialog : public QDialog {
    Q_OBJECT
public:
    // With `access`, saving asks it again for inventory.manage.
    ProductDialog(Session& session, std::int64_t company_id, std::int64_t financial_year_id,
                  const std::optional<Product>& product = std::nullopt, QWidget* parent = nullptr,
                  const AccessControl* access = nullptr);

    bool is_edit_mode() const { return product_.has_value(); }
    // The id of the product created or edited, once saved.
    std::optional<std::int64_t> saved_id() const { return saved_id_; }
    // The label under a number field that says what is wrong with its value.
    QLabel* number_error_label(const QDoubleSpinBox* spin) const;

    QLineEdit* sku_edit = nullptr;
    QLineEdit* name_edit = nullptr;
    QComboBox* category_combo = nullptr;
    QComboBox* unit_combo = nullptr;
    QComboBox* tax_combo = nullptr;
    QLineEdit* hsn_edit = nullptr;
    QLabel* hsn_error_label = nullptr;
    QDoubleSpinBox* purchase_price_spin = nullptr;
    QDoubleSpinBox* selling_price_spin = nullptr;
    QDoubleSpinBox* reorder_level_spin = nullptr;
    QDoubleSpinBox* opening_stock_spin = nullptr;  // new products only
    QCheckBox* active_check = nullptr;             // existing products only
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;

private:
    void save();
    // Marks every number field the books would refuse; the first of them, or null.
    QWidget* check_numbers();

    Session& session_;
    std::int64_t company_id_;
    std::int64_t financial_year_id_;
    std::optional<Product> product_;
    const AccessControl* access_;
    std::optional<std::int64_t> saved_id_;
    std::vector<std::pair<QDoubleSpinBox*, QLabel*>> number_errors_;
};

}  // namespace orv
