/*
 * Keeps the books' files readable by their owner alone through POSIX modes, and flushes files and
 * folders to disk.
 */
#include "app/utils/private_files.h"

#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/config/settings.h"

namespace orv {

// Masks group and other bits from everything created afterwards: 0666 becomes 0600, 0777 becomes
// 0700.
void use_private_file_modes() {
    ::umask(077);
}

void make_private(const std::filesystem::path& path) {
    struct stat st {};
    // A path that cannot be stat'ed, or that belongs to another user, is left unchanged.
    if (::stat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
    // Keeps the owner and special bits only: 0644 becomes 0600.
    if ((st.st_mode & 077) != 0) ::chmod(path.c_str(), st.st_mode & 07700);
}

bool readable_by_others(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

void make_books_private() {
    const auto& settings = get_settings();
    const std::string db = settings.DB_PATH().string();
    for (const std::filesystem::path& p :
         {settings.BASE_DIR / "data", settings.BASE_DIR / "logs", settings.BASE_DIR / "backups",
          std::filesystem::path(db), std::filesystem::path(db + "-wal"),
          std::filesystem::path(db + "-shm")}) {
        make_private(p);
    }
}

void flush_to_disk(const std::filesystem::path& path, bool directory) {
    const int fd = ::open(path.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) throw std::runtime_error("Cannot open " + path.string() + " to flush it");
    const int rc = ::fsync(fd);
    ::close(fd);
    // A folder's failed fsync is tolerated; failing to open it still throws.
    if (rc != 0 && !directory) {
        throw std::runtime_error("Cannot flush " + path.string() + " to disk");
    }
}

}  // namespace orv
