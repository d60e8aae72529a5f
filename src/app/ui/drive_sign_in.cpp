#include "app/ui/drive_sign_in.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include "app/ui/prompts.h"

namespace orv {

namespace {

bool open_in_browser(const QUrl& url) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        return prompts().open_url(url);
    }
    // Dialogs and the desktop services belong to the interface thread.
    bool opened = false;
    QMetaObject::invokeMethod(
        app, [&opened, &url] { opened = prompts().open_url(url); }, Qt::BlockingQueuedConnection);
    return opened;
}

}  // namespace

DriveAuthorizer make_app_drive_authorizer(GoogleOAuthFlowOptions options) {
    return make_browser_authorizer(open_in_browser, options);
}

}  // namespace orv
