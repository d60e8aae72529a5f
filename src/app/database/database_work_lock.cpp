#include "app/database/database_work_lock.h"

namespace orv {

std::shared_timed_mutex& DatabaseWorkLock::mutex() {
    static std::shared_timed_mutex m;
    return m;
}

}  // namespace orv
