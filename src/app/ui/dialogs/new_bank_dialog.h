#pragma once

#include <cstdint>

#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

namespace orv {

class AccessControl;
class Session;

// Adds one bank account of the company (with its ledger account), commits
// and closes with Accepted.
class NewBankDialog : public QDialog {
    Q_OBJECT
public:
    NewBankDialog(Session& session, std::int64_t company_id, QWidget* parent = nullptr,
                  const AccessControl* access = nullptr);

    void save();

    QLineEdit* name_edit = nullptr;
    QLineEdit* bank_edit = nullptr;
    QLineEdit* number_edit = nullptr;
    QLineEdit* ifsc_edit = nullptr;
    QLineEdit* branch_edit = nullptr;
    QDoubleSpinBox* opening_spin = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;

private:
    Session& session_;
    std::int64_t company_id_;
    const AccessControl* access_;
};

}  // namespace orv
