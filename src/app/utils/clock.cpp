/*
 * Keeps the process-wide clock in one shared slot guarded by a mutex. Readers get a shared_ptr
 * copy, so a clock replaced in the meantime stays alive for as long as they hold it.
 */
#include "app/utils/clock.h"

namespace orv {

namespace {

std::mutex g_clock_mutex;

std::shared_ptr<const Clock>& clock_slot() {
    static std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace

std::shared_ptr<const Clock> Clock::current() {
    std::lock_guard lock(g_clock_mutex);
    return clock_slot();
}

void Clock::set_current(std::shared_ptr<const Clock> clock) {
    if (!clock) {
        // An empty pointer means real system time again.
        clock = std::make_shared<SystemClock>();
    }
    {
        std::lock_guard lock(g_clock_mutex);
        clock_slot().swap(clock);
    }
    // The previous clock is released here, outside the lock.
}

DateTime SystemClock::now_utc() const {
    return DateTime(
        std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

DateTime FixedClock::now_utc() const {
    // The mutex lets one thread move a FixedClock with set or advance while another thread reads
    // it.
    std::lock_guard lock(mutex_);
    return utc_;
}

DateTime FixedClock::now_local() const {
    std::lock_guard lock(mutex_);
    return DateTime(utc_.time_point() + offset_);
}

void FixedClock::set(DateTime utc) {
    std::lock_guard lock(mutex_);
    utc_ = utc;
}

void FixedClock::advance(std::chrono::microseconds by) {
    std::lock_guard lock(mutex_);
    utc_ = DateTime(utc_.time_point() + by);
}

}  // namespace orv
