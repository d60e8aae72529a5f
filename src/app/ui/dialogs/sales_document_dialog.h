#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/database/models/company.h"
#include "app/database/models/party.h"
#include "app/ui/widgets/document_line_table.h"
#include "app/ui/widgets/searchable_combo_box.h"

namespace orv {

class AccessControl;
class Session;

// What the invoice and quotation dialogs share: the customer, the inter-state
// box it presets, the line table with its buttons and the preview of the
// totals the save will post. Enter never saves: it moves through the lines
// and presses only a button that has the focus.
class SalesDocumentDialog : public QDialog {
    Q_OBJECT
public:
    std::optional<std::int64_t> selected_customer_id() const {
        return customer_combo->current_id();
    }

    // The label above its field (the bill dialog lays out its fields alike).
    static QWidget* labelled(const QString& label, QWidget* field);

    SearchableComboBox* customer_combo = nullptr;
    QCheckBox* interstate_check = nullptr;
    DocumentLineTable* line_table = nullptr;
    QPushButton* add_line_button = nullptr;
    QPushButton* remove_line_button = nullptr;
    QLabel* preview_label = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;

protected:
    // `access` may be null (no check, as in tests of the dialog alone).
    SalesDocumentDialog(Session& session, std::int64_t company_id, std::int64_t financial_year_id,
                        std::shared_ptr<const AccessControl> access, QWidget* parent);

    // Builders, called by the dialogs in their own layout order.
    QWidget* build_customer_field(const QString& label);
    void build_interstate_check(const QString& text);
    QWidget* build_lines(const QString& caption, const QString& product_header);
    QHBoxLayout* build_buttons(const QString& save_text);
    // After the fields exist: the Tab order and the first line.
    void finish(QWidget* last_field_before_lines);

    // The preview's amounts, as each dialog prints them.
    virtual QString money(const Decimal& amount) const = 0;
    virtual void save() = 0;

    // A date field with its calendar, limited to the financial year unless
    // `within_year` is false (a document that goes to the year of its date).
    QDateEdit* make_date_edit(const QDate& date, bool within_year = true) const;
    bool allowed(const char* permission);
    std::optional<std::int64_t> user_id() const;

    void keyPressEvent(QKeyEvent* event) override;

    Session& session_;
    const std::int64_t company_id_;
    const std::int64_t financial_year_id_;
    std::shared_ptr<const AccessControl> access_;
    std::optional<Company> company_;
    std::vector<Customer> customers_;
    QDate fy_start_;
    QDate fy_end_;

private:
    void on_customer_changed();
    void update_preview();
};

}  // namespace orv
