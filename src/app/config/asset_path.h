#pragma once

#include <filesystem>

#include <QString>

namespace orv {

// Where an asset file lives: "assets/<filename>" under the working directory,
// then under the application root (also the executable's directory). When it
// exists nowhere the application-root path is returned; callers check existence.
std::filesystem::path get_asset_path(const QString& filename);

}  // namespace orv
