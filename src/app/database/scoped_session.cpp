/*
 * Keeps one Session per thread, created lazily on the engine singleton. It is dropped by remove()
 * or when the thread ends. The file also logs failed transactions for atomic_transaction.
 */
#include "app/database/scoped_session.h"

#include <memory>

#include "app/database/database_engine.h"
#include "app/utils/logger.h"

namespace orv {
namespace {
thread_local std::unique_ptr<Session> t_session;
}

Session& ScopedSession::current() {
    // The first call on a thread creates its session. Later calls return that same session.
    if (!t_session) t_session = std::make_unique<Session>(DatabaseEngine::instance());
    return *t_session;
}

bool ScopedSession::has_current() {
    return t_session != nullptr;
}

void ScopedSession::remove() {
    t_session.reset();
}

namespace detail {
void log_transaction_failure(const char* what) {
    ORV_LOG_ERROR("Database transaction failed and was rolled back: {}", what);
}
}  // namespace detail

}  // namespace orv
