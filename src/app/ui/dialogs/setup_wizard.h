#pragma once

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QWizard>

namespace orv {

class Session;

// The first-run wizard: company, first financial year, administrator, first
// warehouse and bank. Finish creates the whole starting data set as one unit:
// a failure at any step leaves nothing behind, and Finish can be pressed again.
class SetupWizard : public QWizard {
    Q_OBJECT
public:
    explicit SetupWizard(Session& session, QWidget* parent = nullptr);

    void accept() override;

    // The fields, for the screenshots and the tests that fill them.
    QLineEdit* company_name_edit = nullptr;
    QLineEdit* trade_name_edit = nullptr;
    QLineEdit* gstin_edit = nullptr;
    QLineEdit* phone_edit = nullptr;
    QLineEdit* email_edit = nullptr;
    QLineEdit* state_edit = nullptr;
    QLineEdit* currency_edit = nullptr;
    QLineEdit* fy_name_edit = nullptr;
    QDateEdit* fy_start_edit = nullptr;
    QDateEdit* fy_end_edit = nullptr;
    QLabel* fy_hint_label = nullptr;
    QLineEdit* admin_full_name_edit = nullptr;
    QLineEdit* admin_username_edit = nullptr;
    QLineEdit* admin_email_edit = nullptr;
    QLineEdit* admin_password_edit = nullptr;
    QLineEdit* warehouse_name_edit = nullptr;
    QLineEdit* bank_name_edit = nullptr;

private:
    Session& session_;
};

}  // namespace orv
