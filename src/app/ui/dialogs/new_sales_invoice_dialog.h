#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include "app/database/models/sales.h"
#include "app/ui/dialogs/sales_document_dialog.h"

namespace orv {

// Raises a GST tax invoice: customer, dispatch warehouse, date, place of
// supply (which decides the inter-state split), the customer's order
// reference and the lines. It previews what
// will be posted, warns before selling more than the warehouse holds, and
// posts the invoice through the sales service.
class NewSalesInvoiceDialog : public SalesDocumentDialog {
    Q_OBJECT
public:
    NewSalesInvoiceDialog(Session& session, std::int64_t company_id, std::int64_t financial_year_id,
                          std::shared_ptr<const AccessControl> access = nullptr,
                          QWidget* parent = nullptr);

    // The invoice posted by a successful save.
    const std::optional<SalesInvoice>& created_invoice() const { return created_invoice_; }
    // True when the invoice was posted with "Save & Print": the caller prints it.
    bool print_requested() const { return print_requested_ && created_invoice_.has_value(); }

    QComboBox* warehouse_combo = nullptr;
    QDateEdit* invoice_date_edit = nullptr;
    QLabel* date_error_label = nullptr;  // says when no financial year holds the date
    // "27 - Maharashtra": proposed from the customer, and the inter-state box
    // follows it while the company's own state is known.
    SearchableComboBox* place_of_supply_combo = nullptr;
    // The chosen state code; none while nothing is chosen.
    std::optional<QString> place_of_supply() const;
    QLineEdit* po_ref_edit = nullptr;
    QPushButton* save_print_button = nullptr;

protected:
    QString money(const Decimal& amount) const override;
    void save() override;

private:
    // True when every goods line is covered by the warehouse's stock, or the
    // user chose to post anyway.
    bool confirm_stock(std::int64_t warehouse_id);
    // The financial year the invoice's date falls in. When none does, says so
    // and, for a user who may manage settings, offers to create that year.
    std::optional<std::int64_t> year_of_date();
    // True unless the invoice comes to nothing and the user chose not to post it.
    bool confirm_zero_value();
    void on_date_changed();
    void propose_place_of_supply();
    void on_place_of_supply_changed();

    std::optional<SalesInvoice> created_invoice_;
    bool print_requested_ = false;
};

}  // namespace orv
