#include "app/config/asset_path.h"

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

}  // namespace orv
