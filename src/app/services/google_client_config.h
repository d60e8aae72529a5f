#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>

namespace orv {

// The OAuth client the Drive sign-in uses, in Google's client-secrets form for
// installed applications: {"installed": {client_id, project_id, auth_uri,
// token_uri, auth_provider_x509_cert_url, client_secret, redirect_uris}}.

// The built-in client: id, secret and project come from the build options
// ORV_GOOGLE_CLIENT_ID, ORV_GOOGLE_CLIENT_SECRET and ORV_GOOGLE_PROJECT_ID
// (empty unless the build sets them); the endpoints from the settings.
QJsonObject default_google_client_config();

// The client-secrets file at `custom_path` (trimmed; a relative path is taken
// from BASE_DIR) when one is named, else the built-in client. A named file that
// is missing or cannot be read or parsed gives the built-in client, with
// "Could not load custom client config from {custom_path}: {e}" in `warning`
// (logged as well). `warning` is cleared otherwise.
QJsonObject load_client_config(const QString& custom_path, QString* warning = nullptr);

// What stands in the way of signing in with `client_config`: no client id or
// secret (with how to provide one), or endpoints that are not web addresses.
// nullopt when the configuration can be used.
std::optional<QString> client_config_problem(const QJsonObject& client_config);

// The members of a client configuration the sign-in needs. Missing endpoints
// are filled from the settings.
struct OAuthClientSettings {
    QString client_id;
    QString client_secret;
    QString auth_uri;
    QString token_uri;
};
OAuthClientSettings oauth_client_settings(const QJsonObject& client_config);

}  // namespace orv
