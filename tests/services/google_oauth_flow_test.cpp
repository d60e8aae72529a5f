// The browser sign-in against a loopback authorisation server, the test
// playing the browser: PKCE and state, the loopback listener, cancellation,
// time-outs, a refusing token server, and where the tokens end up.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <regex>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>

#include "app/config/settings.h"
#include "app/services/google_client_config.h"
#include "app/services/google_oauth_flow.h"
#include "app/services/oauth_redirect_listener.h"
#include "app/utils/clock.h"
#include "app/utils/logger.h"
#include "support/database_test.h"
#include "support/fake_oauth_server.h"
#include "support/provisioned_book.h"

namespace orv {
namespace {

using test::FakeOAuthServer;
using namespace std::chrono_literals;

// Plays the user's browser: fetches a page (following redirects, as a browser
// does) and keeps the last answer.
class Browser {
public:
    void open(const QUrl& url) {
        page_.clear();
        reply_.reset(network_.get(QNetworkRequest(url)));
    }
    // Waits (spinning this thread's events) until the page has come.
    void wait() {
        if (!reply_ || reply_->isFinished()) return;
        QEventLoop loop;
        QObject::connect(reply_.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    int status() {
        wait();
        return reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }
    QString page() {
        wait();
        if (!reply_) return {};
        if (page_.isEmpty()) page_ = QString::fromUtf8(reply_->readAll());
        return page_;
    }

private:
    QNetworkAccessManager network_;
    std::unique_ptr<QNetworkReply> reply_;
    QString page_;
};

QString param(const QUrl& url, const char* name) {
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

bool port_accepts(quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    return probe.waitForConnected(1000);
}

GoogleOAuthFlowOptions quick(std::chrono::milliseconds timeout = 10s) {
    GoogleOAuthFlowOptions options;
    options.timeout = timeout;
    options.token_request_timeout = 5s;
    return options;
}

DateTime fixed_now() {
    return *DateTime::parse("2026-03-14 09:30:00");
}

TEST(Pkce, ChallengeOfTheRfc7636ExampleVerifier) {
    EXPECT_EQ(code_challenge_s256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(Pkce, VerifiersAreLongUnreservedAndFresh) {
    const std::regex unreserved("^[A-Za-z0-9._~-]{43,128}$");
    const QByteArray first = make_code_verifier();
    const QByteArray second = make_code_verifier();
    EXPECT_TRUE(std::regex_match(first.toStdString(), unreserved)) << first.toStdString();
    EXPECT_TRUE(std::regex_match(second.toStdString(), unreserved)) << second.toStdString();
    EXPECT_NE(first, second);
}

TEST(OAuthRedirectListenerTest, ListensOnTheLoopbackInterfaceOnly) {
    OAuthRedirectListener listener([](const QUrlQuery&) {
        return OAuthRedirectListener::Page{200, QStringLiteral("done")};
    });
    ASSERT_TRUE(listener.listen(0)) << listener.error_string().toStdString();
    EXPECT_EQ(listener.server_address(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(listener.server_address().toString(), QStringLiteral("127.0.0.1"));
    ASSERT_NE(listener.server_port(), 0);
    EXPECT_EQ(listener.redirect_uri(),
              QStringLiteral("http://127.0.0.1:%1/").arg(listener.server_port()));

    // Where the machine has another address, the port is closed on it.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol) continue;
        QTcpSocket outside;
        outside.connectToHost(address, listener.server_port());
        EXPECT_FALSE(outside.waitForConnected(1000)) << address.toString().toStdString();
    }
}

TEST(OAuthRedirectListenerTest, AnswersOnlySignInRedirectsAndNeverEchoesTheRequest) {
    int handled = 0;
    OAuthRedirectListener listener([&handled](const QUrlQuery& query) {
        ++handled;
        EXPECT_EQ(query.queryItemValue("code", QUrl::FullyDecoded), QStringLiteral("4/a b<c>"));
        return OAuthRedirectListener::Page{200, QStringLiteral("Signed in & done")};
    });
    ASSERT_TRUE(listener.listen(0));
    const QString root = listener.redirect_uri();

    Browser favicon;
    favicon.open(QUrl(root + "favicon.ico"));
    EXPECT_EQ(favicon.status(), 404);
    Browser bare;
    bare.open(QUrl(root));
    EXPECT_EQ(bare.status(), 404);
    EXPECT_EQ(handled, 0);

    Browser redirect;
    redirect.open(QUrl(root + "?code=4%2Fa%20b%3Cc%3E&state=s"));
    EXPECT_EQ(redirect.status(), 200);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(redirect.page().contains("Signed in &amp; done")) << redirect.page().toStdString();
    EXPECT_FALSE(redirect.page().contains("<c>"));
}

class SignIn : public ::testing::Test {
protected:
    void SetUp() override { test::start_test_logging(); }

    // Runs the sign-in; the browser is told to open the authorisation page,
    // or whatever `rewrite` makes of it.
    AuthorizationOutcome sign_in(
        GoogleOAuthFlowOptions options = quick(),
        std::function<QUrl(const QUrl&)> rewrite = [](const QUrl& u) { return u; }) {
        GoogleOAuthFlow flow(
            [this, rewrite](const QUrl& url) {
                ++browser_opened;
                authorization_url = url;
                browser.open(rewrite(url));
                return true;
            },
            options);
        return flow.run(config, 0);
    }

    // A redirect the test makes up, to the listener the sign-in opened.
    static std::function<QUrl(const QUrl&)> redirect_with(const QString& query_template) {
        return [query_template](const QUrl& authorization) {
            QUrl back(param(authorization, "redirect_uri"));
            back.setQuery(
                QString(query_template).replace("{state}", param(authorization, "state")));
            return back;
        };
    }

    FakeOAuthServer server;
    QJsonObject config = server.client_config();
    Browser browser;
    QUrl authorization_url;
    int browser_opened = 0;
};

TEST_F(SignIn, GivesRefreshableCredentialsThatLandNowhereElse) {
    auto clock = std::make_shared<FixedClock>(fixed_now());
    ClockOverride fixed(clock);

    DriveAuthorizer authorize = make_browser_authorizer(
        [this](const QUrl& url) {
            ++browser_opened;
            authorization_url = url;
            browser.open(url);
            return true;
        },
        quick());
    const AuthorizationOutcome outcome = authorize(config, 0);

    ASSERT_TRUE(outcome.credentials.has_value()) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.isEmpty());
    const DriveCredentials& c = *outcome.credentials;
    EXPECT_EQ(c.access_token, FakeOAuthServer::ACCESS_TOKEN);
    EXPECT_EQ(c.refresh_token, FakeOAuthServer::REFRESH_TOKEN);
    EXPECT_EQ(c.token_uri, server.token_uri());
    EXPECT_EQ(c.client_id, FakeOAuthServer::CLIENT_ID);
    EXPECT_EQ(c.client_secret, FakeOAuthServer::CLIENT_SECRET);
    EXPECT_EQ(c.scopes, QStringList{QString::fromLatin1(DRIVE_FILE_SCOPE)});
    const QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc());
    EXPECT_EQ(c.expiry, now.addSecs(FakeOAuthServer::EXPIRES_IN));
    EXPECT_TRUE(c.valid(now));

    // What the browser was sent to ask for.
    EXPECT_EQ(browser_opened, 1);
    EXPECT_EQ(authorization_url.toString(QUrl::RemoveQuery), server.auth_uri());
    EXPECT_EQ(param(authorization_url, "access_type"), "offline");
    EXPECT_EQ(param(authorization_url, "prompt"), "consent");
    EXPECT_EQ(param(authorization_url, "scope"), QString::fromLatin1(DRIVE_FILE_SCOPE));
    EXPECT_EQ(param(authorization_url, "code_challenge_method"), "S256");
    const QUrl redirect(param(authorization_url, "redirect_uri"));
    EXPECT_EQ(redirect.scheme(), "http");
    EXPECT_EQ(redirect.host(), "127.0.0.1");
    EXPECT_EQ(redirect.path(), "/");
    EXPECT_GT(redirect.port(), 0);
    EXPECT_GE(param(authorization_url, "state").size(), 22);

    // The server checked the verifier against the challenge before issuing.
    EXPECT_EQ(server.token_requests, 1);
    EXPECT_EQ(server.tokens_issued, 1);
    const QString verifier =
        server.last_token_request.queryItemValue("code_verifier", QUrl::FullyDecoded);
    EXPECT_EQ(code_challenge_s256(verifier.toLatin1()),
              param(authorization_url, "code_challenge").toLatin1());
    EXPECT_EQ(server.last_token_request.queryItemValue("redirect_uri", QUrl::FullyDecoded),
              redirect.toString());

    EXPECT_EQ(browser.status(), 200);
    EXPECT_TRUE(browser.page().contains("You may close this window"));
    // The first redirect ended the listening.
    EXPECT_FALSE(port_accepts(static_cast<quint16>(redirect.port())));

    flush_logging();
    const std::string log = test::read_file(get_settings().LOG_DIR() / "application.log") +
                            test::read_file(get_settings().LOG_DIR() / "error.log");
    ASSERT_NE(log.find("Google sign-in completed."), std::string::npos);
    for (const QString& secret : {FakeOAuthServer::ACCESS_TOKEN, FakeOAuthServer::REFRESH_TOKEN,
                                  FakeOAuthServer::CLIENT_SECRET, server.issued_code, verifier,
                                  param(authorization_url, "state")}) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_EQ(log.find(secret.toStdString()), std::string::npos) << secret.toStdString();
    }
}

TEST_F(SignIn, RunsToTheEndOnAWorkerThread) {
    // The browser and the authorisation server stay on this thread; the
    // sign-in's own listener and token request live on the worker.
    GoogleOAuthFlow flow(
        [this](const QUrl& url) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this, url] { browser.open(url); },
                Qt::QueuedConnection);
            return true;
        },
        quick());
    std::atomic<bool> done = false;
    AuthorizationOutcome outcome;
    std::thread worker([&] {
        outcome = flow.run(config, 0);
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    worker.join();
    ASSERT_TRUE(outcome.credentials.has_value()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.credentials->refresh_token, FakeOAuthServer::REFRESH_TOKEN);
    EXPECT_EQ(browser.status(), 200);
}

TEST_F(SignIn, RedirectsThatDoNotCompleteTheSignInAreRefusedAndSaySo) {
    struct Case {
        const char* name;
        QString redirect_query;  // {state} stands for the sign-in's own state
        QString error;
        int page_status;
        const char* page_text;
    };
    const QString state_refused = QStringLiteral(
        "The sign-in response did not come from the sign-in Orvessa ERP started (its state did "
        "not match), so it was refused. Please connect again.");
    const std::vector<Case> cases = {
        {"wrong state", "code=4%2Fstolen&state=forged", state_refused, 400, "refused"},
        {"missing state", "code=4%2Fstolen", state_refused, 400, "refused"},
        {"state of another sign-in with the cancel", "error=access_denied&state=x", state_refused,
         400, "refused"},
        {"user cancelled", "error=access_denied&state={state}",
         QString::fromLatin1(AUTHORIZATION_CANCELLED_TEXT), 200, "cancelled"},
        {"neither code nor error", "state={state}",
         QString::fromLatin1(AUTHORIZATION_CANCELLED_TEXT), 200, "cancelled"},
        {"other error", "error=server_error&state={state}",
         "Google could not complete the sign-in: server_error", 200, "could not complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthorizationOutcome outcome = sign_in(quick(), redirect_with(c.redirect_query));
        EXPECT_FALSE(outcome.credentials.has_value());
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(browser.status(), c.page_status);
        EXPECT_TRUE(browser.page().contains(c.page_text)) << browser.page().toStdString();
    }
    EXPECT_EQ(server.token_requests, 0);
}

TEST_F(SignIn, CancelOnTheConsentPageGivesTheCancelText) {
    server.deny = true;
    const AuthorizationOutcome outcome = sign_in();
    EXPECT_FALSE(outcome.credentials.has_value());
    EXPECT_EQ(outcome.error, "Authorization was cancelled or returned no credentials.");
    EXPECT_EQ(browser.status(), 200);
    EXPECT_EQ(server.token_requests, 0);
}

TEST_F(SignIn, EndsWithAClearTextWhenTheBrowserNeverComesBack) {
    QElapsedTimer elapsed;
    elapsed.start();
    const AuthorizationOutcome outcome =
        sign_in(quick(200ms), [](const QUrl&) { return QUrl(); });  // the user walks away
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_FALSE(outcome.credentials.has_value());
    EXPECT_EQ(outcome.error,
              "The Google sign-in was not completed within 1 second. Please connect again.");
    const QUrl redirect(param(authorization_url, "redirect_uri"));
    EXPECT_FALSE(port_accepts(static_cast<quint16>(redirect.port())));
}

TEST_F(SignIn, DoesNotStartWithoutAUsableClient) {
    QJsonObject installed = config.value("installed").toObject();
    installed.insert("client_id", "");
    installed.insert("client_secret", "");
    config = QJsonObject{{"installed", installed}};

    const AuthorizationOutcome outcome = sign_in();
    EXPECT_EQ(browser_opened, 0);
    EXPECT_FALSE(outcome.credentials.has_value());
    ASSERT_TRUE(client_config_problem(config).has_value());
    EXPECT_EQ(outcome.error, *client_config_problem(config));
    EXPECT_TRUE(outcome.error.startsWith("No Google OAuth client is configured"));
}

TEST_F(SignIn, ReportsABrowserThatCannotBeOpenedAndABusyPort) {
    GoogleOAuthFlow no_browser([](const QUrl&) { return false; }, quick());
    EXPECT_EQ(no_browser.run(config, 0).error,
              "Could not open a web browser for the Google sign-in.");

    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress(QHostAddress::LocalHost), 0));
    int opened = 0;
    GoogleOAuthFlow busy(
        [&opened](const QUrl&) {
            ++opened;
            return true;
        },
        quick());
    const AuthorizationOutcome outcome = busy.run(config, taken.serverPort());
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(outcome.error.startsWith(
        QStringLiteral("Could not listen for the sign-in on 127.0.0.1 port %1: ")
            .arg(taken.serverPort())))
        << outcome.error.toStdString();
}

TEST_F(SignIn, TokenServerRefusalsComeBackAsTextsWithoutSecrets) {
    struct Case {
        const char* name;
        int status;
        QJsonObject body;
        QString error;
    };
    const std::vector<Case> cases = {
        {"invalid grant", 400,
         QJsonObject{{"error", "invalid_grant"}, {"error_description", "Bad Request"}},
         "Google did not accept the sign-in: invalid_grant (Bad Request)."},
        {"server fault without a body", 500, QJsonObject{},
         "Google did not accept the sign-in (HTTP status 500)."},
        {"no access token", 200, QJsonObject{{"token_type", "Bearer"}},
         QString::fromLatin1(AUTHORIZATION_CANCELLED_TEXT)},
        {"Drive not granted", 200,
         QJsonObject{{"access_token", FakeOAuthServer::ACCESS_TOKEN},
                     {"expires_in", 3599},
                     {"scope", "openid"}},
         "Google did not grant access to Google Drive files. Please sign in again and allow "
         "Orvessa ERP to see and manage the files it creates in your Drive."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.token_status_override = c.status;
        server.token_body_override = c.body;
        const AuthorizationOutcome outcome = sign_in();
        EXPECT_FALSE(outcome.credentials.has_value());
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_FALSE(outcome.error.contains(FakeOAuthServer::ACCESS_TOKEN));
    }
}

TEST_F(SignIn, AnUnreachableTokenServerIsANetworkError) {
    quint16 closed_port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
        closed_port = probe.serverPort();
    }
    QJsonObject installed = config.value("installed").toObject();
    installed.insert("token_uri", QStringLiteral("http://127.0.0.1:%1/token").arg(closed_port));
    config = QJsonObject{{"installed", installed}};

    const AuthorizationOutcome outcome = sign_in();
    EXPECT_FALSE(outcome.credentials.has_value());
    EXPECT_TRUE(outcome.error.startsWith("Could not reach Google's token service: "))
        << outcome.error.toStdString();
    EXPECT_FALSE(outcome.error.contains(server.issued_code));
}

}  // namespace
}  // namespace orv
