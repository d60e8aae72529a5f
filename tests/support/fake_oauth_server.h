#pragma once

#include <map>
#include <memory>

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

class QTcpServer;
class QTcpSocket;

namespace orv::test {

// A loopback stand-in for Google's authorisation server, on 127.0.0.1.
//  - GET /auth plays the user at the consent page: it checks the request and
//    sends the browser back to its redirect_uri with a fresh code and the
//    request's state (or error=access_denied when `deny` is set, or the error
//    page 400 when the request is not acceptable).
//  - POST /token takes the authorization_code grant and checks the client, the
//    redirect_uri and the PKCE verifier against the code's S256 challenge
//    before it issues tokens.
// Run it on the thread whose event loop the sign-in spins.
class FakeOAuthServer {
public:
    FakeOAuthServer();
    ~FakeOAuthServer();
    FakeOAuthServer(const FakeOAuthServer&) = delete;
    FakeOAuthServer& operator=(const FakeOAuthServer&) = delete;

    QString base_url() const;
    QString auth_uri() const { return base_url() + "/auth"; }
    QString token_uri() const { return base_url() + "/token"; }
    // A client-secrets object of the "installed" form naming this server.
    QJsonObject client_config() const;

    static inline const QString CLIENT_ID = QStringLiteral("test-client.apps.example");
    static inline const QString CLIENT_SECRET = QStringLiteral("test-client-secret-5f1c");
    static inline const QString ACCESS_TOKEN = QStringLiteral("ya29.fake-access-token-9d2e41");
    static inline const QString REFRESH_TOKEN = QStringLiteral("1//fake-refresh-token-77ab30");
    static constexpr int EXPIRES_IN = 3599;

    // The user cancels on the consent page.
    bool deny = false;
    // Replaces the token endpoint's answer (status and JSON body) when set.
    int token_status_override = 0;
    QJsonObject token_body_override;

    // What the server saw.
    QUrlQuery last_authorization;  // the query of the last GET /auth
    QUrlQuery last_token_request;  // the form of the last POST /token
    QString issued_code;           // the last code handed out
    int token_requests = 0;
    int tokens_issued = 0;

private:
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& content_type,
                const QByteArray& body, const QByteArray& location = {});
    void authorize(QTcpSocket* socket, const QUrlQuery& query);
    void token(QTcpSocket* socket, const QUrlQuery& form);

    std::unique_ptr<QTcpServer> server_;
    struct Grant {
        QString challenge;
        QString redirect_uri;
    };
    std::map<QString, Grant> grants_;  // by code
};

}  // namespace orv::test
