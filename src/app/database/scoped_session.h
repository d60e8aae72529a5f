#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "app/database/session.h"

namespace orv {

// Per-thread registry of sessions: each thread has at most one current session,
// created on its first request and closed when removed or when the thread ends.
class ScopedSession {
public:
    static Session& current();
    static bool has_current();
    // Closes and forgets the calling thread's session.
    static void remove();
};

// Hands out the calling thread's session for one use and closes it afterwards
// (it stays registered).
class DbUse {
public:
    DbUse() : session_(ScopedSession::current()) {}
    ~DbUse() { session_.close(); }
    DbUse(const DbUse&) = delete;
    DbUse& operator=(const DbUse&) = delete;
    Session& operator*() const { return session_; }
    Session* operator->() const { return &session_; }

private:
    Session& session_;
};

inline DbUse get_db() {
    return DbUse();
}

namespace detail {
void log_transaction_failure(const char* what);
}

// Runs `work(session)` as one unit: commits when it returns, rolls back, logs
// and rethrows when it throws. Without an explicit session it works on the
// calling thread's session and closes it at the end either way.
template <class Work>
auto atomic_transaction(Work&& work, Session* session = nullptr) {
    const bool own = session == nullptr;
    Session& s = own ? ScopedSession::current() : *session;
    struct Closer {
        Session& s;
        bool own;
        ~Closer() {
            if (own) s.close();
        }
    } closer{s, own};
    try {
        WriteUnit unit(s);  // rolled back when the work throws
        if constexpr (std::is_void_v<std::invoke_result_t<Work, Session&>>) {
            std::forward<Work>(work)(s);
            unit.commit();
        } else {
            auto result = std::forward<Work>(work)(s);
            unit.commit();
            return result;
        }
    } catch (const std::exception& e) {
        detail::log_transaction_failure(e.what());
        throw;
    }
}

}  // namespace orv
