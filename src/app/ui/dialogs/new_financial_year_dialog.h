#pragma once

#include <cstdint>
#include <optional>

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "app/database/models/company.h"
#include "app/utils/date.h"

namespace orv {

class Session;

// Creates a financial year of a company; `created_fy` holds it after a save.
// It proposes the April-to-March year that holds `containing` (default: today).
class NewFinancialYearDialog : public QDialog {
    Q_OBJECT
public:
    NewFinancialYearDialog(Session& session, std::int64_t company_id, QWidget* parent = nullptr,
                           const std::optional<Date>& containing = std::nullopt);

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
