// The program's Drive sign-in opens the browser through Prompts on the
// interface thread, also when the sign-in runs on a worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>
#include <QUrlQuery>

#include "app/ui/drive_sign_in.h"
#include "ui_test_support.h"

namespace orv {
namespace {

class ThreadNotingPrompts : public test::FakePrompts {
public:
    bool open_url(const QUrl& url) override {
        threads.push_back(QThread::currentThread());
        return FakePrompts::open_url(url);
    }
    std::vector<QThread*> threads;
};

TEST(DriveSignIn, OpensTheBrowserThroughPromptsOnTheInterfaceThread) {
    auto prompts = std::make_shared<ThreadNotingPrompts>();
    prompts->open_succeeds = false;  // the user has no browser: the sign-in ends at once
    Prompts::set(prompts);
    const QJsonObject config{
        {"installed", QJsonObject{{"client_id", "id.apps.example"},
                                  {"client_secret", "s"},
                                  {"auth_uri", "https://accounts.example/o/oauth2/auth"},
                                  {"token_uri", "https://accounts.example/token"}}}};
    const DriveAuthorizer authorize = make_app_drive_authorizer();
    const QString no_browser =
        QStringLiteral("Could not open a web browser for the Google sign-in.");

    EXPECT_EQ(authorize(config, 0).error, no_browser);

    std::atomic<bool> done = false;
    AuthorizationOutcome from_worker;
    std::thread worker([&] {
        from_worker = authorize(config, 0);
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    worker.join();
    Prompts::set(nullptr);

    EXPECT_EQ(from_worker.error, no_browser);
    ASSERT_EQ(prompts->opened.size(), 2u);
    for (QThread* thread : prompts->threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    for (const QUrl& url : prompts->opened) {
        EXPECT_EQ(url.host(), "accounts.example");
        EXPECT_EQ(QUrlQuery(url).queryItemValue("client_id"), "id.apps.example");
    }
}

}  // namespace
}  // namespace orv
