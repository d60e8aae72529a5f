#pragma once

#include <filesystem>

#include <QIcon>
#include <QString>

#include "app/config/asset_path.h"

namespace orv {

// favicon.png and app_icon.ico when present; hvlogo.png only when neither is.
// May be empty.
QIcon get_app_icon();

// Sets the taskbar identity on Windows; does nothing elsewhere.
void set_windows_app_user_model_id(
    const QString& app_id = QStringLiteral("halvane.orvessa.erp.desktop"));

}  // namespace orv
