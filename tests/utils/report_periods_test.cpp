#include <gtest/gtest.h>

#include "app/utils/report_periods.h"

namespace orv {
namespace {

TEST(ReportPeriods, QuickChoicesInFebruaryAndMay) {
    struct Case {
        Date today;
        PeriodPreset preset;
        Date from;
        Date to;
    };
    const Date feb(2027, 2, 14);  // inside the year that began on 1 April 2026
    const Date may(2027, 5, 31);  // a month after the year turned
    const Case cases[] = {
        {feb, PeriodPreset::THIS_MONTH, Date(2027, 2, 1), Date(2027, 2, 28)},
        {feb, PeriodPreset::LAST_MONTH, Date(2027, 1, 1), Date(2027, 1, 31)},
        {feb, PeriodPreset::THIS_QUARTER, Date(2027, 1, 1), Date(2027, 3, 31)},
        {feb, PeriodPreset::THIS_FINANCIAL_YEAR, Date(2026, 4, 1), Date(2027, 3, 31)},
        {feb, PeriodPreset::LAST_FINANCIAL_YEAR, Date(2025, 4, 1), Date(2026, 3, 31)},
        {may, PeriodPreset::THIS_MONTH, Date(2027, 5, 1), Date(2027, 5, 31)},
        {may, PeriodPreset::LAST_MONTH, Date(2027, 4, 1), Date(2027, 4, 30)},
        {may, PeriodPreset::THIS_QUARTER, Date(2027, 4, 1), Date(2027, 6, 30)},
        {may, PeriodPreset::THIS_FINANCIAL_YEAR, Date(2027, 4, 1), Date(2028, 3, 31)},
        {may, PeriodPreset::LAST_FINANCIAL_YEAR, Date(2026, 4, 1), Date(2027, 3, 31)},
        // Across a year end, and a leap February.
        {Date(2027, 1, 5), PeriodPreset::LAST_MONTH, Date(2026, 12, 1), Date(2026, 12, 31)},
        {Date(2028, 3, 1), PeriodPreset::LAST_MONTH, Date(2028, 2, 1), Date(2028, 2, 29)},
        {Date(2026, 12, 31), PeriodPreset::THIS_QUARTER, Date(2026, 10, 1), Date(2026, 12, 31)},
    };
    for (const auto& c : cases) {
        const DatePeriod p = preset_period(c.preset, c.today);
        EXPECT_EQ(p.from, c.from) << c.today.to_iso() << " preset " << int(c.preset);
        EXPECT_EQ(p.to, c.to) << c.today.to_iso() << " preset " << int(c.preset);
    }
}

TEST(ReportPeriods, FinancialYearStartsOnTheFirstOfApril) {
    EXPECT_EQ(financial_year_start(Date(2027, 2, 14)), Date(2026, 4, 1));
    EXPECT_EQ(financial_year_start(Date(2027, 3, 31)), Date(2026, 4, 1));
    EXPECT_EQ(financial_year_start(Date(2027, 4, 1)), Date(2027, 4, 1));
    EXPECT_EQ(financial_year_start(Date(2027, 5, 10)), Date(2027, 4, 1));
}

}  // namespace
}  // namespace orv
