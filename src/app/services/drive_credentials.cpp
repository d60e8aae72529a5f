#include "drive_credentials.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace orv {

bool DriveCredentials::expired(const QDateTime& now_utc) const {
    return expiry.isValid() && now_utc.addSecs(60) >= expiry;
}

bool DriveCredentials::valid(const QDateTime& now_utc) const {
    return !access_token.isEmpty() && !expired(now_utc);
}

QJsonObject DriveCredentials::to_json() const {
    QJsonObject o{{"token", access_token},          {"refresh_token", refresh_token},
                  {"token_uri", token_uri},         {"client_id", client_id},
                  {"client_secret", client_secret}, {"scopes", QJsonArray::fromStringList(scopes)}};
    if (expiry.isValid()) o.insert("expiry", expiry.toUTC().toString(Qt::ISODate));
    return o;
}

QByteArray DriveCredentials::to_json_text() const {
    return QJsonDocument(to_json()).toJson(QJsonDocument::Compact);
}

std::optional<DriveCredentials> DriveCredentials::from_json_text(const QByteArray& text,
                                                                 QString* error) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error) *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    DriveCredentials c;
    c.access_token = o.value("token").toString();
    c.refresh_token = o.value("refresh_token").toString();
    if (c.access_token.isEmpty() && c.refresh_token.isEmpty()) {
        if (error) *error = QStringLiteral("neither an access token nor a refresh token");
        return std::nullopt;
    }
    c.token_uri = o.value("token_uri").toString();
    c.client_id = o.value("client_id").toString();
    c.client_secret = o.value("client_secret").toString();
    for (const auto& s : o.value("scopes").toArray()) c.scopes << s.toString();
    const QString expiry = o.value("expiry").toString();
    if (!expiry.isEmpty()) {
        c.expiry = QDateTime::fromString(expiry, Qt::ISODate);
        if (c.expiry.isValid()) c.expiry = c.expiry.toUTC();
    }
    return c;
}

}  // namespace orv
