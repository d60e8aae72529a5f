/*
 * Builds the application icon from image files located through get_asset_path, with one fallback
 * image, and keeps a do-nothing taskbar-identity call.
 */
#include "app/utils/assets.h"

namespace orv {

QIcon get_app_icon() {
    QIcon icon;
    std::error_code ec;
    for (const char* name : {"favicon.png", "app_icon.ico"}) {
        const auto p = get_asset_path(QString::fromLatin1(name));
        // The error_code form of exists makes a failed check count as a missing file instead of
        // throwing.
        if (std::filesystem::exists(p, ec)) icon.addFile(QString::fromStdString(p.string()));
    }
    if (icon.isNull()) {
        const auto p = get_asset_path(QStringLiteral("hvlogo.png"));
        if (std::filesystem::exists(p, ec)) icon.addFile(QString::fromStdString(p.string()));
    }
    return icon;
}

void set_windows_app_user_model_id(const QString& app_id) {
    Q_UNUSED(app_id);  // the taskbar identity exists on Windows only
}

}  // namespace orv
