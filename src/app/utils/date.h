#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace orv {

// A calendar date without time or zone. Stored as text "YYYY-MM-DD".
class Date {
public:
    // 1970-01-01; use is_valid() only for dates built from parts.
    Date() = default;
    // Parts that name no calendar day (30 February) give a date that is not
    // valid; its day count then rolls over into the next month.
    Date(int year, unsigned month, unsigned day);
    explicit Date(std::chrono::sys_days days) : days_(days) {}

    // Exactly "YYYY-MM-DD" with a real calendar date; anything else gives none.
    static std::optional<Date> parse_iso(std::string_view text);
    static std::optional<Date> parse_iso(const QString& text);
    static std::optional<Date> parse_iso(const char* text) {
        return parse_iso(std::string_view(text));
    }

    std::string to_iso() const;  // "YYYY-MM-DD"
    QString to_qstring() const { return QString::fromStdString(to_iso()); }

    bool is_valid() const { return valid_; }

    int year() const;
    unsigned month() const;
    unsigned day() const;
    // 0 = Sunday ... 6 = Saturday
    unsigned weekday() const;

    Date add_days(long long days) const { return Date(days_ + std::chrono::days(days)); }
    // Same day of a later/earlier month, clamped to the month's last day.
    Date add_months(int months) const;
    // Whole days from this date to `other` (positive when other is later).
    long long days_until(const Date& other) const { return (other.days_ - days_).count(); }

    std::chrono::sys_days sys_days() const { return days_; }

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;

private:
    std::chrono::sys_days days_{};
    bool valid_ = true;
};

}  // namespace orv
