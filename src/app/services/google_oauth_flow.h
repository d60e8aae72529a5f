#pragma once

#include <chrono>
#include <functional>

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

#include "app/services/drive_credentials.h"

namespace orv {

// The text of a sign-in the user cancelled (or that gave no credentials).
inline constexpr const char* AUTHORIZATION_CANCELLED_TEXT =
    "Authorization was cancelled or returned no credentials.";

// PKCE (RFC 7636): a fresh code verifier, 64 characters of the unreserved set
// from the system's secure random source.
QByteArray make_code_verifier();
// The S256 challenge of `verifier`: base64url(SHA-256(verifier)) without padding.
QByteArray code_challenge_s256(const QByteArray& verifier);

struct GoogleOAuthFlowOptions {
    // How long the user has to finish in the browser.
    std::chrono::milliseconds timeout = std::chrono::minutes(5);
    // How long the token server may stay silent during the code exchange.
    std::chrono::milliseconds token_request_timeout = std::chrono::seconds(30);
};

// Google's OAuth 2.0 sign-in for installed applications, for the scope
// drive.file: a loopback redirect listener on 127.0.0.1, the browser opened at
// the authorisation page (consent forced, offline access, PKCE S256 and a
// random state), then the code exchanged for credentials at the client's
// token_uri. run() blocks in a local event loop until the user finishes,
// cancels or the time runs out, so it may run on any thread. No token, code or
// verifier is ever logged or put into an error text.
class GoogleOAuthFlow {
public:
    using OpenUrl = std::function<bool(const QUrl&)>;

    explicit GoogleOAuthFlow(OpenUrl open_url, GoogleOAuthFlowOptions options = {});

    // `client_config` in Google's client-secrets form; `port` 0 takes any free port.
    AuthorizationOutcome run(const QJsonObject& client_config, quint16 port = 0);

private:
    OpenUrl open_url_;
    GoogleOAuthFlowOptions options_;
};

// A DriveAuthorizer that signs in through the browser `open_url` opens
// (Prompts::open_url in the program).
DriveAuthorizer make_browser_authorizer(std::function<bool(const QUrl&)> open_url,
                                        GoogleOAuthFlowOptions options = {});

}  // namespace orv
