#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/database/models/payment.h"
#include "app/services/payment_allocation.h"

namespace orv {

class AccessControl;
class Session;
class SearchableComboBox;

// Receives a customer's payment ("Receipt") or pays a supplier ("Payment"):
// the party's open invoices or bills with what to allocate to each, and a
// preview of what posting will do, computed by the payment service's own
// allocation rule. Commits on success and closes with Accepted.
class PaymentDialog : public QDialog {
    Q_OBJECT
public:
    // With `party_id`, that customer (or supplier) is chosen at the start. With
    // `access`, posting asks it again for sales.create (receipts) or
    // purchase.create (supplier payments).
    PaymentDialog(Session& session, std::int64_t company_id, std::int64_t financial_year_id,
                  const QString& payment_type = QStringLiteral("Receipt"),
                  QWidget* parent = nullptr, std::optional<std::int64_t> party_id = std::nullopt,
                  const AccessControl* access = nullptr);

    bool is_receipt() const { return receipt_; }
    // The receipt or payment once posted.
    const std::optional<Payment>& posted() const { return posted_; }

    // What posting would do with the figures as they stand now.
    struct Preview {
        Allocation allocation;  // to the documents
        Decimal opening;        // of the rest, to the opening balance still due
        Decimal advance;        // and what stays unallocated beyond it
    };
    Preview preview() const;
    // The rows of the table, documents first; the opening balance row (when
    // there is one) last.
    int document_count() const { return int(documents_.size()); }
    QDoubleSpinBox* allocation_spin(int row) const;
    bool has_opening_row() const { return opening_due_.sign() > 0; }

    void post();

    SearchableComboBox* party_combo = nullptr;
    QDateEdit* date_edit = nullptr;
    QComboBox* method_combo = nullptr;
    QComboBox* bank_combo = nullptr;
    QLineEdit* reference_edit = nullptr;
    QDoubleSpinBox* amount_spin = nullptr;
    QTableWidget* documents_table = nullptr;
    QLabel* preview_label = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* post_button = nullptr;

    // The columns of the table.
    enum Column { NUMBER, DATE, TOTAL, BALANCE, ALLOCATE, SETTLES, COLUMN_COUNT };

private:
    void build();
    void load_parties();
    void load_banks();
    void load_documents();
    void update_method();
    void update_preview();
    // The allocation requests the table asks for; none: allocate automatically.
    std::optional<std::vector<AllocationRequest>> requests() const;

    Session& session_;
    std::int64_t company_id_;
    std::int64_t financial_year_id_;
    bool receipt_;
    const AccessControl* access_;
    std::vector<OpenDocument> documents_;
    Decimal opening_due_;
    std::optional<Payment> posted_;
};

}  // namespace orv
