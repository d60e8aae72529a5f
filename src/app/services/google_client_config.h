#pragma once

#include <QJsonObject>

namespace orv {

// The OAuth client built into this program, in Google's client-secrets form
// for installed applications ({"installed": {...}}). Its id and secret are
// build-time settings (empty when the build gave none); the endpoints are the
// settings' OAuth addresses.
QJsonObject default_google_client_config();

}  // namespace orv
