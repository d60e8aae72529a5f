#pragma once

#include <cstdint>

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

namespace orv {

class AccessControl;
class Session;

// Creates one tax slab of the company. Changing the total rate fills CGST and
// SGST with half of it and IGST with all of it; each may then be changed.
class NewTaxRateDialog : public QDialog {
    Q_OBJECT
public:
    NewTaxRateDialog(Session& session, std::int64_t company_id, QWidget* parent = nullptr,
                     const AccessControl* access = nullptr);

    void save();

    QLineEdit* name_edit = nullptr;
    QDoubleSpinBox* rate_spin = nullptr;
    QDoubleSpinBox* cgst_spin = nullptr;
    QDoubleSpinBox* sgst_spin = nullptr;
    QDoubleSpinBox* igst_spin = nullptr;
    QCheckBox* default_check = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;

private:
    Session& session_;
    std::int64_t company_id_;
    const AccessControl* access_;
};

}  // namespace orv
