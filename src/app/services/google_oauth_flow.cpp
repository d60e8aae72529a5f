#include "google_oauth_flow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>

#include "app/services/google_client_config.h"
#include "app/services/oauth_redirect_listener.h"
#include "app/utils/clock.h"
#include "app/utils/logger.h"

namespace orv {

namespace {

// `words` * 4 random bytes from the system's secure source, base64url without
// padding (letters, digits, "-" and "_": all within PKCE's unreserved set).
template <std::size_t words>
QByteArray random_url_safe_text() {
    std::array<quint32, words> buffer{};
    QRandomGenerator::system()->fillRange(buffer.data(), static_cast<qsizetype>(buffer.size()));
    QByteArray raw(static_cast<qsizetype>(sizeof(buffer)), Qt::Uninitialized);
    std::memcpy(raw.data(), buffer.data(), sizeof(buffer));
    buffer.fill(0);
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString duration_text(std::chrono::milliseconds d) {
    using std::chrono::minutes;
    if (d >= minutes(1) && d % minutes(1) == std::chrono::milliseconds(0)) {
        const auto n = d / minutes(1);
        return n == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(n);
    }
    const long long seconds = std::max<long long>(1, (d.count() + 999) / 1000);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

// A value the other side chose, cut down to something safe to show and log.
QString shown_value(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (out.size() >= 200) break;
        if (c.isPrint()) out += c;
    }
    return out.trimmed();
}

QByteArray form_body(const std::initializer_list<std::pair<const char*, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) body += '&';
        body += name;
        body += '=';
        body += QUrl::toPercentEncoding(value);
    }
    return body;
}

QDateTime utc_now() {
    const auto since_epoch = Clock::current()->now_utc().time_point().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

struct RedirectResult {
    bool done = false;
    QString code;
    QString error;
};

struct ExchangeResult {
    std::optional<DriveCredentials> credentials;
    QString error;
};

ExchangeResult exchange_code(const OAuthClientSettings& client, const QString& code,
                             const QString& redirect_uri, const QByteArray& verifier,
                             std::chrono::milliseconds timeout) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(client.token_uri)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    const QByteArray body = form_body({{"grant_type", QStringLiteral("authorization_code")},
                                       {"code", code},
                                       {"redirect_uri", redirect_uri},
                                       {"client_id", client.client_id},
                                       {"client_secret", client.client_secret},
                                       {"code_verifier", QString::fromLatin1(verifier)}});
    QNetworkReply* reply = network.post(request, body);
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    if (!reply->isFinished()) wait.exec();

    ExchangeResult out;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
    const QNetworkReply::NetworkError network_error = reply->error();
    const QString network_text = reply->errorString();
    reply->deleteLater();

    if (status == 0) {
        out.error = network_error == QNetworkReply::OperationCanceledError
                        ? QStringLiteral("Google's token service did not answer within %1.")
                              .arg(duration_text(timeout))
                        : QStringLiteral("Could not reach Google's token service: %1")
                              .arg(shown_value(network_text));
        return out;
    }
    if (status != 200) {
        const QString error = shown_value(json.value("error").toString());
        const QString description = shown_value(json.value("error_description").toString());
        if (error.isEmpty()) {
            out.error =
                QStringLiteral("Google did not accept the sign-in (HTTP status %1).").arg(status);
        } else if (description.isEmpty()) {
            out.error = QStringLiteral("Google did not accept the sign-in: %1.").arg(error);
        } else {
            out.error = QStringLiteral("Google did not accept the sign-in: %1 (%2).")
                            .arg(error, description);
        }
        return out;
    }

    DriveCredentials credentials;
    credentials.access_token = json.value("access_token").toString();
    if (credentials.access_token.isEmpty()) {
        out.error = QString::fromLatin1(AUTHORIZATION_CANCELLED_TEXT);
        return out;
    }
    credentials.refresh_token = json.value("refresh_token").toString();
    credentials.token_uri = client.token_uri;
    credentials.client_id = client.client_id;
    credentials.client_secret = client.client_secret;
    const QString granted = json.value("scope").toString();
    credentials.scopes = granted.isEmpty() ? QStringList{QString::fromLatin1(DRIVE_FILE_SCOPE)}
                                           : granted.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The consent page lets the user untick Drive; without it every Drive
    // request would fail later, so the sign-in is not reported as done.
    if (!credentials.scopes.contains(QString::fromLatin1(DRIVE_FILE_SCOPE))) {
        out.error = QStringLiteral(
            "Google did not grant access to Google Drive files. Please sign in again and allow "
            "Orvessa ERP to see and manage the files it creates in your Drive.");
        return out;
    }
    const QJsonValue expires_in = json.value("expires_in");
    const qint64 lifetime = expires_in.isString() ? expires_in.toString().toLongLong()
                                                  : static_cast<qint64>(expires_in.toDouble());
    if (lifetime > 0) credentials.expiry = utc_now().addSecs(lifetime);
    out.credentials = std::move(credentials);
    return out;
}

}  // namespace

