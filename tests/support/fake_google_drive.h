#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include "app/services/drive_credentials.h"

class QThread;
class QObject;
class QTcpServer;

namespace orv::test {

// A loopback stand-in for Google Drive v3 and Google's OAuth endpoints,
// speaking their REST shapes with real status codes and JSON bodies, on its
// own thread and bound to 127.0.0.1:
//   GET  /drive/v3/files?q=...           list (name, mimeType, trashed, parents)
//   POST /drive/v3/files                 create (folders)
//   GET  /drive/v3/files/ID?alt=media    content
//   DELETE /drive/v3/files/ID            delete permanently
//   GET  /drive/v3/about                 user and storage quota
//   POST /upload/drive/v3/files?uploadType=resumable   opens a session (Location)
//   PUT  <session>                       chunks with Content-Range; 308 + Range
//   POST /token                          refresh_token and authorization_code grants
//   GET  /o/oauth2/auth                  consent granted at once: 302 to redirect_uri
// Faults can be injected, and every request is recorded.
class FakeGoogleDrive {
public:
    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;
        std::map<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        bool dropped = false;  // the server cut the connection while reading it

        QString item(const QString& key) const {
            return query.queryItemValue(key, QUrl::FullyDecoded);
        }
        QByteArray header(const QByteArray& name) const;
    };
    struct File {
        QString id;
        QString name;
        QString mime_type;
        QString description;
        QStringList parents;
        QJsonObject app_properties;
        QByteArray content;
        QString created_time;
    };

    FakeGoogleDrive();
    ~FakeGoogleDrive();
    FakeGoogleDrive(const FakeGoogleDrive&) = delete;
    FakeGoogleDrive& operator=(const FakeGoogleDrive&) = delete;

    quint16 port() const { return port_; }
    QString base_url() const;
    QString api_url() const { return base_url() + "/drive/v3"; }
    QString upload_url() const { return base_url() + "/upload/drive/v3"; }
    QString token_url() const { return base_url() + "/token"; }
    QString auth_url() const { return base_url() + "/o/oauth2/auth"; }

    // ---- accounts and tokens
    static constexpr const char* CLIENT_ID = "fake-client.apps.googleusercontent.com";
    static constexpr const char* CLIENT_SECRET = "fake-client-secret";
    // Credentials the server accepts, as a finished sign-in would store them;
    // `expired` gives an access token already past its expiry (and refused).
    DriveCredentials credentials(bool expired = false);
    // Every access token given out so far is refused with 401 from now on.
    void expire_access_tokens();
    // The token endpoint refuses refresh tokens (invalid_grant).
    void refuse_refresh(bool refuse);
    void set_account(const QString& email, const QString& name);
    // A code for the authorization_code grant, bound to the PKCE challenge
    // (S256) and the redirect address it was asked for.
    QString issue_authorization_code(const QString& code_challenge, const QString& redirect_uri);

    // ---- faults
    // The next `times` requests whose method matches and whose path starts
    // with `path_prefix` get `status` (with a Drive-shaped error body).
    void fail_next(const QByteArray& method, const QString& path_prefix, int status, int times = 1,
                   const QString& message = {});
    // The next `times` upload chunks are cut off after `bytes` of their body
    // (the server keeps what it read, as Drive does).
    void drop_upload_after(qint64 bytes, int times = 1);
    // The next `times` downloads send `bytes` of the content and hang up.
    void drop_download_after(qint64 bytes, int times = 1);
    // The next `times` matching requests are answered only after `delay`.
    void delay_next(const QByteArray& method, const QString& path_prefix,
                    std::chrono::milliseconds delay, int times = 1);
    // New uploads are refused with 403 storageQuotaExceeded.
    void set_storage_full(bool full);

    // ---- state
    std::vector<Request> requests() const;
    void clear_requests();
    // Requests with this method whose path starts with the prefix.
    int count(const QByteArray& method, const QString& path_prefix) const;
    std::vector<File> files() const;
    std::optional<File> file(const QString& id) const;
    std::optional<File> find(const QString& name, const QString& parent_id) const;
    // A file created directly (as another device's upload would be).
    QString add_file(const QString& name, const QString& parent_id, const QByteArray& content,
                     const QJsonObject& app_properties = {});
    // Every access or refresh token the server ever issued.
    QStringList issued_tokens() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<QThread> thread_;
    QObject* anchor_ = nullptr;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
};

}  // namespace orv::test
