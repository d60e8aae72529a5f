#pragma once

#include <memory>

#include <QWidget>

#include "app/database/repositories/user_repository.h"
#include "app/services/auth_service.h"
#include "app/ui/access_control.h"
#include "app/ui/pages/page.h"
#include "app/ui/widgets/toast_notification.h"
#include "support/trading_test.h"

namespace orv::test {

// The trading shop with users of several roles, and pages built for one of
// them as the main window builds them.
class MasterPagesTest : public TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        AuthService auth(session());
        auth.create_super_admin("admin", "admin@example.in", "secret1", "System Administrator");
        for (const char* role : {"Viewer", "Cashier", "Inventory Manager", "Accountant"}) {
            std::int64_t role_id = 0;
            for (const auto& r : auth.list_roles()) {
                if (r.name == role) role_id = r.id;
            }
            const QString name = QString(role).toLower().replace(' ', '_');
            auth.create_user({.username = name,
                              .email = name + "@example.in",
                              .password = "secret1",
                              .full_name = role,
                              .role_ids = std::vector<std::int64_t>{role_id}});
        }
        session().commit();
    }

    PageContext context_for(const QString& username) {
        PageContext c;
        c.session = &session();
        c.company_id = company_id_;
        c.financial_year_id = fy_id_;
        c.access = std::make_shared<AccessControl>(
            session(), *UserRepository(session()).get_by_username(username));
        return c;
    }
};

// The newest toast shown on `window` (null when none).
inline ToastNotification* last_toast(QWidget* window) {
    const auto toasts = window->findChildren<ToastNotification*>(Qt::FindDirectChildrenOnly);
    return toasts.isEmpty() ? nullptr : toasts.back();
}

inline QString last_toast_text(QWidget* window) {
    auto* toast = last_toast(window);
    return toast ? toast->kind() + ": " + toast->message_label()->text() : QString();
}

}  // namespace orv::test
