#pragma once

#include <cstdint>
#include <optional>

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "app/database/models/company.h"

namespace orv {

class Session;

// Creates a financial year of a company; `created_fy` holds it after a save.
class NewFinancialYearDialog : public QDialog {
    Q_OBJECT
public:
    NewFinancialYearDialog(Session& session, std::int64_t company_id, QWidget* parent = nullptr);

    std::optional<FinancialYear> created_fy;

    QLineEdit* name_edit = nullptr;
    QDateEdit* start_edit = nullptr;
    QDateEdit* end_edit = nullptr;
    QCheckBox* current_check = nullptr;
    QPushButton* save_button = nullptr;

private:
    void save();

    Session& session_;
    std::int64_t company_id_;
};

}  // namespace orv
