#include "app/database/database_file_lock.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "app/utils/logger.h"

namespace orv {
namespace {

std::unique_ptr<DatabaseFileLock>& process_slot() {
    static std::unique_ptr<DatabaseFileLock> slot;
    return slot;
}

std::filesystem::path normalised(const std::filesystem::path& p) {
    std::error_code ec;
    auto abs = std::filesystem::weakly_canonical(p, ec);
    return ec ? std::filesystem::absolute(p) : abs;
}

}  // namespace

DatabaseFileLock::DatabaseFileLock(std::filesystem::path database, Region region)
    : path_(lock_file_for(database)), region_(region) {}

std::unique_ptr<DatabaseFileLock> DatabaseFileLock::on_file(std::filesystem::path lock_file) {
    return std::unique_ptr<DatabaseFileLock>(new DatabaseFileLock(OnFile{}, std::move(lock_file)));
}

DatabaseFileLock::~DatabaseFileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the file releases its locks
}

std::filesystem::path DatabaseFileLock::lock_file_for(const std::filesystem::path& database) {
    return std::filesystem::path(normalised(database).string() + ".lock");
}

bool DatabaseFileLock::open_file() {
    if (fd_ >= 0) return true;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = QStringLiteral("Cannot open the lock file %1: %2")
                     .arg(QString::fromStdString(path_.string()),
                          QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool DatabaseFileLock::try_lock(Mode mode) {
    if (!open_file()) return false;
    struct flock fl {};
    fl.l_type = mode == Mode::SHARED ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(region_);
    fl.l_len = 1;
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) {
        held_ = mode;
        error_.clear();
        return true;
    }
    const int err = errno;
    if (err == EAGAIN || err == EACCES) {
        error_ = QStringLiteral("The lock is held by another program or task");
    } else {
        error_ = QStringLiteral("Cannot lock %1: %2")
                     .arg(QString::fromStdString(path_.string()),
                          QString::fromLocal8Bit(std::strerror(err)));
    }
    return false;
}

bool DatabaseFileLock::lock(Mode mode, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (try_lock(mode)) return true;
        if (fd_ < 0 || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void DatabaseFileLock::unlock() {
    if (fd_ < 0 || !held_) return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(region_);
    fl.l_len = 1;
    ::fcntl(fd_, F_OFD_SETLK, &fl);
    held_.reset();
}

std::mutex& DatabaseFileLock::process_lock_mutex() {
    static std::mutex m;
    return m;
}

bool DatabaseFileLock::hold_for_process(const std::filesystem::path& database,
                                        std::chrono::milliseconds timeout) {
    std::lock_guard guard(process_lock_mutex());
    auto& slot = process_slot();
    if (slot && slot->path_ == lock_file_for(database) && slot->held()) return true;
    auto lock = std::make_unique<DatabaseFileLock>(database);
    if (!lock->lock(Mode::SHARED, timeout)) {
        ORV_LOG_ERROR("Could not lock the database for this program: {}", lock->error());
        return false;
    }
    slot = std::move(lock);
    return true;
}

DatabaseFileLock* DatabaseFileLock::process_lock(const std::filesystem::path& database) {
    auto& slot = process_slot();
    if (slot && slot->path_ == lock_file_for(database)) return slot.get();
    return nullptr;
}

void DatabaseFileLock::release_process_lock() {
    std::lock_guard guard(process_lock_mutex());
    process_slot().reset();
}

}  // namespace orv
