#pragma once

#include <cstdint>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "app/ui/pages/page.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The register of every receipt from customers and payment to suppliers, of
// every year: filtered by kind and party, with the allocations of a payment on
// a double-click, cancelling a mistaken one, and printing a customer's receipt.
class PaymentsPage : public Page {
    Q_OBJECT
public:
    explicit PaymentsPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;

    // The allocations of the payment, shown in a message.
    void show_allocations(std::int64_t payment_id);
    // Cancels the selected payment after asking.
    void cancel_selected();
    // Saves the selected receipt as a PDF, asking where.
    void print_selected();

    // The text the allocations message shows.
    QString allocations_text(std::int64_t payment_id);

    QComboBox* kind_combo = nullptr;   // "All", "Receipts", "Payments"
    QComboBox* party_combo = nullptr;  // "All parties", then customers and suppliers
    QCheckBox* show_cancelled = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* print_button = nullptr;
    DataTable* register_table = nullptr;

private:
    void load_parties();
    void update_buttons();
    std::optional<Record> selected() const;

    bool loading_ = false;
};

// Saves the receipt as a PDF at a place the user chooses (through Prompts);
// false when the user cancelled or it failed (the failure is shown).
bool save_receipt_pdf(QWidget* parent, Session& session, std::int64_t company_id,
                      std::int64_t payment_id, const QString& receipt_number);

}  // namespace orv
