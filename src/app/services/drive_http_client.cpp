#include "app/services/drive_http_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace orv {

std::optional<QByteArray> DriveHttpResponse::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return std::nullopt;
}

DriveHttpResponse DriveHttpClient::send(const DriveHttpRequest& request, const Sink& sink) const {
    QNetworkAccessManager manager;
    QNetworkRequest req(request.url);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.follow_redirects ? QNetworkRequest::SameOriginRedirectPolicy
                                              : QNetworkRequest::ManualRedirectPolicy);
    // A body, even an empty one, states its length: Google refuses a PUT or
    // POST without one.
    if (request.method != "GET" && request.method != "DELETE") {
        req.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
    }

    QNetworkReply* reply = manager.sendCustomRequest(req, request.method, request.body);
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(int(timeout_.count()));
    DriveHttpResponse response;
    qint64 received = 0;

    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        response.timed_out = true;
        reply->abort();
    });
    auto alive = [&idle] { idle.start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, alive);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, alive);
    if (sink) {
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            idle.start();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Only a successful answer is content; an error's body is kept for its reason.
            if (status < 200 || status >= 300) return;
            const QByteArray data = reply->readAll();
            received += data.size();
            const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (!sink(data, received, total)) {
                response.aborted = true;
                reply->abort();
            }
        });
    }
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start();
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    idle.stop();

    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    for (const auto& pair : reply->rawHeaderPairs()) response.headers.push_back(pair);
    const bool successful = response.status >= 200 && response.status < 300;
    if (!reply->isOpen()) {
        // Aborted: nothing more to read.
    } else if (!sink || !successful) {
        response.body = reply->readAll();
        if (successful) received = response.body.size();
    } else if (!response.aborted && !response.timed_out) {
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty()) {
            received += rest.size();
            const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (!sink(rest, received, total)) response.aborted = true;
        }
    }
    if (response.timed_out) {
        response.status = 0;
        response.network_error = QStringLiteral("Google Drive did not answer within %1 seconds.")
                                     .arg(double(timeout_.count()) / 1000.0);
    } else if (!response.answered()) {
        // Qt's texts name the host and the error, never a header.
        response.network_error =
            QStringLiteral("Could not reach Google Drive: %1").arg(reply->errorString());
    } else if (successful && reply->error() != QNetworkReply::NoError && !response.aborted) {
        // The answer started but the connection broke before its end.
        response.status = 0;
        response.network_error =
            QStringLiteral("The connection to Google Drive broke: %1").arg(reply->errorString());
    } else if (successful && !response.aborted) {
        // A body shorter than announced is a broken connection too (Qt may end
        // such a reply without an error). Compressed bodies are announced at
        // their compressed size, so only plain ones are measured.
        bool known = false;
        const qint64 declared = reply->rawHeader("Content-Length").toLongLong(&known);
        if (known && !reply->hasRawHeader("Content-Encoding") && received < declared) {
            response.status = 0;
            response.body.clear();
            response.network_error =
                QStringLiteral("The connection to Google Drive broke after %1 of %2 bytes.")
                    .arg(received)
                    .arg(declared);
        }
    }
    delete reply;
    return response;
}

}  // namespace orv
