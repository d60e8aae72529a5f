#include "app/services/google_client_config.h"

#include <QJsonArray>

#include "app/config/settings.h"

#ifndef ORV_GOOGLE_CLIENT_ID
#define ORV_GOOGLE_CLIENT_ID ""
#endif
#ifndef ORV_GOOGLE_CLIENT_SECRET
#define ORV_GOOGLE_CLIENT_SECRET ""
#endif

namespace orv {

QJsonObject default_google_client_config() {
    const Settings& s = get_settings();
    const QJsonObject installed{
        {"client_id", QStringLiteral(ORV_GOOGLE_CLIENT_ID)},
        {"project_id", QStringLiteral("orvessa-erp")},
        {"auth_uri", s.GOOGLE_OAUTH_AUTH_URL},
        {"token_uri", s.GOOGLE_OAUTH_TOKEN_URL},
        {"auth_provider_x509_cert_url",
         QStringLiteral("https://www.googleapis.com/oauth2/v1/certs")},
        {"client_secret", QStringLiteral(ORV_GOOGLE_CLIENT_SECRET)},
        {"redirect_uris", QJsonArray{QStringLiteral("http://localhost"),
                                     QStringLiteral("urn:ietf:wg:oauth:2.0:oob")}}};
    return QJsonObject{{"installed", installed}};
}

}  // namespace orv
