#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QWizard>

namespace orv {

class Session;

// The first-run wizard: company and its address, first financial year,
// administrator, first warehouse and (optionally) bank. Finish creates the
// whole starting data set as one unit: a failure at any step leaves nothing
// behind, and Finish can be pressed again. Nothing is filled in for the user
// beyond true defaults (the currency, the year containing today): examples are
// hints only, so that no sample GSTIN or bank account reaches an invoice.
class SetupWizard : public QWizard {
    Q_OBJECT
public:
    explicit SetupWizard(Session& session, QWidget* parent = nullptr);

    void accept() override;

    // The fields, for the screenshots and the tests that fill them.
    QLineEdit* company_name_edit = nullptr;
    QLineEdit* trade_name_edit = nullptr;
    QLineEdit* gstin_edit = nullptr;
    QLabel* gstin_error_label = nullptr;
    QComboBox* state_combo = nullptr;  // GST states and territories; data: the code
    QLineEdit* phone_edit = nullptr;
    QLineEdit* email_edit = nullptr;
    QLineEdit* currency_edit = nullptr;
    QLineEdit* address_edit = nullptr;
    QLineEdit* city_edit = nullptr;
    QLineEdit* postal_code_edit = nullptr;
    QLineEdit* fy_name_edit = nullptr;
    QDateEdit* fy_start_edit = nullptr;
    QDateEdit* fy_end_edit = nullptr;
    QLabel* fy_hint_label = nullptr;
    QLineEdit* admin_full_name_edit = nullptr;
    QLineEdit* admin_username_edit = nullptr;
    QLineEdit* admin_email_edit = nullptr;
    QLineEdit* admin_password_edit = nullptr;
    QLabel* admin_password_rule_label = nullptr;
    QLabel* admin_password_error_label = nullptr;
    QLineEdit* warehouse_name_edit = nullptr;
    QLineEdit* bank_name_edit = nullptr;
    QLineEdit* bank_account_number_edit = nullptr;
    QLineEdit* bank_ifsc_edit = nullptr;
    QLabel* bank_error_label = nullptr;
    QLineEdit* bank_branch_edit = nullptr;

private:
    // Checks the GSTIN as typed and, when it names a state, chooses that state.
    void on_gstin_edited(bool finished);

    Session& session_;
};

}  // namespace orv
