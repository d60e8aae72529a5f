/*
 * Runs a callable and turns any exception into a message for the user, then rolls the session
 * back. guard_action wraps this with a log line and a critical box. A ValidationError is neither
 * logged nor translated, because its text is already meant for the user.
 */
#include "app/ui/action_guard.h"

#include <exception>

#include "app/database/session.h"
#include "app/services/error_text.h"
#include "app/services/validation_error.h"
#include "app/ui/prompts.h"
#include "app/utils/logger.h"

namespace orv {

std::optional<QString> run_rolling_back(Session* session, const std::function<void()>& action,
                                        const std::function<void(const QString&)>& log_error) {
    QString message;
    try {
        action();
        return std::nullopt;
    } catch (const ValidationError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        // The log keeps the full text; the user reads it translated, on one line.
        log_error(QString::fromUtf8(e.what()));
        message = ErrorText::for_user(e);
    } catch (...) {
        message = QStringLiteral("Unknown error");
        log_error(message);
    }
    // Rollback comes after the message is taken. A failure of the rollback itself is only logged,
    // so the original error still reaches the user.
    if (session != nullptr) {
        try {
            session->rollback();
        } catch (const std::exception& e) {
            ORV_LOG_ERROR("Rollback after a failed action failed: {}", e.what());
        }
    }
    return message;
}

bool guard_action(QWidget* parent, Session* session, const QString& title,
                  const QString& text_template, const std::function<void()>& action) {
    const auto error = run_rolling_back(session, action, [&](const QString& message) {
        ORV_LOG_ERROR("{} failed: {}", title, message);
    });
    if (!error) return true;
    // Each %1 in the copied template is replaced by the message. A template without %1 shows no
    // error text.
    prompts().critical(parent, title, QString(text_template).replace(QStringLiteral("%1"), *error));
    return false;
}

}  // namespace orv
