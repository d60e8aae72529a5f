#include "app/ui/action_guard.h"

#include <exception>

#include "app/database/session.h"
#include "app/services/validation_error.h"
#include "app/ui/prompts.h"
#include "app/utils/logger.h"

namespace orv {

bool guard_action(QWidget* parent, Session* session, const QString& title,
                  const QString& text_template, const std::function<void()>& action) {
    QString message;
    try {
        action();
        return true;
    } catch (const ValidationError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
        ORV_LOG_ERROR("{} failed: {}", title, message);
    } catch (...) {
        message = QStringLiteral("Unknown error");
        ORV_LOG_ERROR("{} failed with an unknown error", title);
    }
    if (session != nullptr) {
        try {
            session->rollback();
        } catch (const std::exception& e) {
            ORV_LOG_ERROR("Rollback after a failed action failed: {}", e.what());
        }
    }
    prompts().critical(parent, title,
                       QString(text_template).replace(QStringLiteral("%1"), message));
    return false;
}

}  // namespace orv
