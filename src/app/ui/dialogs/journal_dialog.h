#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>

#include "app/services/accounting_service.h"

namespace orv {

class AccessControl;
class SearchableComboBox;

// A manual, balanced journal voucher ("Journal Entry" series). Amounts enter
// as exact decimals; the balance line and the posting add them with the same
// function. Ctrl+Enter posts.
class JournalDialog : public QDialog {
    Q_OBJECT
public:
    // Without `is_dark` the dialog takes the theme of its parent's window.
    JournalDialog(Session& session, std::int64_t company_id, std::int64_t financial_year_id,
                  std::optional<bool> is_dark = std::nullopt, QWidget* parent = nullptr,
                  const AccessControl* access = nullptr);

    void add_line();
    // Removes the current line while more than two are left.
    void remove_selected_line();
    void update_balance();
    void post();

    // Every line of the table as typed (empty ones included).
    std::vector<JournalLineInput> table_lines() const;
    static QString balance_text(const JournalTotals& totals);

    SearchableComboBox* account_box(int row) const;
    QDoubleSpinBox* debit_spin(int row) const;
    QDoubleSpinBox* credit_spin(int row) const;
    QLineEdit* note_edit(int row) const;

    QDateEdit* date_edit = nullptr;
    QLineEdit* reference_edit = nullptr;
    QTableWidget* lines_table = nullptr;
    QPushButton* add_line_button = nullptr;
    QPushButton* remove_line_button = nullptr;
    QLabel* balance_label = nullptr;
    QPlainTextEdit* narration_edit = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* post_button = nullptr;
    bool dark = false;

    enum Column { ACCOUNT = 0, DEBIT, CREDIT, NOTE };

private:
    Session& session_;
    std::int64_t company_id_;
    std::int64_t financial_year_id_;
    const AccessControl* access_;
    QStandardItemModel* accounts_model_ = nullptr;
};

}  // namespace orv
