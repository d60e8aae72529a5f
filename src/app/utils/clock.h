#pragma once

#include <memory>
#include <mutex>

#include "app/utils/date.h"
#include "app/utils/date_time.h"

namespace orv {

// Every "today" and "now" of the program comes from the current Clock, so that
// tests can fix time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now_utc() const = 0;
    // Local wall-clock time; by default the process's time zone applied to now_utc().
    virtual DateTime now_local() const { return now_utc().to_local(); }
    Date today() const { return now_local().date(); }

    // The process-wide clock (a SystemClock until replaced; an empty pointer
    // restores one). Thread-safe.
    static std::shared_ptr<const Clock> current();
    static void set_current(std::shared_ptr<const Clock> clock);
};

class SystemClock : public Clock {
public:
    DateTime now_utc() const override;
};

// A clock that stands still until moved; local time is UTC plus a fixed offset.
class FixedClock : public Clock {
public:
    explicit FixedClock(DateTime utc, std::chrono::seconds utc_offset = std::chrono::seconds(0))
        : utc_(utc), offset_(utc_offset) {}
    DateTime now_utc() const override;
    DateTime now_local() const override;
    void set(DateTime utc);
    void advance(std::chrono::microseconds by);

private:
    mutable std::mutex mutex_;
    DateTime utc_;
    std::chrono::seconds offset_;
};

// Installs a clock for the lifetime of the guard and restores the previous one.
class ClockOverride {
public:
    explicit ClockOverride(std::shared_ptr<const Clock> clock) : previous_(Clock::current()) {
        Clock::set_current(std::move(clock));
    }
    ~ClockOverride() { Clock::set_current(previous_); }
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

private:
    std::shared_ptr<const Clock> previous_;
};

}  // namespace orv
