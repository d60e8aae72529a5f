#include "app/utils/assets.h"

#include "app/config/settings.h"

namespace orv {

std::filesystem::path get_asset_path(const QString& filename) {
    const std::filesystem::path rel = std::filesystem::path("assets") / filename.toStdString();
    std::error_code ec;
    const std::filesystem::path candidates[] = {
        std::filesystem::current_path(ec) / rel,
        application_root_dir() / rel,
    };
    for (const auto& p : candidates) {
        if (std::filesystem::exists(p, ec)) return p;
    }
    return application_root_dir() / rel;
}

QIcon get_app_icon() {
    QIcon icon;
    std::error_code ec;
    for (const char* name : {"favicon.png", "app_icon.ico"}) {
        const auto p = get_asset_path(QString::fromLatin1(name));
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
