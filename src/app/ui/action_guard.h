#pragma once

#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace orv {

class Session;

// Runs one user action that calls services. Any error is caught here, never
// crossing the event loop: the session (when given) is rolled back and the
// error is shown as a critical box titled `title`, whose text is
// `text_template` with %1 replaced by the error's message. True when the
// action finished without an error.
bool guard_action(QWidget* parent, Session* session, const QString& title,
                  const QString& text_template, const std::function<void()>& action);

// The common part of every guarded action: runs `action`; when it throws, the
// session (when given) is rolled back, an unexpected error (not a refusal of
// the services) is handed to `log_error`, and the message to show is returned.
// Nothing is returned when the action finished.
std::optional<QString> run_rolling_back(Session* session, const std::function<void()>& action,
                                        const std::function<void(const QString&)>& log_error);

}  // namespace orv
