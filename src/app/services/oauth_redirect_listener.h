#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrlQuery>

class QTcpServer;
class QTcpSocket;

namespace orv {

// The loopback web server that receives the browser's redirect at the end of
// a sign-in. It listens on 127.0.0.1 only, so nothing on the network can reach
// it, and answers each request at "/" that carries sign-in parameters (code,
// error or state) with the page the handler returns. Everything else gets a
// plain "not found". Runs on the thread that created it, inside that thread's
// event loop.
class OAuthRedirectListener {
public:
    struct Page {
        int status = 200;
        QString text;  // shown as plain text
    };
    // Called once per redirect request with its decoded query.
    using Handler = std::function<Page(const QUrlQuery& query)>;

    explicit OAuthRedirectListener(Handler handler);
    ~OAuthRedirectListener();
    OAuthRedirectListener(const OAuthRedirectListener&) = delete;
    OAuthRedirectListener& operator=(const OAuthRedirectListener&) = delete;

    // Starts listening on 127.0.0.1:`port` (0: any free port). False with
    // error_string() set when the port cannot be had.
    bool listen(quint16 port);
    // Stops taking connections; answers already being written still go out.
    void stop_listening();

    bool is_listening() const;
    QHostAddress server_address() const;
    quint16 server_port() const;
    QString error_string() const;
    // "http://127.0.0.1:PORT/", the address the authorisation server sends the browser to.
    QString redirect_uri() const;

private:
    void accept_connections();
    void read_request(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QString& text);

    Handler handler_;
    std::unique_ptr<QTcpServer> server_;
};

}  // namespace orv
