#include "app/utils/private_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orv {

void use_private_file_modes() {
    ::umask(077);
}

void make_private(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
    if ((st.st_mode & 077) != 0) ::chmod(path.c_str(), st.st_mode & 07700);
}

bool readable_by_others(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace orv
