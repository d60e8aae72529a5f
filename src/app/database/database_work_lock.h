#pragma once

#include <shared_mutex>

namespace orv {

// Keeps background work on the database apart inside this process: backups
// and scheduled jobs hold it shared, a restore holds it alone, so nothing
// reads or writes the file while a restore replaces it.
//
//   std::shared_lock lock(DatabaseWorkLock::mutex(), std::defer_lock);
//   if (!lock.try_lock_for(wait)) ...
class DatabaseWorkLock {
public:
    static std::shared_timed_mutex& mutex();
};

}  // namespace orv
