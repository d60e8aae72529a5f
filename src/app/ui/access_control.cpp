/*
 * Answers permission questions for one user by building an AuthService over the shared session on
 * each call, so nothing is cached between checks. can_any and require_any are built on can, and
 * require_any adds the warning box that handlers count on before they return false.
 * page_permissions holds a fixed map from page names to permission codes, and can_view_page uses
 * it.
 */
#include "app/ui/access_control.h"

#include <map>

#include "app/services/auth_service.h"
#include "app/ui/prompts.h"

namespace orv {

bool AccessControl::can(const QString& permission_code) const {
    return AuthService(*session_).has_permission(user_, permission_code);
}

bool AccessControl::can_any(const QStringList& permission_codes) const {
    for (const auto& code : permission_codes) {
        if (can(code)) return true;
    }
    return false;
}

bool AccessControl::require(QWidget* parent, const QString& permission_code) const {
    return require_any(parent, {permission_code});
}

bool AccessControl::require_any(QWidget* parent, const QStringList& permission_codes) const {
    // An empty list never passes here, so the warning is shown and false is returned.
    if (can_any(permission_codes)) return true;
    prompts().warning(parent, QStringLiteral("Access Denied"),
                      QStringLiteral("Your role does not allow this action."));
    return false;
}

QStringList AccessControl::page_permissions(const QString& page_name) {
    // Built on the first call. A page that lists several codes opens when any one of them is
    // granted, so "settings" opens for a user who holds only backup.manage.
    static const std::map<QString, QStringList> pages = {
        {"dashboard", {"reports.view"}},
        {"sales", {"sales.view"}},
        {"purchases", {"purchase.view"}},
        {"inventory", {"inventory.view"}},
        {"accounting", {"accounting.view"}},
        {"customers", {"sales.view", "party.manage"}},
        {"suppliers", {"purchase.view", "party.manage"}},
        {"banking", {"banking.manage", "accounting.view"}},
        {"payments", {"banking.manage", "accounting.view"}},
        {"reports", {"reports.view"}},
        {"taxation", {"accounting.view"}},
        {"audit", {"audit.view"}},
        {"settings", {"settings.manage", "users.manage", "backup.manage"}},
    };
    const auto it = pages.find(page_name);
    return it == pages.end() ? QStringList() : it->second;
}

bool AccessControl::can_view_page(const QString& page_name) const {
    const QStringList codes = page_permissions(page_name);
    // An unknown page name gives no codes and so is never viewable.
    return !codes.isEmpty() && can_any(codes);
}

}  // namespace orv
