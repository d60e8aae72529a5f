#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/database/models/company.h"
#include "app/database/models/party.h"
#include "app/database/models/purchase.h"
#include "app/ui/widgets/document_line_table.h"
#include "app/ui/widgets/searchable_combo_box.h"

namespace orv {

class AccessControl;
class Session;

// Enters a supplier's bill: supplier, receiving warehouse, date, inter-state
// purchase, the supplier's own invoice number and the lines at their cost.
// The preview is worked out as the purchase service posts it (tax split by
// the inter-state box, total rounded to whole rupees). Enter never saves;
// Ctrl+Enter does.
class NewPurchaseBillDialog : public QDialog {
    Q_OBJECT
public:
    // `access` may be null (no check, as in tests of the dialog alone).
    NewPurchaseBillDialog(Session& session, std::int64_t company_id, std::int64_t financial_year_id,
                          std::shared_ptr<const AccessControl> access = nullptr,
                          QWidget* parent = nullptr);

    // The bill posted by a successful save.
    const std::optional<PurchaseInvoice>& created_bill() const { return created_bill_; }

    SearchableComboBox* supplier_combo = nullptr;
    QComboBox* warehouse_combo = nullptr;
    QDateEdit* bill_date_edit = nullptr;
    QCheckBox* interstate_check = nullptr;
    QLineEdit* vendor_invoice_edit = nullptr;
    DocumentLineTable* line_table = nullptr;
    QPushButton* add_line_button = nullptr;
    QPushButton* remove_line_button = nullptr;
    QLabel* preview_label = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;

    void save();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* build_header();
    QWidget* build_lines();
    void on_supplier_changed();
    void update_preview();

    Session& session_;
    const std::int64_t company_id_;
    const std::int64_t financial_year_id_;
    std::shared_ptr<const AccessControl> access_;
    std::optional<Company> company_;
    std::vector<Supplier> suppliers_;
    std::optional<PurchaseInvoice> created_bill_;
};

}  // namespace orv
