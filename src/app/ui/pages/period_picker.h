#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QWidget>

#include "app/utils/report_periods.h"

namespace orv {

// "Period:" with the quick choices, then "From:" and "To:" date fields with a
// calendar. Choosing a quick choice fills the dates; editing a date makes the
// choice "Custom".
class PeriodPicker : public QWidget {
    Q_OBJECT
public:
    explicit PeriodPicker(QWidget* parent = nullptr);

    DatePeriod period() const;
    void set_period(const DatePeriod& period);
    // Fills the dates from a quick choice worked out on the clock's today.
    void choose(PeriodPreset preset);

    QComboBox* preset_box = nullptr;
    QDateEdit* from_edit = nullptr;
    QDateEdit* to_edit = nullptr;

signals:
    void period_chosen();

private:
    bool filling_ = false;
};

}  // namespace orv
