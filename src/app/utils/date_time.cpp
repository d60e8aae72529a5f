/*
 * Keeps a DateTime as one microsecond time point and derives everything else from it. The split
 * helper turns that point into a Date plus clock fields, and the hour-to-microsecond accessors and
 * to_storage read from it. parse checks the date with Date::parse_iso, then reads each time field
 * at a fixed offset. to_local and to_utc_from_local convert through C time_t and tm, calling tzset
 * first so that the current TZ setting applies.
 */
#include "app/utils/date_time.h"

#include <cstdio>
#include <ctime>

namespace orv {

using namespace std::chrono;

namespace {

// Reads exactly len ASCII digits starting at pos into out. out is left untouched if the span runs
// past the end or contains a non-digit. Example: "2024-05-07" with pos 5 and len 2 gives 5.
bool read_number(std::string_view text, std::size_t pos, std::size_t len, int& out) {
    if (pos + len > text.size()) {
        return false;
    }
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

struct Fields {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
};

// floor rather than a cast picks the day, so instants before 1970 land on the earlier day and
// still get a non-negative time of day.
Fields split(DateTime::TimePoint tp) {
    const sys_days day = floor<days>(tp);
    const hh_mm_ss<microseconds> t(tp - day);
    return {Date(day), static_cast<int>(t.hours().count()), static_cast<int>(t.minutes().count()),
            static_cast<int>(t.seconds().count()), static_cast<int>(t.subseconds().count())};
}

}  // namespace

DateTime::DateTime(const Date& date, int hour, int minute, int second, int microsecond)
    : tp_(date.sys_days() + hours(hour) + minutes(minute) + seconds(second) +
          microseconds(microsecond)) {}

std::optional<DateTime> DateTime::parse(std::string_view text) {
    const auto date = Date::parse_iso(text.substr(0, 10));
    if (!date) {
        return std::nullopt;
    }
    if (text.size() == 10) {
        return DateTime(*date);
    }
    int h = 0;
    int m = 0;
    int s = 0;
    int us = 0;
    // The checks follow the layout: separator at 10, then the hour at 11-12 (read_number fails on
    // short text). The text must reach length 16 before the colon at 13 and the minutes at 14-15
    // are read.
    if ((text[10] != ' ' && text[10] != 'T') || !read_number(text, 11, 2, h) || text.size() < 16 ||
        text[13] != ':' || !read_number(text, 14, 2, m)) {
        return std::nullopt;
    }
    std::size_t pos = 16;
    if (pos < text.size()) {
        if (text[pos] != ':' || !read_number(text, pos + 1, 2, s)) {
            return std::nullopt;
        }
        pos += 3;
        if (pos < text.size()) {
            // Every character after the point counts as fraction. ".5" reads as 5 and the loop
            // below scales it to 500000. A bare point or more than six digits is refused.
            const std::size_t digits = text.size() - pos - 1;
            if (text[pos] != '.' || digits < 1 || digits > 6 ||
                !read_number(text, pos + 1, digits, us)) {
                return std::nullopt;
            }
            for (std::size_t i = digits; i < 6; ++i) {
                us *= 10;
            }
        }
    }
    if (h > 23 || m > 59 || s > 59) {
        return std::nullopt;
    }
    return DateTime(*date, h, m, s, us);
}

std::optional<DateTime> DateTime::parse(const QString& text) {
    const std::string utf8 = text.toStdString();
    return parse(std::string_view(utf8));
}

std::string DateTime::to_storage() const {
    const Fields f = split(tp_);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d.%06d", f.date.to_iso().c_str(), f.hour,
                  f.minute, f.second, f.microsecond);
    return buf;
}

Date DateTime::date() const {
    return Date(floor<days>(tp_));
}
int DateTime::hour() const {
    return split(tp_).hour;
}
int DateTime::minute() const {
    return split(tp_).minute;
}
int DateTime::second() const {
    return split(tp_).second;
}
int DateTime::microsecond() const {
    return split(tp_).microsecond;
}

DateTime DateTime::to_local() const {
    const auto secs = floor<seconds>(tp_);
    const std::time_t t = static_cast<std::time_t>(secs.time_since_epoch().count());
    std::tm tm{};
    // localtime_r does not promise to re-read TZ; tzset does.
    tzset();
    if (localtime_r(&t, &tm) == nullptr) {
        return *this;
    }
    const Date day(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                   static_cast<unsigned>(tm.tm_mday));
    // tm carries whole seconds only, so the microseconds are recovered as tp_ minus its floor to
    // seconds.
    return DateTime(day, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>((tp_ - secs).count()));
}

DateTime DateTime::to_utc_from_local() const {
    const Fields f = split(tp_);
    std::tm tm{};
    tm.tm_year = f.date.year() - 1900;
    tm.tm_mon = static_cast<int>(f.date.month()) - 1;
    tm.tm_mday = static_cast<int>(f.date.day());
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;  // let the zone rules decide
    tzset();
    const std::time_t t = std::mktime(&tm);
    // mktime reads the tm fields as local time and returns epoch seconds. The microseconds, which
    // tm cannot hold, are added back afterwards.
    return DateTime(TimePoint(seconds(t)) + microseconds(f.microsecond));
}

}  // namespace orv
