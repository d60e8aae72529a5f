#include "support/fake_oauth_server.h"

#include <stdexcept>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/services/drive_credentials.h"

namespace orv::test {

namespace {

QByteArray json_bytes(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray oauth_error(const QString& error, const QString& description) {
    return json_bytes(QJsonObject{{"error", error}, {"error_description", description}});
}

// Form and query values as an OAuth server reads them ("+" is a space).
QUrlQuery decoded_form(const QByteArray& text) {
    QByteArray copy = text;
    copy.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(copy));
}

QString value(const QUrlQuery& q, const char* name) {
    return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

}  // namespace

FakeOAuthServer::FakeOAuthServer() : server_(std::make_unique<QTcpServer>()) {
    QObject::connect(server_.get(), &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { serve(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        throw std::runtime_error("fake OAuth server: cannot listen");
    }
}

FakeOAuthServer::~FakeOAuthServer() = default;

QString FakeOAuthServer::base_url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort());
}

QJsonObject FakeOAuthServer::client_config() const {
    return QJsonObject{
        {"installed", QJsonObject{{"client_id", CLIENT_ID},
                                  {"project_id", "orvessa-tests"},
                                  {"auth_uri", auth_uri()},
                                  {"token_uri", token_uri()},
                                  {"client_secret", CLIENT_SECRET},
                                  {"redirect_uris", QJsonArray{"http://localhost"}}}}};
}

void FakeOAuthServer::serve(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype header_end = buffer.indexOf("\r\n\r\n");
    if (header_end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    const QByteArray head = buffer.left(header_end);
    qsizetype content_length = 0;
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("content-length:")) {
            content_length = l.mid(15).trimmed().toLongLong();
        }
    }
    const QByteArray body = buffer.mid(header_end + 4);
    if (body.size() < content_length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", QVariant());

    const QList<QByteArray> request_line = head.left(head.indexOf("\r\n")).split(' ');
    if (request_line.size() != 3) {
        answer(socket, 400, "text/plain", "bad request line");
        return;
    }
    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(request_line[1]));
    if (request_line[0] == "GET" && target.path() == "/auth") {
        authorize(socket, decoded_form(target.query(QUrl::FullyEncoded).toLatin1()));
    } else if (request_line[0] == "POST" && target.path() == "/token") {
        token(socket, decoded_form(body.left(content_length)));
    } else {
        answer(socket, 404, "text/plain", "not found");
    }
}

void FakeOAuthServer::answer(QTcpSocket* socket, int status, const QByteArray& content_type,
                             const QByteArray& body, const QByteArray& location) {
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Fake\r\n";
    if (!location.isEmpty()) reply += "Location: " + location + "\r\n";
    reply += "Content-Type: " + content_type +
             "\r\nContent-Length: " + QByteArray::number(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body;
    socket->write(reply);
    socket->disconnectFromHost();
}

void FakeOAuthServer::authorize(QTcpSocket* socket, const QUrlQuery& query) {
    last_authorization = query;
    const QString redirect_uri = value(query, "redirect_uri");
    const bool acceptable =
        value(query, "response_type") == "code" && value(query, "client_id") == CLIENT_ID &&
        value(query, "scope") == QString::fromLatin1(DRIVE_FILE_SCOPE) &&
        value(query, "code_challenge_method") == "S256" &&
        !value(query, "code_challenge").isEmpty() && !value(query, "state").isEmpty() &&
        redirect_uri.startsWith("http://127.0.0.1:");
    if (!acceptable) {
        answer(socket, 400, "application/json",
               oauth_error("invalid_request", "The authorisation request is incomplete."));
        return;
    }
    QUrl back(redirect_uri);
    QString back_query = "state=" + QUrl::toPercentEncoding(value(query, "state"));
    if (deny) {
        back_query += "&error=access_denied";
    } else {
        // Google's codes carry a "/", which must survive the round trip.
        issued_code = QStringLiteral("4/0Fake%1").arg(QRandomGenerator::global()->generate64());
        grants_[issued_code] = Grant{value(query, "code_challenge"), redirect_uri};
        back_query += "&code=" + QUrl::toPercentEncoding(issued_code) +
                      "&scope=" + QUrl::toPercentEncoding(QString::fromLatin1(DRIVE_FILE_SCOPE));
    }
    back.setQuery(back_query);
    answer(socket, 302, "text/plain", "", back.toEncoded());
}

void FakeOAuthServer::token(QTcpSocket* socket, const QUrlQuery& form) {
    ++token_requests;
    last_token_request = form;
    if (token_status_override != 0) {
        answer(socket, token_status_override, "application/json", json_bytes(token_body_override));
        return;
    }
    if (value(form, "grant_type") != "authorization_code") {
        answer(socket, 400, "application/json", oauth_error("unsupported_grant_type", ""));
        return;
    }
    if (value(form, "client_id") != CLIENT_ID || value(form, "client_secret") != CLIENT_SECRET) {
        answer(socket, 401, "application/json",
               oauth_error("invalid_client", "The OAuth client was not found."));
        return;
    }
    const auto grant = grants_.find(value(form, "code"));
    if (grant == grants_.end()) {
        answer(socket, 400, "application/json",
               oauth_error("invalid_grant", "Malformed auth code."));
        return;
    }
    const Grant issued = grant->second;
    grants_.erase(grant);  // a code is good once
    const QByteArray challenge =
        QCryptographicHash::hash(value(form, "code_verifier").toLatin1(),
                                 QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (challenge != issued.challenge.toLatin1()) {
        answer(socket, 400, "application/json",
               oauth_error("invalid_grant", "Invalid code verifier."));
        return;
    }
    if (value(form, "redirect_uri") != issued.redirect_uri) {
        answer(socket, 400, "application/json",
               oauth_error("redirect_uri_mismatch", "Bad Request"));
        return;
    }
    ++tokens_issued;
    answer(socket, 200, "application/json",
           json_bytes(QJsonObject{{"access_token", ACCESS_TOKEN},
                                  {"expires_in", EXPIRES_IN},
                                  {"refresh_token", REFRESH_TOKEN},
                                  {"scope", QString::fromLatin1(DRIVE_FILE_SCOPE)},
                                  {"token_type", "Bearer"}}));
}

}  // namespace orv::test
