#include "google_client_config.h"

#include <filesystem>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include "app/config/settings.h"
#include "app/utils/logger.h"

#ifndef ORV_GOOGLE_CLIENT_ID
#define ORV_GOOGLE_CLIENT_ID ""
#endif
#ifndef ORV_GOOGLE_CLIENT_SECRET
#define ORV_GOOGLE_CLIENT_SECRET ""
#endif
#ifndef ORV_GOOGLE_PROJECT_ID
#define ORV_GOOGLE_PROJECT_ID ""
#endif

namespace orv {

namespace {

// Google's client-secrets files carry either member; desktop clients use "installed".
QJsonObject client_member(const QJsonObject& client_config) {
    if (client_config.value("installed").isObject()) {
        return client_config.value("installed").toObject();
    }
    return client_config.value("web").toObject();
}

bool is_web_address(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QString resolved_path(const QString& path) {
    if (QFileInfo(path).isAbsolute()) return path;
    const std::filesystem::path base = get_settings().BASE_DIR;
    return QString::fromStdString((base / path.toStdString()).string());
}

}  // namespace

QJsonObject default_google_client_config() {
    const Settings& settings = get_settings();
    const QJsonObject installed{
        {"client_id", QStringLiteral(ORV_GOOGLE_CLIENT_ID)},
        {"project_id", QStringLiteral(ORV_GOOGLE_PROJECT_ID)},
        {"auth_uri", settings.GOOGLE_OAUTH_AUTH_URL},
        {"token_uri", settings.GOOGLE_OAUTH_TOKEN_URL},
        {"auth_provider_x509_cert_url",
         QStringLiteral("https://www.googleapis.com/oauth2/v1/certs")},
        {"client_secret", QStringLiteral(ORV_GOOGLE_CLIENT_SECRET)},
        {"redirect_uris", QJsonArray{QStringLiteral("http://localhost"),
                                     QStringLiteral("urn:ietf:wg:oauth:2.0:oob")}},
    };
    return QJsonObject{{"installed", installed}};
}

QJsonObject load_client_config(const QString& custom_path, QString* warning) {
    if (warning) warning->clear();
    const QString path = custom_path.trimmed();
    if (path.isEmpty()) return default_google_client_config();

    QString problem;
    QFile file(resolved_path(path));
    if (!file.exists()) {
        problem = QStringLiteral("the file does not exist");
    } else if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
        if (parse.error != QJsonParseError::NoError) {
            problem = parse.errorString();
        } else if (!doc.isObject()) {
            problem = QStringLiteral("not a JSON object");
        } else {
            return doc.object();
        }
    }
    const QString text =
        QStringLiteral("Could not load custom client config from %1: %2").arg(path, problem);
    ORV_LOG_WARNING("{}", text);
    if (warning) *warning = text;
    return default_google_client_config();
}

std::optional<QString> client_config_problem(const QJsonObject& client_config) {
    const QJsonObject client = client_member(client_config);
    if (client.value("client_id").toString().trimmed().isEmpty() ||
        client.value("client_secret").toString().trimmed().isEmpty()) {
        return QStringLiteral(
            "No Google OAuth client is configured, so Google Drive cannot be connected. "
            "Create a Desktop app OAuth client in the Google Cloud Console (with the Google "
            "Drive API enabled), then either build the program with ORV_GOOGLE_CLIENT_ID and "
            "ORV_GOOGLE_CLIENT_SECRET set, or save the client's JSON file and name it in "
            "\"custom_client_config_path\" of data/gdrive_backup_config.json. The README "
            "explains both ways.");
    }
    const OAuthClientSettings settings = oauth_client_settings(client_config);
    if (!is_web_address(settings.auth_uri) || !is_web_address(settings.token_uri)) {
        return QStringLiteral(
            "The Google OAuth client configuration is not usable: its auth_uri and token_uri "
            "must be web addresses.");
    }
    return std::nullopt;
}

OAuthClientSettings oauth_client_settings(const QJsonObject& client_config) {
    const QJsonObject client = client_member(client_config);
    OAuthClientSettings out;
    out.client_id = client.value("client_id").toString().trimmed();
    out.client_secret = client.value("client_secret").toString().trimmed();
    out.auth_uri = client.value("auth_uri").toString().trimmed();
    out.token_uri = client.value("token_uri").toString().trimmed();
    if (out.auth_uri.isEmpty()) out.auth_uri = get_settings().GOOGLE_OAUTH_AUTH_URL;
    if (out.token_uri.isEmpty()) out.token_uri = get_settings().GOOGLE_OAUTH_TOKEN_URL;
    return out;
}

}  // namespace orv
