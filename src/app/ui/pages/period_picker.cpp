/*
 * Builds a row with a quick-choice combo box and two calendar date fields, and keeps them in step
 * in both directions. A quick choice the user activates fills both dates through set_period and
 * emits period_chosen. A date edited by hand moves the combo to its last item, "Custom".
 * set_period in turn looks for the quick choice whose dates match, so a period set from outside
 * still shows its preset's name. The filling_ flag tells the picker's own date changes apart from
 * the user's.
 */
#include "app/ui/pages/period_picker.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/utils/clock.h"

namespace orv {
namespace {

// Converts field by field between the project's Date and QDate; month and day change between
// unsigned and int.
QDate to_qdate(const Date& d) {
    return QDate(d.year(), int(d.month()), int(d.day()));
}

Date from_qdate(const QDate& d) {
    return Date(d.year(), unsigned(d.month()), unsigned(d.day()));
}

// Each date field is created without a parent and gets one when it is added to the layout.
QDateEdit* date_edit() {
    auto* edit = new QDateEdit();
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    edit->setMinimumWidth(120);
    return edit;
}

}  // namespace

PeriodPicker::PeriodPicker(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Period:")));
    preset_box = new QComboBox();
    for (const auto& p : period_presets()) preset_box->addItem(p.label, int(p.preset));
    preset_box->addItem(QStringLiteral("Custom"), -1);
    layout->addWidget(preset_box);
    layout->addWidget(new QLabel(QStringLiteral("From:")));
    from_edit = date_edit();
    layout->addWidget(from_edit);
    layout->addWidget(new QLabel(QStringLiteral("To:")));
    to_edit = date_edit();
    layout->addWidget(to_edit);

    // activated fires only on a user's choice, not on setCurrentIndex, so set_period never emits
    // period_chosen. Custom carries -1 and leaves the dates untouched.
    connect(preset_box, &QComboBox::activated, this, [this](int index) {
        const int preset = preset_box->itemData(index).toInt();
        if (preset < 0) return;
        choose(static_cast<PeriodPreset>(preset));
        emit period_chosen();
    });
    for (QDateEdit* edit : {from_edit, to_edit}) {
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            // Skipped while set_period fills the dates; otherwise setting a preset would at once
            // turn the choice into Custom.
            if (!filling_) preset_box->setCurrentIndex(preset_box->count() - 1);
        });
    }
}

DatePeriod PeriodPicker::period() const {
    return {from_qdate(from_edit->date()), from_qdate(to_edit->date())};
}

void PeriodPicker::set_period(const DatePeriod& period) {
    filling_ = true;
    from_edit->setDate(to_qdate(period.from));
    to_edit->setDate(to_qdate(period.to));
    filling_ = false;
    // The quick choice that gives exactly these dates, else "Custom".
    const Date today = Clock::current()->today();
    // Starts on Custom, the last item. The loop stops before it because its data, -1, is not a
    // preset.
    int index = preset_box->count() - 1;
    for (int i = 0; i + 1 < preset_box->count(); ++i) {
        const auto preset = static_cast<PeriodPreset>(preset_box->itemData(i).toInt());
        if (preset_period(preset, today) == period) {
            index = i;
            break;
        }
    }
    preset_box->setCurrentIndex(index);
}

void PeriodPicker::choose(PeriodPreset preset) {
    set_period(preset_period(preset, Clock::current()->today()));
}

}  // namespace orv
