#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace orv {

// The only scope the program asks Google for: files and folders it created itself.
inline constexpr const char* DRIVE_FILE_SCOPE = "https://www.googleapis.com/auth/drive.file";

// OAuth credentials of the connected Google account, as kept in the vault
// entry "gdrive_oauth_token" (never in the configuration file or the logs).
struct DriveCredentials {
    QString access_token;
    QString refresh_token;
    QString token_uri;  // where the refresh is asked for
    QString client_id;
    QString client_secret;
    QStringList scopes;
    QDateTime expiry;  // UTC; invalid when the token server gave no lifetime

    // Expired at `now_utc` (with a minute of margin, so a request that starts
    // now does not reach the server with a token that has just lapsed).
    bool expired(const QDateTime& now_utc) const;
    // An access token that has not expired.
    bool valid(const QDateTime& now_utc) const;

    QJsonObject to_json() const;
    QByteArray to_json_text() const;
    // nullopt with `error` set when the text is not a credentials object.
    static std::optional<DriveCredentials> from_json_text(const QByteArray& text, QString* error);
};

// The end of one browser sign-in: credentials, or an error text for the user.
struct AuthorizationOutcome {
    std::optional<DriveCredentials> credentials;
    QString error;
};

// Runs the installed-application sign-in with `client_config` (Google's
// client-secrets form) on a loopback port (0: any free port). Blocks until the
// user finishes, cancels or the flow times out.
using DriveAuthorizer =
    std::function<AuthorizationOutcome(const QJsonObject& client_config, quint16 port)>;

}  // namespace orv