QByteArray make_code_verifier() {
    return random_url_safe_text<12>();  // 48 bytes: 64 characters
}

QByteArray code_challenge_s256(const QByteArray& verifier) {
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

GoogleOAuthFlow::GoogleOAuthFlow(OpenUrl open_url, GoogleOAuthFlowOptions options)
    : open_url_(std::move(open_url)), options_(options) {}

AuthorizationOutcome GoogleOAuthFlow::run(const QJsonObject& client_config, quint16 port) {
    AuthorizationOutcome outcome;
    auto fail = [&outcome](const QString& text) {
        ORV_LOG_WARNING("Google sign-in failed: {}", text);
        outcome.error = text;
        return outcome;
    };
    if (const auto problem = client_config_problem(client_config)) {
        return fail(*problem);
    }
    const OAuthClientSettings client = oauth_client_settings(client_config);
    const QByteArray state = random_url_safe_text<6>();
    const QByteArray verifier = make_code_verifier();

    RedirectResult result;
    QEventLoop loop;
    OAuthRedirectListener listener([&](const QUrlQuery& query) -> OAuthRedirectListener::Page {
        if (result.done) {
            return {400, QStringLiteral("This sign-in has already finished. You may close this "
                                        "window.")};
        }
        result.done = true;
        loop.quit();
        if (query.queryItemValue("state", QUrl::FullyDecoded) != QLatin1String(state)) {
            result.error = QStringLiteral(
                "The sign-in response did not come from the sign-in Orvessa ERP started (its "
                "state did not match), so it was refused. Please connect again.");
            return {400, QStringLiteral("This sign-in response was refused: it does not belong "
                                        "to the sign-in Orvessa ERP started. You may close "
                                        "this window.")};
        }
        const QString error = query.queryItemValue("error", QUrl::FullyDecoded);
        result.code = query.queryItemValue("code", QUrl::FullyDecoded);
        if (error == QLatin1String("access_denied") || (error.isEmpty() && result.code.isEmpty())) {
            result.code.clear();
            result.error = QString::fromLatin1(AUTHORIZATION_CANCELLED_TEXT);
            return {200, QStringLiteral("The sign-in was cancelled. You may close this window.")};
        }
        if (!error.isEmpty()) {
            result.code.clear();
            result.error =
                QStringLiteral("Google could not complete the sign-in: %1").arg(shown_value(error));
            return {200, QStringLiteral("Google could not complete the sign-in. You may close "
                                        "this window and try again.")};
        }
        return {200, QStringLiteral("The authentication flow has completed. You may close this "
                                    "window.")};
    });
    if (!listener.listen(port)) {
        return fail(QStringLiteral("Could not listen for the sign-in on 127.0.0.1 port %1: %2")
                        .arg(port)
                        .arg(listener.error_string()));
    }
    const QString redirect_uri = listener.redirect_uri();

    QUrl url(client.auth_uri);
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) query += QLatin1Char('&');
    query += QString::fromLatin1(
        form_body({{"response_type", QStringLiteral("code")},
                   {"client_id", client.client_id},
                   {"redirect_uri", redirect_uri},
                   {"scope", QString::fromLatin1(DRIVE_FILE_SCOPE)},
                   {"state", QString::fromLatin1(state)},
                   {"code_challenge", QString::fromLatin1(code_challenge_s256(verifier))},
                   {"code_challenge_method", QStringLiteral("S256")},
                   {"access_type", QStringLiteral("offline")},
                   {"prompt", QStringLiteral("consent")}}));
    url.setQuery(query);

    ORV_LOG_INFO("Google sign-in: waiting for the browser's answer on {}", redirect_uri);
    if (!open_url_ || !open_url_(url)) {
        return fail(QStringLiteral("Could not open a web browser for the Google sign-in."));
    }

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(options_.timeout);
    if (!result.done) loop.exec();
    deadline.stop();
    listener.stop_listening();

    if (!result.done) {
        return fail(
            QStringLiteral("The Google sign-in was not completed within %1. Please connect again.")
                .arg(duration_text(options_.timeout)));
    }
    if (!result.error.isEmpty()) return fail(result.error);

    ExchangeResult exchanged =
        exchange_code(client, result.code, redirect_uri, verifier, options_.token_request_timeout);
    result.code.clear();
    if (!exchanged.credentials) return fail(exchanged.error);
    ORV_LOG_INFO("Google sign-in completed.");
    outcome.credentials = std::move(exchanged.credentials);
    return outcome;
}

DriveAuthorizer make_browser_authorizer(std::function<bool(const QUrl&)> open_url,
                                        GoogleOAuthFlowOptions options) {
    return
        [open_url = std::move(open_url), options](const QJsonObject& client_config, quint16 port) {
            return GoogleOAuthFlow(open_url, options).run(client_config, port);
        };
}

}  // namespace orv
