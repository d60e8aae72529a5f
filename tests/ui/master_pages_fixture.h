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
        add_users(session(), "System Administrator",
                  {"Viewer", "Cashier", "Inventory Manager", "Accountant"});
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
