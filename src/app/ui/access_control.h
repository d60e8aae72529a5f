#pragma once

#include <QString>
#include <QStringList>

#include "app/database/models/user.h"

class QWidget;

namespace orv {

class Session;

// What the logged-in user may see and do. Every check asks the database
// through the session, so a change of roles applies at the next check.
class AccessControl {
public:
    AccessControl(Session& session, User user) : session_(&session), user_(std::move(user)) {}

    const User& user() const { return user_; }
    void set_user(const User& user) { user_ = user; }

    bool can(const QString& permission_code) const;
    bool can_any(const QStringList& permission_codes) const;

    // The check of a handler: false, after telling the user, when not allowed.
    bool require(QWidget* parent, const QString& permission_code) const;
    bool require_any(QWidget* parent, const QStringList& permission_codes) const;

    // The codes of which one shows a page (empty for unknown pages).
    static QStringList page_permissions(const QString& page_name);
    bool can_view_page(const QString& page_name) const;

private:
    Session* session_;
    User user_;
};

}  // namespace orv
