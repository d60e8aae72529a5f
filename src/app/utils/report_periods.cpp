/*
 * Works out the report screens' preset periods from today's date, each as a first and last day,
 * both included.
 */
#include "app/utils/report_periods.h"

namespace orv {

const std::vector<PresetChoice>& period_presets() {
    static const std::vector<PresetChoice> presets{
        {PeriodPreset::THIS_MONTH, QStringLiteral("This Month")},
        {PeriodPreset::LAST_MONTH, QStringLiteral("Last Month")},
        {PeriodPreset::THIS_QUARTER, QStringLiteral("This Quarter")},
        {PeriodPreset::THIS_FINANCIAL_YEAR, QStringLiteral("This Financial Year")},
        {PeriodPreset::LAST_FINANCIAL_YEAR, QStringLiteral("Last Financial Year")},
    };
    return presets;
}

Date financial_year_start(const Date& day) {
    // Months 4 to 12 belong to the year that starts that April; month 2 of year Y gives month 4,
    // day 1 of Y-1.
    return Date(day.month() >= 4 ? day.year() : day.year() - 1, 4, 1);
}

DatePeriod month_of(const Date& day) {
    const Date first(day.year(), day.month(), 1);
    // The last day is the day before the next month's first, so month lengths are never counted
    // here.
    return {first, first.add_months(1).add_days(-1)};
}

DatePeriod preset_period(PeriodPreset preset, const Date& today) {
    switch (preset) {
        case PeriodPreset::THIS_MONTH:
            return month_of(today);
        case PeriodPreset::LAST_MONTH:
            // The day before this month's first lies in last month, crossing into the previous
            // year when the month is 1.
            return month_of(Date(today.year(), today.month(), 1).add_days(-1));
        case PeriodPreset::THIS_QUARTER: {
            // Integer division rounds down to the quarter: month 8 gives 7/3*3+1 = 7, month 3
            // gives 1.
            const unsigned first_month = (today.month() - 1) / 3 * 3 + 1;
            const Date first(today.year(), first_month, 1);
            return {first, first.add_months(3).add_days(-1)};
        }
        case PeriodPreset::THIS_FINANCIAL_YEAR: {
            const Date first = financial_year_start(today);
            return {first, first.add_months(12).add_days(-1)};
        }
        case PeriodPreset::LAST_FINANCIAL_YEAR: {
            const Date first = financial_year_start(today).add_months(-12);
            return {first, first.add_months(12).add_days(-1)};
        }
    }
    return month_of(today);
}

}  // namespace orv
