#include "oauth_redirect_listener.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace orv {

namespace {

// A browser's GET carries a few hundred bytes of headers; anything far larger
// is not a redirect and is not buffered without end.
constexpr qsizetype MAX_REQUEST_BYTES = 16 * 1024;

QByteArray reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        default:
            return "Error";
    }
}

QByteArray html_page(const QString& text) {
    // The texts are our own, but escaped all the same: nothing from the
    // request is ever echoed into the page.
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Orvessa ERP</title>"
               "</head><body><p>%1</p></body></html>")
        .arg(text.toHtmlEscaped())
        .toUtf8();
}

}  // namespace

OAuthRedirectListener::OAuthRedirectListener(Handler handler)
    : handler_(std::move(handler)), server_(std::make_unique<QTcpServer>()) {
    QObject::connect(server_.get(), &QTcpServer::newConnection, [this] { accept_connections(); });
}

OAuthRedirectListener::~OAuthRedirectListener() = default;

bool OAuthRedirectListener::listen(quint16 port) {
    return server_->listen(QHostAddress(QHostAddress::LocalHost), port);
}

void OAuthRedirectListener::stop_listening() {
    server_->close();
}

bool OAuthRedirectListener::is_listening() const {
    return server_->isListening();
}

QHostAddress OAuthRedirectListener::server_address() const {
    return server_->serverAddress();
}

quint16 OAuthRedirectListener::server_port() const {
    return server_->serverPort();
}

QString OAuthRedirectListener::error_string() const {
    return server_->errorString();
}

QString OAuthRedirectListener::redirect_uri() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(server_port());
}

void OAuthRedirectListener::accept_connections() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // The socket is the server's child: whatever is still open goes with it.
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket] { read_request(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void OAuthRedirectListener::read_request(QTcpSocket* socket) {
    if (socket->property("orv_answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray request = socket->property("orv_request").toByteArray() + socket->readAll();
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        if (request.size() > MAX_REQUEST_BYTES) {
            socket->abort();
            return;
        }
        socket->setProperty("orv_request", request);
        return;
    }
    socket->setProperty("orv_request", QVariant());

    const QList<QByteArray> request_line = request.left(request.indexOf("\r\n")).split(' ');
    if (request_line.size() != 3 || !request_line[1].startsWith('/')) {
        answer(socket, 400, QStringLiteral("This is not a request this page understands."));
        return;
    }
    if (request_line[0] != "GET") {
        answer(socket, 405, QStringLiteral("Only the browser's sign-in redirect is served here."));
        return;
    }
    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(request_line[1]));
    const QUrlQuery query(target);
    const bool is_redirect =
        target.path() == QLatin1String("/") &&
        (query.hasQueryItem("code") || query.hasQueryItem("error") || query.hasQueryItem("state"));
    if (!is_redirect) {
        answer(socket, 404, QStringLiteral("Not found."));
        return;
    }
    const Page page = handler_(query);
    answer(socket, page.status, page.text);
}

void OAuthRedirectListener::answer(QTcpSocket* socket, int status, const QString& text) {
    socket->setProperty("orv_answered", true);
    const QByteArray body = html_page(text);
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason_phrase(status) +
                       "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                       QByteArray::number(body.size()) +
                       "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
    socket->write(reply);
    // Pushed out now: the sign-in may end (and take the socket with it) as
    // soon as the handler has its answer.
    socket->waitForBytesWritten(2000);
    socket->disconnectFromHost();
}

}  // namespace orv
