#pragma once

#include <filesystem>

namespace orv {

// The books, their logs, backups and temporary copies belong to the user
// alone: folders the program creates are 0700 and its files 0600.
void use_private_file_modes();

// Takes group and other access off a file or folder made by an earlier
// version (before the modes above); a path that is missing or not ours is left.
void make_private(const std::filesystem::path& path);

// Whether users other than the owner may read the file.
bool readable_by_others(const std::filesystem::path& path);

// The books' folders, the database and its companion files, as an earlier
// version may have left them, lose group and other access.
void make_books_private();

// Writes a file's data, or a folder's entries (a rename into it), to the disk.
// A file that cannot be flushed throws; a folder is flushed as far as the
// file system allows.
void flush_to_disk(const std::filesystem::path& path, bool directory);

}  // namespace orv
