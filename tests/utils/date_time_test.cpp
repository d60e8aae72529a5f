/*
 * Checks the calendar date type, the microsecond date-time type and the replaceable clock. Dates
 * must be strict zero-padded ISO text, and month arithmetic clamps to the end of shorter months.
 * Date-times parse into a fixed six-digit storage text and convert to and from local time using
 * the process time zone, which ScopedTimeZone sets through TZ. The clock tests swap the
 * process-wide current clock, with nested overrides and while other threads read it, and put back
 * the clock they started with.
 */
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/utils/clock.h"
#include "app/utils/date.h"
#include "app/utils/date_time.h"

namespace orv {
namespace {

// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
public:
    // The old TZ is saved before setenv, and tzset runs after both setting and restoring so that
    // the C library rereads the zone.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Stays empty when TZ was unset, so the destructor unsets TZ instead of setting an empty
    // value.
    std::optional<std::string> previous_;
};

DateTime at(const char* storage) {
    const auto dt = DateTime::parse(storage);
    EXPECT_TRUE(dt.has_value()) << storage;
    // A parse failure is recorded against the test, which then goes on with the default value.
    return dt.value_or(DateTime());
}

TEST(DateTest, ParseIsoAcceptsOnlyRealCalendarDates) {
    // The extremes 0001-01-01 and 9999-12-31 are accepted, and to_iso gives back the exact text.
    for (const char* text : {"2024-02-29", "2026-04-01", "0001-01-01", "9999-12-31"}) {
        const auto d = Date::parse_iso(text);
        ASSERT_TRUE(d.has_value()) << text;
        EXPECT_EQ(d->to_iso(), text);
    }
    // Rejected inputs include impossible days such as 29 February 2023, year 0000, missing zero
    // padding, other separators, surrounding spaces and a time part.
    for (const char* text : {"2023-02-29", "2026-04-31", "2026-13-01", "2026-00-10", "2026-04-00",
                             "0000-01-01", "2026-4-01", "2026-04-1", "20260401", "2026/04/01",
                             "2026-04-01 ", " 2026-04-01", "2026-04-01T00:00", "", "abcd-ef-gh"}) {
        EXPECT_FALSE(Date::parse_iso(text).has_value()) << text;
    }
    EXPECT_EQ(Date::parse_iso(QStringLiteral("2026-04-01")), Date(2026, 4, 1));
}

TEST(DateTest, PartsAndCalendarArithmetic) {
    const Date d(2026, 4, 1);
    EXPECT_EQ(d.year(), 2026);
    EXPECT_EQ(d.month(), 4u);
    EXPECT_EQ(d.day(), 1u);
    // Weekdays count from Sunday as 0, so 2026-04-01 is 3 and the default date 1970-01-01 is 4.
    EXPECT_EQ(d.weekday(), 3u);  // Wednesday
    EXPECT_EQ(Date().to_iso(), "1970-01-01");
    EXPECT_EQ(Date().weekday(), 4u);  // Thursday
    EXPECT_TRUE(Date(2024, 2, 29).is_valid());
    EXPECT_FALSE(Date(2026, 2, 30).is_valid());
    EXPECT_EQ(d.add_days(-1).to_iso(), "2026-03-31");
    // 2027 is not a leap year, so the year from 31 March 2026 to 31 March 2027 is 365 days.
    EXPECT_EQ(Date(2026, 3, 31).days_until(Date(2027, 3, 31)), 365);
    EXPECT_LT(Date(2026, 3, 31), Date(2026, 4, 1));

    const struct {
        Date from;
        int months;
        const char* expected;
    } cases[] = {
        {Date(2024, 1, 31), 1, "2024-02-29"},   {Date(2023, 1, 31), 1, "2023-02-28"},
        {Date(2024, 3, 31), -1, "2024-02-29"},  {Date(2025, 12, 15), 1, "2026-01-15"},
        {Date(2026, 1, 15), -13, "2024-12-15"}, {Date(2026, 4, 1), 12, "2027-04-01"},
        {Date(2026, 8, 31), 1, "2026-09-30"},   {Date(2026, 4, 30), 0, "2026-04-30"},
    };
    // Adding months keeps the day unless the target month is shorter: 31 January plus one month is
    // 29 February in 2024 and 28 February in 2023, and 31 August plus one month is 30 September.
    // Minus 13 months from 15 January 2026 crosses two year boundaries and lands on 15 December
    // 2024.
    for (const auto& c : cases) {
        EXPECT_EQ(c.from.add_months(c.months).to_iso(), c.expected)
            << c.from.to_iso() << " + " << c.months;
    }
}

TEST(DateTimeTest, ParseAndStorageText) {
    const struct {
        const char* text;
        const char* storage;
    } cases[] = {
        {"2026-04-01 10:20:30.123456", "2026-04-01 10:20:30.123456"},
        {"2026-04-01T10:20:30", "2026-04-01 10:20:30.000000"},
        {"2026-04-01 10:20:30.5", "2026-04-01 10:20:30.500000"},
        {"2026-04-01 10:20", "2026-04-01 10:20:00.000000"},
        {"2026-04-01", "2026-04-01 00:00:00.000000"},
        {"2026-12-31 23:59:59.999999", "2026-12-31 23:59:59.999999"},
    };
    // A T or a space separates date and time; fewer than six fraction digits are padded, and a
    // missing time or missing seconds become zero, so 10:20:30.5 is stored as .500000.
    for (const auto& c : cases) {
        const auto dt = DateTime::parse(c.text);
        ASSERT_TRUE(dt.has_value()) << c.text;
        EXPECT_EQ(dt->to_storage(), c.storage);
    }
    // Rejected inputs include hour 24, minute or second 60, seven fraction digits, a bare dot, any
    // zone suffix, one-digit fields and a day that does not exist.
    for (const char* text :
         {"", "2026-04-01 24:00:00", "2026-04-01 10:60", "2026-04-01 10:20:60",
          "2026-04-01 10:20:30.1234567", "2026-04-01 10:20:30.", "2026-04-01 10:20:30Z",
          "2026-04-01 10:20:30+05:30", "2026-04-01x10:20", "2026-04-01 10", "2026-04-01 1:20",
          "2026-02-30 10:00", "2026-04-01 10:20:3"}) {
        EXPECT_FALSE(DateTime::parse(text).has_value()) << text;
    }
    EXPECT_EQ(DateTime::parse(QStringLiteral("2026-04-01 10:20")),
              DateTime(Date(2026, 4, 1), 10, 20));
}

TEST(DateTimeTest, FieldsAndArithmetic) {
    const DateTime dt(Date(2026, 1, 5), 13, 7, 9, 42);
    EXPECT_EQ(dt.date(), Date(2026, 1, 5));
    EXPECT_EQ(dt.hour(), 13);
    EXPECT_EQ(dt.minute(), 7);
    EXPECT_EQ(dt.second(), 9);
    EXPECT_EQ(dt.microsecond(), 42);
    // 13:07:09 plus 11 hours is 24:07:09, which rolls over to 00:07:09 on the next day.
    EXPECT_EQ(dt.add_seconds(11 * 3600).to_storage(), "2026-01-06 00:07:09.000042");
    // Taking 43 µs from 42 µs borrows a second, so 09.000042 becomes 08.999999.
    EXPECT_EQ(dt.add_microseconds(-43).to_storage(), "2026-01-05 13:07:08.999999");
    // Before the epoch the day must still be found by flooring, not truncating.
    const DateTime before(Date(1969, 12, 31), 23, 59, 59, 999999);
    EXPECT_EQ(before.to_storage(), "1969-12-31 23:59:59.999999");
    EXPECT_EQ(before.date(), Date(1969, 12, 31));
    EXPECT_LT(before, DateTime());
}

TEST(DateTimeTest, LocalConversionFollowsProcessZone) {
    {
        // POSIX TZ signs are reversed, so IST-5:30 is five and a half hours ahead of UTC: 20:00 on
        // 31 March becomes 01:30 on 1 April, and converting back gives the same instant.
        ScopedTimeZone tz("IST-5:30");
        const DateTime utc = at("2026-03-31 20:00:00.250000");
        EXPECT_EQ(utc.to_local().to_storage(), "2026-04-01 01:30:00.250000");
        EXPECT_EQ(utc.to_local().to_utc_from_local(), utc);
    }
    {
        // Central Europe: summer time from the last Sunday of March (29 March 2026).
        ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
        // In January local time is one hour ahead and in July two hours ahead, so the reverse
        // conversion in July takes two hours off.
        EXPECT_EQ(at("2026-01-15 12:00:00").to_local().to_storage(), "2026-01-15 13:00:00.000000");
        EXPECT_EQ(at("2026-07-15 12:00:00").to_local().to_storage(), "2026-07-15 14:00:00.000000");
        EXPECT_EQ(at("2026-07-15 14:00:00").to_utc_from_local().to_storage(),
                  "2026-07-15 12:00:00.000000");
    }
    {
        ScopedTimeZone tz("UTC0");
        const DateTime utc = at("2026-04-01 10:00:00.000001");
        // With a zero offset the conversion leaves the value unchanged, microseconds included.
        EXPECT_EQ(utc.to_local(), utc);
    }
}

TEST(ClockTest, DefaultIsTheSystemClock) {
    // Flooring to microseconds matches the precision of DateTime, so a value read just after this
    // cannot compare below it.
    const auto before =
        std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    const DateTime now = Clock::current()->now_utc();
    const auto after = std::chrono::system_clock::now();
    EXPECT_GE(now.time_point(), before);
    EXPECT_LE(now.time_point(), after);
}

TEST(ClockTest, OverrideFixesNowAndTodayUntilItEnds) {
    const auto original = Clock::current();
    // UTC 20:00 with a fixed +5:30 offset is 01:30 local time on the next day.
    auto fixed = std::make_shared<FixedClock>(at("2026-03-31 20:00:00"),
                                              std::chrono::hours(5) + std::chrono::minutes(30));
    {
        ClockOverride guard(fixed);
        EXPECT_EQ(Clock::current()->now_utc(), at("2026-03-31 20:00:00"));
        EXPECT_EQ(Clock::current()->now_local(), at("2026-04-01 01:30:00"));
        // "Today" is the local date, already the next day here.
        EXPECT_EQ(Clock::current()->today(), Date(2026, 4, 1));
        // Advancing by 1,500,000 µs moves the fixed time forward 1.5 s, and set then jumps it to a
        // new instant.
        fixed->advance(std::chrono::microseconds(1'500'000));
        EXPECT_EQ(Clock::current()->now_utc().to_storage(), "2026-03-31 20:00:01.500000");
        fixed->set(at("2027-01-01 00:00:00"));
        EXPECT_EQ(Clock::current()->today(), Date(2027, 1, 1));
        {
            // The inner override applies only inside its block; when the block ends, the outer
            // fixed clock is current again.
            ClockOverride inner(std::make_shared<FixedClock>(at("2020-01-01 00:00:00")));
            EXPECT_EQ(Clock::current()->today(), Date(2020, 1, 1));
        }
        EXPECT_EQ(Clock::current(), fixed);
    }
    EXPECT_EQ(Clock::current(), original);
    // Setting null installs a system clock rather than leaving the current clock empty.
    Clock::set_current(nullptr);  // back to a system clock, never empty
    ASSERT_NE(Clock::current(), nullptr);
    Clock::set_current(original);
}

TEST(ClockTest, CurrentIsSafeToSwapWhileOtherThreadsRead) {
    const auto original = Clock::current();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const auto clock = Clock::current();
                ASSERT_NE(clock, nullptr);
                (void)clock->today();
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        // Each of the 2000 swaps replaces the clock while four readers fetch and use it; no reader
        // may ever see null.
        Clock::set_current(std::make_shared<FixedClock>(DateTime().add_seconds(i)));
    }
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    Clock::set_current(original);
}

}  // namespace
}  // namespace orv
