/*
 * Tracks the user's idle time and keeps the login session's row current from an application-wide
 * event filter. Each spontaneous click, key press or touch start on a widget goes to
 * on_user_input. That method either lets the event through, or refreshes the session at most once
 * per REFRESH_INTERVAL, or holds the event back and asks for the password again. reauthenticate
 * closes the old token and waits for a new one from the callback; with none, it marks the keeper
 * ended and emits session_lost. The flags busy_, ended_ and paused_ keep the filter idle during
 * the prompt, after the end and while paused.
 */
#include "app/ui/windows/session_keeper.h"

#include <chrono>

#include <QCoreApplication>
#include <QEvent>

#include "app/config/settings.h"
#include "app/database/session.h"
#include "app/services/auth_service.h"
#include "app/utils/clock.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

constexpr auto REFRESH_INTERVAL = std::chrono::minutes(1);

// Only events that come from the window system count, so events the program posts itself never
// reset the idle clock; moves, releases and wheel turns never count either.
bool is_user_input(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
            return event->spontaneous();
        default:
            return false;
    }
}

}  // namespace

SessionKeeper::SessionKeeper(Session& session, const User& user, const QString& token,
                             QObject* parent)
    : QObject(parent), session_(session), user_(user), token_(token) {
    last_activity_ = last_refresh_ = Clock::current()->now_utc();
    QCoreApplication::instance()->installEventFilter(this);
}

bool SessionKeeper::eventFilter(QObject* watched, QEvent* event) {
    // busy_ keeps input that reaches the filter while the password prompt runs from starting a
    // second timeout check or prompt.
    if (!busy_ && !ended_ && !paused_ && watched->isWidgetType() && is_user_input(event)) {
        // Returning true from an event filter swallows the event, so a false from on_user_input
        // drops the click or key that came after the idle spell.
        return !on_user_input();
    }
    return QObject::eventFilter(watched, event);
}

bool SessionKeeper::on_user_input() {
    const DateTime now = Clock::current()->now_utc();
    const auto timeout = std::chrono::minutes(get_settings().SESSION_TIMEOUT_MINUTES);
    // The comparison is strict: with a 30-minute timeout and last input at 10:00, a click at 10:30
    // exactly still passes, and one at 10:31 is held back.
    if (now.time_point() - last_activity_.time_point() > timeout) {
        reauthenticate();
        return false;  // the held-back action is not replayed
    }

    last_activity_ = now;
    // A unit of work left open by an action would swallow the write: refresh later.
    if (now.time_point() - last_refresh_.time_point() < REFRESH_INTERVAL ||
        session_.in_transaction()) {
        return true;
    }
    last_refresh_ = now;
    std::optional<User> live;
    try {
        live = AuthService(session_).validate_session(token_);
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("Could not refresh the login session: {}", e.what());
        // A failed refresh keeps the event and the login; the next refresh is due a full interval
        // later, since last_refresh_ was already moved.
        return true;
    }
    if (live) return true;
    // Ended elsewhere (the account was disabled, the row expired): log in again.
    reauthenticate();
    return false;
}

bool SessionKeeper::reauthenticate() {
    busy_ = true;
    try {
        // Close the idle session's row before opening a new one.
        AuthService auth(session_);
        // Only a token that still validates is logged out, so a row that already ended elsewhere
        // is left as it is.
        if (auth.validate_session(token_)) auth.logout(token_);
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("Could not close the idle login session: {}", e.what());
    }
    token_.clear();
    ORV_LOG_INFO("Session of '{}' idle beyond the timeout; asking for the password again.",
                 user_.username);
    // With no callback set, the prompt counts as cancelled and the login ends.
    const std::optional<QString> fresh = reauthenticate_ ? reauthenticate_(user_) : std::nullopt;
    busy_ = false;
    if (!fresh) {
        ended_ = true;
        emit session_lost();
        return false;
    }
    token_ = *fresh;
    // Both clocks restart, so the next input neither times out again nor triggers an immediate
    // refresh.
    last_activity_ = last_refresh_ = Clock::current()->now_utc();
    return true;
}

void SessionKeeper::end_session() {
    ended_ = true;
    // The token is cleared before the logout, so a second call returns early even when this logout
    // throws.
    const QString token = token_;
    token_.clear();
    if (token.isEmpty()) return;
    try {
        AuthService(session_).logout(token);
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Could not end the login session: {}", e.what());
        try {
            // Rolling back discards the failed logout's open work; errors from the rollback itself
            // are ignored.
            session_.rollback();
        } catch (...) {
        }
    }
}

}  // namespace orv
