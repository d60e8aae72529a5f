#pragma once

#include <vector>

#include <QString>

#include "app/utils/date.h"

namespace orv {

// A span of days, both ends included.
struct DatePeriod {
    Date from;
    Date to;
    friend bool operator==(const DatePeriod&, const DatePeriod&) = default;
};

// The quick choices of the report screens, worked out from `today`. The
// financial year runs from 1 April to 31 March, so its quarters are the
// calendar's.
enum class PeriodPreset {
    THIS_MONTH,
    LAST_MONTH,
    THIS_QUARTER,
    THIS_FINANCIAL_YEAR,
    LAST_FINANCIAL_YEAR
};

struct PresetChoice {
    PeriodPreset preset;
    QString label;
};

// In the order they are offered.
const std::vector<PresetChoice>& period_presets();

DatePeriod preset_period(PeriodPreset preset, const Date& today);

// 1 April of the financial year that holds `day`.
Date financial_year_start(const Date& day);
// The calendar month that holds `day`.
DatePeriod month_of(const Date& day);

}  // namespace orv
