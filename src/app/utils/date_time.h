#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "app/utils/date.h"

namespace orv {

// A wall-clock date and time with microseconds and no zone. Stored values are
// UTC; local values (log times, file names) are produced with to_local().
class DateTime {
public:
    using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

    DateTime() = default;
    explicit DateTime(TimePoint tp) : tp_(tp) {}
    DateTime(const Date& date, int hour = 0, int minute = 0, int second = 0, int microsecond = 0);

    // Reads "YYYY-MM-DD HH:MM:SS[.f...]" and the same with "T" as separator,
    // also "YYYY-MM-DD HH:MM" and a bare date (midnight). Up to six fraction
    // digits (fewer are padded). No zone designator. Anything else: none.
    static std::optional<DateTime> parse(std::string_view text);
    static std::optional<DateTime> parse(const QString& text);
    static std::optional<DateTime> parse(const char* text) { return parse(std::string_view(text)); }

    // The storage form: "YYYY-MM-DD HH:MM:SS.ffffff", always six fraction digits.
    std::string to_storage() const;
    QString to_qstring() const { return QString::fromStdString(to_storage()); }

    Date date() const;
    int hour() const;
    int minute() const;
    int second() const;
    int microsecond() const;

    TimePoint time_point() const { return tp_; }
    DateTime add_seconds(long long s) const { return DateTime(tp_ + std::chrono::seconds(s)); }
    DateTime add_microseconds(long long us) const {
        return DateTime(tp_ + std::chrono::microseconds(us));
    }

    // Interprets this value as UTC and returns the local wall-clock time of the
    // process's time zone (TZ), and the reverse.
    DateTime to_local() const;
    DateTime to_utc_from_local() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;

private:
    TimePoint tp_{};
};

}  // namespace orv
