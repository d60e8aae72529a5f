/*
 * A calendar date stored as a std::chrono day count with a validity flag. Year, month, day and
 * weekday are derived from the count on demand. ISO text is parsed strictly and printed as
 * YYYY-MM-DD.
 */
#include "app/utils/date.h"

#include <algorithm>
#include <cstdio>

namespace orv {

using namespace std::chrono;

namespace {

// Accepts digits only, with no sign; the caller must keep pos + len within text.
bool read_number(std::string_view text, std::size_t pos, std::size_t len, int& out) {
    int value = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

// For example, 2024-02-31 is marked invalid but lands on 2024-03-02, and day 0 lands on the last
// day of the previous month.
Date::Date(int year, unsigned month, unsigned day) {
    const year_month_day ymd{std::chrono::year(year), std::chrono::month(month),
                             std::chrono::day(day)};
    valid_ = ymd.ok();
    // A day past the month's end counts on into the next month; a month
    // outside 1..12 has no meaningful day count and falls back to the epoch.
    days_ = ymd.year().ok() && ymd.month().ok()
                ? std::chrono::sys_days(ymd.year() / ymd.month() / std::chrono::day(1)) +
                      days(day) - days(1)
                : std::chrono::sys_days{};
}

std::optional<Date> Date::parse_iso(std::string_view text) {
    int y = 0;
    int m = 0;
    int d = 0;
    // Requires exactly YYYY-MM-DD with two-digit month and day and refuses year 0; a date such as
    // 2023-02-29 then fails the validity check below.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !read_number(text, 0, 4, y) ||
        !read_number(text, 5, 2, m) || !read_number(text, 8, 2, d) || y < 1) {
        return std::nullopt;
    }
    const Date date(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    if (!date.is_valid()) {
        return std::nullopt;
    }
    return date;
}

std::optional<Date> Date::parse_iso(const QString& text) {
    // Non-ASCII text changes the byte length or fails the digit checks, so it is refused.
    const std::string utf8 = text.toStdString();
    return parse_iso(std::string_view(utf8));
}

std::string Date::to_iso() const {
    const year_month_day ymd{days_};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

int Date::year() const {
    return static_cast<int>(year_month_day{days_}.year());
}

unsigned Date::month() const {
    return static_cast<unsigned>(year_month_day{days_}.month());
}

unsigned Date::day() const {
    return static_cast<unsigned>(year_month_day{days_}.day());
}

unsigned Date::weekday() const {
    // c_encoding counts Sunday as 0 up to Saturday as 6.
    return std::chrono::weekday{days_}.c_encoding();
}

Date Date::add_months(int months) const {
    const year_month_day ymd{days_};
    const year_month target = ymd.year() / ymd.month() + std::chrono::months(months);
    const std::chrono::day last =
        year_month_day_last(target.year(), month_day_last(target.month())).day();
    // The day is clamped to the target month's last day: 2024-01-31 plus one month is 2024-02-29,
    // and plus thirteen months is 2025-02-28.
    return Date(std::chrono::sys_days(target / std::min(ymd.day(), last)));
}

}  // namespace orv
