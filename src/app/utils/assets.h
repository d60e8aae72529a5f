#pragma once

#include <filesystem>

#include <QIcon>
#include <QString>

namespace orv {

// Where an asset file lives: "assets/<filename>" under the working directory,
// then under the application root (also the executable's directory). When it
// exists nowhere the application-root path is returned; callers check existence.
std::filesystem::path get_asset_path(const QString& filename);

// favicon.png and app_icon.ico when present; hvlogo.png only when neither is.
// May be empty.
QIcon get_app_icon();

// Sets the taskbar identity on Windows; does nothing elsewhere.
void set_windows_app_user_model_id(
    const QString& app_id = QStringLiteral("halvane.orvessa.erp.desktop"));

}  // namespace orv
