#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "app/database/models/user.h"
#include "app/utils/date_time.h"

namespace orv {

class Session;

// Keeps the login session of the main window alive and honest. Idle time is
// tracked in memory from the user's input; the session row's last activity is
// written (and committed at once) at most once a minute. After more than
// SESSION_TIMEOUT_MINUTES without input, the next action is held back and the
// user's password is asked for again; a refused or cancelled prompt ends the
// login (session_lost).
class SessionKeeper : public QObject {
    Q_OBJECT
public:
    // Asks the user to log in again; the new session token, or none when cancelled.
    using Reauthenticate = std::function<std::optional<QString>(const User& user)>;

    SessionKeeper(Session& session, const User& user, const QString& token,
                  QObject* parent = nullptr);

    void set_reauthenticate(Reauthenticate reauthenticate) {
        reauthenticate_ = std::move(reauthenticate);
    }
    const QString& token() const { return token_; }
    bool ended() const { return ended_; }

    // While paused (a restore replaces the books) user input touches no database.
    void set_paused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

    // Ends the login session (its row is closed and committed); idempotent.
    void end_session();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void session_lost();

private:
    // True when the event may go on.
    bool on_user_input();
    bool reauthenticate();

    Session& session_;
    User user_;
    QString token_;
    Reauthenticate reauthenticate_;
    DateTime last_activity_;
    DateTime last_refresh_;
    bool busy_ = false;
    bool ended_ = false;
    bool paused_ = false;
};

}  // namespace orv
