#include "app/services/backup_service.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "app/config/settings.h"
#include "app/database/books_schema_check.h"
#include "app/database/database_engine.h"
#include "app/database/database_error.h"
#include "app/database/database_file_lock.h"
#include "app/database/database_work_lock.h"
#include "app/database/models/backup.h"
#include "app/database/record_mapping.h"
#include "app/database/scoped_session.h"
#include "app/database/session.h"
#include "app/database/sqlite_connection.h"
#include "app/database/sqlite_file_control.h"
#include "app/database/sqlite_integrity.h"
#include "app/database/sqlite_online_copy.h"
#include "app/services/audit_trail.h"
#include "app/services/backup_archive_reader.h"
#include "app/services/backup_archive_writer.h"
#include "app/services/book_check_service.h"
#include "app/services/security_vault.h"
#include "app/utils/clock.h"
#include "app/utils/logger.h"
#include "app/utils/private_files.h"
#include "app/utils/sha256.h"
#include "app/utils/zip_stream_check.h"
#include "app/utils/zip_stream_writer.h"

namespace orv {
namespace fs = std::filesystem;
namespace {

QString text(const fs::path& p) {
    return QString::fromStdString(p.string());
}
QString file_name(const fs::path& p) {
    return QString::fromStdString(p.filename().string());
}

void notify(const BackupProgress& progress, int percent, const QString& message) {
    if (!progress) return;
    try {
        progress(percent, message);
    } catch (...) {
        // A broken progress display must not break the backup.
    }
}

// Local time as YYYY-MM-DD_HH-MM-SS, for file names.
QString timestamp_str() {
    QString t = QString::fromStdString(Clock::current()->now_local().to_storage()).left(19);
    t[10] = QLatin1Char('_');
    t.replace(QLatin1Char(':'), QLatin1Char('-'));
    return t;
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    for (const char* side : {"-journal", "-wal", "-shm"})
        fs::remove(fs::path(p.string() + side), ec);
}

// The names of the temporary folder's own files. Whatever carries them while
// no backup or restore runs was left by one that was killed: plain copies of
// the books among them.
constexpr const char* TEMP_PREFIXES[] = {
    "temp_raw_",        "temp_comp_",        "temp_archive_",  "restore_extracted_",
    "restore_payload_", "verify_extracted_", "verify_payload_"};

void remove_stale_in(const fs::path& temp_dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(temp_dir, ec)) {
        const std::string name = entry.path().filename().string();
        for (const char* prefix : TEMP_PREFIXES) {
            if (name.rfind(prefix, 0) != 0) continue;
            std::error_code rm;
            if (fs::remove(entry.path(), rm)) {
                ORV_LOG_INFO(
                    "Removed a temporary file left by an interrupted backup or restore: {}",
                    entry.path().string());
            }
            break;
        }
    }
}

// One backup or restore at a time across every program on these books; the
// system drops the lock however its holder ends.
fs::path run_lock_file() {
    return get_settings().BASE_DIR / "backup.lock";
}

QString lock_failure(const DatabaseFileLock& lock, const QString& busy) {
    return lock.error().startsWith(QLatin1String("Cannot")) ? lock.error() : busy;
}

// A new file `dir/<stem>XXXXXX<suffix>`, created exclusively and readable by
// the user alone, so that two runs never share a name and nobody else reads
// the plain copy of the books it will hold.
fs::path unique_file(const fs::path& dir, const std::string& stem, const std::string& suffix) {
    std::string name = (dir / (stem + "XXXXXX" + suffix)).string();
    const int fd = ::mkstemps(name.data(), int(suffix.size()));
    if (fd < 0) {
        throw std::runtime_error("Cannot create a temporary file in " + dir.string() + ": " +
                                 std::strerror(errno));
    }
    ::close(fd);
    return name;
}

// `base` + ".db", or with "_2", "_3"... when another restore took that name
// within the same second; created exclusively so it is never overwritten.
fs::path reserve_snapshot_name(const fs::path& dir, const std::string& base) {
    for (int n = 1; n < 1000; ++n) {
        const fs::path p =
            dir / (base + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".db");
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return p;
        }
        if (errno != EEXIST) {
            throw std::runtime_error("Cannot create " + p.string() + ": " + std::strerror(errno));
        }
    }
    throw std::runtime_error("Cannot find a free name for the safety snapshot in " + dir.string());
}

// The interface thread's session is what every open page holds; a restore
// there would close it underneath them.
bool on_interface_thread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->inherits("QApplication") &&
           QThread::currentThread() == app->thread();
}

// Reads the archive just written back from the file: its envelope and the
// checksum of every payload byte against the one computed while writing. The
// token and the ZIP were made from those very bytes, so decrypting them again
// would prove nothing more about this archive.
std::optional<QString> read_back(const fs::path& archive, const BackupMetadata& written) {
    try {
        QFile file(text(archive));
        if (!file.open(QIODevice::ReadOnly)) return file.errorString();
        BackupArchiveReader reader(file);
        if (!reader.read()) return reader.error();
        const QJsonObject& meta = reader.metadata();
        if (meta.value(QStringLiteral("encrypted_sha256")).toString() != written.encrypted_sha256 ||
            reader.payload_sha256() != written.encrypted_sha256 ||
            meta.value(QStringLiteral("compressed_sha256")).toString() !=
                written.compressed_sha256 ||
            reader.payload_size() != written.encrypted_size) {
            return QStringLiteral("the encrypted payload is not the one written");
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Starts writing the file to the disk in the background, so that flushing it
// later (before it takes the live file's place) finds little left to do.
void start_write_back(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
}

// The process's peak resident memory so far, in MB (0 where unknown).
long peak_memory_mb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    long kb = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    }
    std::fclose(status);
    return kb / 1024;
}

// How long each stage of a backup or restore takes, in the debug log, so that
// a slow run on a customer's books can be traced; with the peak memory so far,
// which shows the stage that raised it.
class PhaseLog {
public:
    explicit PhaseLog(const char* operation) : operation_(operation) {}
    void done(const char* phase) {
        const auto now = std::chrono::steady_clock::now();
        ORV_LOG_DEBUG("{} phase '{}': {:.2f} s, peak memory so far {} MB", operation_, phase,
                      std::chrono::duration<double>(now - last_).count(), peak_memory_mb());
        last_ = now;
    }

private:
    const char* operation_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Moves the finished archive to its name without ever replacing an existing file.
void publish(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        throw std::runtime_error("Cannot create " + to.string() + ": " + std::strerror(errno));
    }
    // Success is reported only once the new name is on the disk: after a power
    // cut the archive must not be back in the temporary folder, whose files the
    // next start removes.
    flush_to_disk(to.parent_path(), true);
    flush_to_disk(from.parent_path(), true);
}

void copy_database(const fs::path& source, const fs::path& destination) {
    try {
        auto conn = SqliteConnection::open(source);
        SqliteFileControl::checkpoint(*conn);
    } catch (const std::exception& e) {
        ORV_LOG_DEBUG("Pre-backup checkpoint notice: {}", e.what());
    }
    auto src = SqliteConnection::open(source);
    SqliteFileControl::set_busy_timeout(*src, 60000);
    const bool wal = SqliteFileControl::journal_mode(*src) == QLatin1String("wal");
    // In WAL mode one read transaction pins a consistent snapshot for the whole
    // copy while writers carry on; without it every commit elsewhere would
    // restart the copy, and a busy book might never finish.
    if (wal) SqliteFileControl::begin_read(*src);
    auto dst = SqliteConnection::open(destination);
    SqliteOnlineCopy::copy(*src, *dst, wal ? 1024 : 100);
    if (wal) SqliteFileControl::end_read(*src);
}

std::int64_t free_space(const fs::path& dir) {
    std::error_code ec;
    const auto info = fs::space(dir, ec);
    return ec ? INT64_MAX : std::int64_t(info.available);
}

QString no_space(std::int64_t needed, std::int64_t free) {
    return QStringLiteral(
               "Not enough free space in the backup folder to restore this backup: "
               "%1 bytes are needed, %2 are free.")
        .arg(needed)
        .arg(free);
}

const char* NON_DURABLE_KEY =
    "No backup was made: the backup encryption key could not be stored in the system credential "
    "store, so an archive encrypted with it could not be restored once the program closes. Make "
    "the credential store available (for example, unlock the keyring), import a key in the "
    "backup dialog, or give the key in the environment variable "
    "VAULT_GDRIVE_BACKUP_ENCRYPTION_KEY, then back up again.";

}  // namespace

// The temporary files of one restore (or full verify); removed when it ends.
struct BackupService::Unpacked {
    std::string prefix = "restore_";
    fs::path extracted;
    QJsonObject metadata;
    std::optional<std::int64_t> company_id;
    ~Unpacked() {
        if (!extracted.empty()) remove_quietly(extracted);
    }
};

BackupService::BackupService(std::optional<fs::path> backup_dir, SecurityVault* vault,
                             std::shared_ptr<BackupUploader> uploader)
    : backup_dir_(std::move(backup_dir)), vault_(vault), uploader_(std::move(uploader)) {}

SecurityVault& BackupService::vault() const {
    return vault_ != nullptr ? *vault_ : orv::vault();
}

QString BackupService::company_code_for(std::int64_t company_id) {
    return QStringLiteral("Company-%1").arg(company_id, 3, 10, QLatin1Char('0'));
}

fs::path BackupService::effective_backup_dir() const {
    return backup_dir_ ? *backup_dir_ : get_settings().BACKUP_DIR();
}

BackupService::BackupResult BackupService::create_backup(
    const std::optional<fs::path>& custom_source_db, const std::optional<fs::path>& custom_dest_dir,
    const QString& company_code, std::optional<std::int64_t> company_id, const QString& user_name,
    bool sync_to_cloud, const BackupProgress& progress) {
    try {
        const fs::path dest = custom_dest_dir ? *custom_dest_dir : effective_backup_dir();
        fs::create_directories(dest / "temp");
        const fs::path source = custom_source_db ? *custom_source_db : get_settings().DB_PATH();
        if (!fs::exists(source)) {
            return {false,
                    {},
                    QStringLiteral("Source database file does not exist at: ") + text(source)};
        }
        std::shared_lock work(DatabaseWorkLock::mutex(), std::defer_lock);
        if (!work.try_lock_for(lock_wait_)) {
            return {false,
                    {},
                    QStringLiteral("A database restore is in progress. Please make the "
                                   "backup again when it has finished.")};
        }
        const auto run = DatabaseFileLock::on_file(run_lock_file());
        if (!run->lock(DatabaseFileLock::Mode::EXCLUSIVE, lock_wait_)) {
            return {false,
                    {},
                    lock_failure(*run, QStringLiteral("Another backup or restore is still "
                                                      "running. Please make the backup again "
                                                      "when it has finished."))};
        }
        remove_stale_in(dest / "temp");
        remove_stale_in(get_settings().BACKUP_DIR() / "temp");
        return make_backup(source, dest, company_code, company_id, user_name, sync_to_cloud,
                           progress);
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Backup creation failed: {}", e.what());
        return {false, {}, QString::fromUtf8(e.what())};
    }
}

BackupService::BackupResult BackupService::make_backup(const fs::path& source, const fs::path& dest,
                                                       const QString& company_code,
                                                       std::optional<std::int64_t> company_id,
                                                       const QString& user_name, bool sync_to_cloud,
                                                       const BackupProgress& progress) {
    QString ts = timestamp_str();
    // The code goes into a file name: it must not name another directory.
    QString code_in_name = company_code;
    for (QChar& ch : code_in_name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20)
            ch = QLatin1Char('_');
    }
    auto archive_for = [&](const QString& stamp) {
        return dest / ("backup_" + code_in_name + "_" + stamp + ".orvbackup").toStdString();
    };
    // A backup finished within the same second as the previous one waits for the next second.
    for (int waited = 0; fs::exists(archive_for(ts)) && waited < 25; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ts = timestamp_str();
    }
    const fs::path archive = archive_for(ts);
    if (fs::exists(archive)) {
        return {false,
                {},
                QStringLiteral("A backup named '%1' exists already.").arg(file_name(archive))};
    }
    const fs::path temp = dest / "temp";
    const std::string stamp = ts.toStdString() + "_";
    fs::path raw, part;
    bool published = false;

    BackupResult result;
    try {
        raw = unique_file(temp, "temp_raw_" + stamp, ".db");
        part = unique_file(temp, "temp_archive_" + stamp, ".orvbackup");
        // Checked first: an archive that could never be decrypted later is worse than none.
        const SecurityVault::BackupKey key = vault().backup_key();
        if (!key.durable) throw std::runtime_error(NON_DURABLE_KEY);
        const Fernet fernet(key.key.toLatin1());
        PhaseLog phases("Backup");

        notify(progress, 15, QStringLiteral("Creating consistent SQLite database snapshot..."));
        copy_database(source, raw);
        {
            auto snap = SqliteConnection::open(raw);
            SqliteFileControl::use_rollback_journal(*snap);
        }
        phases.done("online copy");

        notify(progress, 35, QStringLiteral("Verifying snapshot database integrity..."));
        auto integrity = SqliteIntegrity::check_file(raw);
        if (!integrity.valid) {
            // Indexes are rebuilt from their tables only when the check finds
            // fault with the copy: damaged indexes of the live books then still
            // give a sound backup, and a sound copy is not rebuilt for nothing.
            try {
                auto snap = SqliteConnection::open(raw);
                SqliteFileControl::reindex(*snap);
                integrity = SqliteIntegrity::check_file(raw);
            } catch (const std::exception& e) {
                ORV_LOG_DEBUG("Snapshot reindex notice: {}", e.what());
            }
        }
        phases.done("integrity check");
        if (!integrity.valid) {
            ORV_LOG_ERROR("Snapshot SQLite integrity check failed: {}", integrity.error);
            result = {
                false, {}, QStringLiteral("Database integrity check failed: ") + integrity.error};
        } else {
            notify(progress, 50, QStringLiteral("Compressing database snapshot..."));
            // Compressed, encrypted and written in one pass: the ZIP never lands on disk.
            BackupMetadata meta;
            meta.company_code = company_code;
            meta.company_id = company_id;
            meta.created_at = Clock::current()->now_utc();
            {
                ZipStreamWriter zip_stream(raw, ARCHIVE_MEMBER, DEFLATE_LEVEL);
                meta = BackupArchiveWriter::write_stream(
                    part,
                    [&zip_stream](char* buf, std::int64_t max) {
                        return zip_stream.read(buf, max);
                    },
                    zip_stream.estimated_size(), fernet, meta);
            }
            phases.done("compress, encrypt and write");
            notify(progress, 70, QStringLiteral("Encrypting backup archive with customer key..."));
            remove_quietly(raw);
            if (fault_hook_) fault_hook_("archive_written");
            if (const auto problem = read_back(part, meta)) {
                throw std::runtime_error("The archive just written does not read back (" +
                                         problem->toStdString() + "); no backup was made.");
            }
            phases.done("read back");
            publish(part, archive);
            published = true;
            const auto archive_size = std::int64_t(fs::file_size(archive));
            ORV_LOG_INFO("ORVBACKUP archive created successfully at: {} (Size: {} bytes)",
                         text(archive), archive_size);

            std::optional<QString> google_file_id;
            std::optional<QString> warning;
            bool uploaded = false;
            if (sync_to_cloud && uploader_ && uploader_->is_connected()) {
                notify(progress, 85,
                       QStringLiteral("Uploading encrypted backup directly to Google Drive..."));
                QJsonObject extra{{"checksum", meta.encrypted_sha256},
                                  {"schema_version", BackupMetadata::SCHEMA_VERSION},
                                  {"app_version", BackupMetadata::APP_VERSION},
                                  {"timestamp", BackupMetadata::iso_timestamp(meta.created_at)}};
                const auto up = uploader_->upload_backup(archive, company_code, extra, progress);
                if (up.success) {
                    google_file_id = up.file_id;
                    uploaded = true;
                } else {
                    warning =
                        QStringLiteral("Local backup saved, but Google Drive cloud sync failed: ") +
                        up.error;
                    ORV_LOG_WARNING("{}", *warning);
                }
            }
            const bool connected_now = uploader_ && uploader_->is_connected();
            const QString status = (!sync_to_cloud || uploaded || !connected_now)
                                       ? QStringLiteral("SUCCESS")
                                       : QStringLiteral("LOCAL_ONLY");
            record_history(company_id, google_file_id, file_name(archive), archive_size,
                           meta.encrypted_sha256, status);

            try {
                Session session(DatabaseEngine::instance());
                log_audit(session,
                          {.action = QStringLiteral("BackupCreated"),
                           .module = QStringLiteral("Database"),
                           .record_id = file_name(archive),
                           .details = QStringLiteral("Encrypted backup '%1' created (Cloud ID: %2)")
                                          .arg(file_name(archive),
                                               google_file_id.value_or(QStringLiteral("None"))),
                           .user = user_name});
                session.commit();
            } catch (const std::exception& e) {
                ORV_LOG_DEBUG("Audit log DB persist notice: {}", e.what());
            }

            notify(progress, 100, QStringLiteral("Backup completed successfully!"));
            result = {true, text(archive), warning};
        }
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Backup creation failed: {}", e.what());
        if (published) remove_quietly(archive);
        result = {false, {}, QString::fromUtf8(e.what())};
    }
    for (const fs::path& p : {raw, part}) {
        if (!p.empty()) remove_quietly(p);
    }
    return result;
}

void BackupService::record_history(std::optional<std::int64_t> company_id,
                                   const std::optional<QString>& google_file_id,
                                   const QString& name, std::int64_t file_size,
                                   const QString& checksum, const QString& status) {
    try {
        Session session(DatabaseEngine::instance());
        CloudBackup row;
        row.company_id = company_id;
        row.google_file_id = google_file_id;
        row.file_name = name;
        row.backup_timestamp = Clock::current()->now_utc();
        row.file_size = file_size;
        row.checksum = checksum;
        row.status = status;
        row.schema_version = QString::fromLatin1(BackupMetadata::SCHEMA_VERSION);
        row.application_version = QString::fromLatin1(CURRENT_APP_VERSION);
        WriteUnit unit(session);
        insert_record(session, row);
        unit.commit();
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("Could not record backup in local database history table: {}", e.what());
    }
}

BackupService::CheckResult BackupService::verify_sqlite_integrity(const fs::path& path) {
    const auto r = SqliteIntegrity::check_file(path);
    if (r.valid) return {true, std::nullopt};
    return {false, r.error};
}

BackupService::MetadataResult BackupService::read_backup_metadata(const fs::path& path) {
    MetadataResult out;
    if (!fs::exists(path)) {
        out.error = QStringLiteral("File does not exist: ") + text(path);
        return out;
    }
    QFile file(text(path));
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("Failed to parse backup archive: ") + file.errorString();
        return out;
    }
    BackupArchiveReader reader(file);
    if (!reader.read()) {
        out.error = reader.error();
        return out;
    }
    out.metadata = reader.metadata();
    out.payload_offset = reader.payload_offset();
    out.payload_size = reader.payload_size();
    return out;
}

BackupService::CheckResult BackupService::verify_backup(const fs::path& path,
                                                        const std::optional<QString>& key) {
    if (!fs::exists(path)) return {false, QStringLiteral("File does not exist: ") + text(path)};
    const QString ext = QString::fromStdString(path.extension().string()).toLower();
    if (ext == QLatin1String(".orvbackup") || ext == QLatin1String(".bak")) {
        const auto envelope = read_backup_metadata(path);
        if (envelope.error) return {false, envelope.error};
        if (!key || key->isEmpty()) {
            CheckResult out{true, std::nullopt};
            out.envelope_only = true;
            return out;
        }
        try {
            const auto run = DatabaseFileLock::on_file(run_lock_file());
            if (!run->lock(DatabaseFileLock::Mode::EXCLUSIVE, lock_wait_)) {
                return {false, lock_failure(*run, QStringLiteral("Another backup or restore is "
                                                                 "still running. Please verify "
                                                                 "again when it has finished."))};
            }
            remove_stale_in(get_settings().BACKUP_DIR() / "temp");
            Unpacked unpacked;
            unpacked.prefix = "verify_";
            CheckResult r = unpack(path, std::nullopt, key, {}, unpacked);
            if (!r.valid) return r;
            return check_books(unpacked.extracted, unpacked.company_id);
        } catch (const std::exception& e) {
            return {false, QString::fromUtf8(e.what())};
        }
    }
    // A plain copy: sound for SQLite, and this program's books, read without changing it.
    const auto sound = verify_sqlite_integrity(path);
    if (!sound.valid) return sound;
    try {
        auto conn = SqliteConnection::open(path, true);
        if (const auto why = not_books(*conn, std::nullopt)) {
            return {false, QStringLiteral("%1 is not an Orvessa book: %2").arg(text(path), *why)};
        }
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
    return {true, std::nullopt};
}

std::vector<BackupService::LocalBackup> BackupService::list_local_backups() const {
    std::vector<std::pair<fs::file_time_type, LocalBackup>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(effective_backup_dir(), ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        if (name.rfind("backup_", 0) != 0 || name.find('.', 7) == std::string::npos) continue;
        const QString ext = QString::fromStdString(entry.path().extension().string()).toLower();
        if (ext != QLatin1String(".orvbackup") && ext != QLatin1String(".db") &&
            ext != QLatin1String(".bak")) {
            continue;
        }
        LocalBackup b;
        b.filename = b.file_name = QString::fromStdString(name);
        b.path = text(entry.path());
        b.size_bytes = std::int64_t(entry.file_size(ec));
        b.size_mb = std::round(double(b.size_bytes) / 1048576.0 * 100.0) / 100.0;
        const auto mtime = entry.last_write_time(ec);
        const auto sys = std::chrono::file_clock::to_sys(mtime);
        b.created_at =
            DateTime(std::chrono::time_point_cast<std::chrono::microseconds>(sys)).to_local();
        found.emplace_back(mtime, std::move(b));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<LocalBackup> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

BackupService::CheckResult BackupService::restore_backup(
    const fs::path& backup_file, const std::optional<fs::path>& target_db,
    const std::optional<QString>& expected_company_code, const QString& user_name,
    const std::optional<QString>& custom_encryption_key, const BackupProgress& progress,
    const AcceptFindings& accept_findings) {
    if (on_interface_thread()) {
        ORV_LOG_ERROR("A restore was started on the interface thread and refused.");
        return {false, QStringLiteral("A restore cannot run on the interface thread: it would "
                                      "close the session every open page uses. Start it from "
                                      "the backup screen.")};
    }
    try {
        const fs::path live = target_db ? *target_db : get_settings().DB_PATH();
        // Nothing else of this process may work on the file while it is replaced.
        std::unique_lock work(DatabaseWorkLock::mutex(), std::defer_lock);
        if (!work.try_lock_for(lock_wait_)) {
            return {false, QStringLiteral("A backup or another restore is still running. Please "
                                          "start the restore again when it has finished.")};
        }
        const auto run = DatabaseFileLock::on_file(run_lock_file());
        if (!run->lock(DatabaseFileLock::Mode::EXCLUSIVE, lock_wait_)) {
            return {false, lock_failure(*run, QStringLiteral("A backup or another restore is "
                                                             "still running. Please start the "
                                                             "restore again when it has "
                                                             "finished."))};
        }
        remove_stale_in(get_settings().BACKUP_DIR() / "temp");
        return restore(backup_file, live, expected_company_code, user_name, custom_encryption_key,
                       progress, accept_findings);
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Restore pipeline failed: {}", e.what());
        return {false, QString::fromUtf8(e.what())};
    }
}

void BackupService::remove_stale_files() {
    try {
        const fs::path temp = get_settings().BACKUP_DIR() / "temp";
        // The plain copy a replacement of an unreadable live file writes beside it.
        const fs::path replacement(get_settings().DB_PATH().string() + ".restore-tmp");
        if (!fs::exists(temp) && !fs::exists(replacement)) return;
        const auto run = DatabaseFileLock::on_file(run_lock_file());
        if (!run->try_lock(DatabaseFileLock::Mode::EXCLUSIVE)) return;  // one is running
        remove_stale_in(temp);
        std::error_code ec;
        if (fs::remove(replacement, ec)) {
            ORV_LOG_INFO("Removed a temporary file left by an interrupted restore: {}",
                         replacement.string());
        }
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("Could not clear the backup folder's temporary files: {}", e.what());
    }
}

bool BackupService::run_in_progress() {
    try {
        const auto run = DatabaseFileLock::on_file(run_lock_file());
        return !run->try_lock(DatabaseFileLock::Mode::EXCLUSIVE);
    } catch (const std::exception&) {
        return false;  // the backup itself will say what is wrong with the lock file
    }
}

// Why the database is not this program's books (holding `company_id` when
// given), or nothing when it is.
std::optional<QString> BackupService::not_books(SqliteConnection& conn,
                                                std::optional<std::int64_t> company_id) {
    const auto missing = BooksSchemaCheck::missing(conn);
    if (!missing.empty()) {
        QStringList some;
        for (std::size_t i = 0; i < missing.size() && i < 5; ++i) some << missing[i];
        QString why = QStringLiteral("it lacks ") + some.join(QStringLiteral(", "));
        if (missing.size() > 5) why += QStringLiteral(" and %1 more").arg(missing.size() - 5);
        return why;
    }
    const auto ids = BooksSchemaCheck::company_ids(conn);
    if (ids.empty()) return QStringLiteral("its companies table is empty");
    if (company_id && std::find(ids.begin(), ids.end(), *company_id) == ids.end()) {
        return QStringLiteral("the backup's company (id %1) is not in it").arg(*company_id);
    }
    return std::nullopt;
}

// The extracted database as a restore takes it: sound for SQLite, this
// program's books with the backup's company, and the book check's findings.
BackupService::CheckResult BackupService::check_books(const fs::path& extracted,
                                                      std::optional<std::int64_t> company_id) {
    // One plain file before the readers below open it read-only (an archive of
    // an earlier build may hold a file in WAL mode).
    try {
        auto conn = SqliteConnection::open(extracted, true);
        const bool wal = SqliteFileControl::journal_mode(*conn) == QLatin1String("wal");
        conn.reset();
        if (wal) SqliteFileControl::use_rollback_journal(*SqliteConnection::open(extracted));
    } catch (const std::exception& e) {
        ORV_LOG_DEBUG("Extracted database journal mode notice: {}", e.what());
    }
    // SQLite's integrity check and the book check each read the whole file and
    // neither needs the other's answer to run: they run side by side, each on a
    // read-only connection of its own. The integrity check's verdict still
    // comes first: on a damaged file whatever the book check made of it is
    // dropped.
    auto integrity = std::async(std::launch::async, [&extracted] {
        PhaseLog phase("Restore");
        auto r = SqliteIntegrity::check_file(extracted, true);
        phase.done("integrity check");
        return r;
    });
    PhaseLog phases("Restore");
    CheckResult out{true, std::nullopt};
    std::optional<QString> not_ours;
    std::exception_ptr failed;
    try {
        std::vector<std::int64_t> companies;
        {
            auto conn = SqliteConnection::open(extracted, true);
            not_ours = not_books(*conn, company_id);
            if (!not_ours) companies = BooksSchemaCheck::company_ids(*conn);
        }
        if (!not_ours) {
            DatabaseEngine engine(extracted);
            engine.set_read_only(true);
            try {
                Session session(engine);
                for (const std::int64_t id : companies) {
                    for (QString& f : BookCheckService(session).verify_books(id)) {
                        out.findings.push_back(companies.size() > 1
                                                   ? QStringLiteral("Company %1: %2").arg(id).arg(f)
                                                   : f);
                    }
                }
                session.close();
            } catch (const std::exception& e) {
                out.findings.push_back(QStringLiteral("The books could not be checked: ") +
                                       QString::fromUtf8(e.what()));
            }
            engine.dispose();
            phases.done("book check");
        }
    } catch (...) {
        failed = std::current_exception();
    }
    if (const auto r = integrity.get(); !r.valid) {
        return {false,
                QStringLiteral("Extracted database failed SQLite integrity check: ") + r.error};
    }
    if (failed) std::rethrow_exception(failed);
    if (not_ours) {
        return {false, QStringLiteral("Invalid backup contents: 'accounting.db' holds no "
                                      "company books of this program: ") +
                           *not_ours + QLatin1Char('.')};
    }
    return out;
}

BackupService::CheckResult BackupService::unpack(
    const fs::path& backup_file, const std::optional<QString>& expected_company_code,
    const std::optional<QString>& custom_encryption_key, const BackupProgress& progress,
    Unpacked& out) {
    const fs::path temp_dir = get_settings().BACKUP_DIR() / "temp";
    fs::create_directories(temp_dir);
    const std::string stamp = timestamp_str().toStdString() + "_";
    auto fail = [](const QString& message) { return CheckResult{false, message}; };

    notify(progress, 15, QStringLiteral("Validating backup archive structure and checksum..."));
    if (!fs::exists(backup_file)) {
        return fail(QStringLiteral("Cannot restore invalid backup: File does not exist: ") +
                    text(backup_file));
    }
    QFile file(text(backup_file));
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(
            QStringLiteral("Cannot restore invalid backup: Failed to parse backup archive: ") +
            file.errorString());
    }
    BackupArchiveReader reader(file);
    if (!reader.read_envelope())
        return fail(QStringLiteral("Cannot restore invalid backup: ") + reader.error());
    const QJsonObject& meta = reader.metadata();
    out.metadata = meta;
    const QJsonValue id = meta.value(QStringLiteral("company_id"));
    if (id.isDouble() && id.toDouble() == double(id.toInteger()) && id.toInteger() > 0) {
        out.company_id = id.toInteger();
    }

    // Refusals that need no payload still come after its checksum: a damaged
    // archive is reported as damaged, whoever it belongs to.
    const QString decrypt_failed = QStringLiteral(
        "Decryption failed. Please ensure you are using the correct customer encryption key: ");
    std::optional<QString> refusal;
    std::optional<Fernet> fernet;
    const QString given_key = custom_encryption_key.value_or(QString());
    const QJsonValue backup_company = meta.value(QStringLiteral("company_code"));
    if (expected_company_code && !expected_company_code->isEmpty() &&
        BackupArchiveReader::truthy(backup_company) &&
        BackupArchiveReader::text_of(backup_company) != *expected_company_code) {
        refusal =
            QStringLiteral("Multi-company protection error: This backup belongs to '%1', not '%2'.")
                .arg(BackupArchiveReader::text_of(backup_company), *expected_company_code);
    } else if (given_key.isEmpty() && !vault().stored_backup_key()) {
        // A key made now could never open an archive made before.
        refusal = QStringLiteral(
            "No backup key: this computer keeps no backup encryption key. Give the key the "
            "backup was made with (on the command line: --key-file FILE).");
    } else {
        try {
            fernet.emplace(vault().get_backup_fernet(given_key));
        } catch (const std::exception& e) {
            refusal = decrypt_failed + QString::fromUtf8(e.what());
        }
    }
    if (refusal) {
        if (!reader.hash_payload()) {
            return fail(QStringLiteral("Cannot restore invalid backup: ") + reader.error());
        }
        return fail(*refusal);
    }

    notify(progress, 35, QStringLiteral("Decrypting backup with customer cryptographic key..."));
    // One pass over the archive: the payload is hashed, its MAC computed, and it
    // is decrypted, hashed again and inflated into the extracted file as it is
    // read. Every check is then judged in the order a step-by-step reading
    // would meet them; what reached the file before a failed check is removed
    // with it.
    out.extracted = unique_file(temp_dir, out.prefix + "extracted_" + stamp, ".db");
    const fs::path& extracted = out.extracted;
    PhaseLog phases("Restore");
    Sha256 payload_hash, zip_hash;
    std::optional<QString> token_error, space_error;
    std::optional<ZipStreamCheck::Error> zip_error;
    {
        std::vector<char> out_buffer(1 << 20);  // outlives the stream that uses it
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::fopen(extracted.c_str(), "wb"),
                                                             &std::fclose);
        if (!sink) throw std::runtime_error("Cannot create " + extracted.string());
        std::setvbuf(sink.get(), out_buffer.data(), _IOFBF, out_buffer.size());
        bool space_checked = false;
        ZipStreamCheck zip(ARCHIVE_MEMBER, [&](const char* data, std::int64_t n) {
            if (!space_checked) {
                space_checked = true;
                // The size a ZIP declares up front (ours carry it after the data).
                if (const auto size = std::int64_t(zip.declared_size()); size > 0) {
                    if (const auto free = free_space(temp_dir); free < size) {
                        space_error = no_space(size, free);
                        throw std::runtime_error("no space");
                    }
                }
            }
            if (std::fwrite(data, 1, size_t(n), sink.get()) != size_t(n)) {
                throw std::runtime_error("Cannot write " + extracted.string() +
                                         " (is the disk full?)");
            }
        });
        const auto payload = reader.payload_source();
        const Fernet::Source hashed = [&](char* buf, std::int64_t max) {
            const std::int64_t n = payload(buf, max);
            payload_hash.update(buf, n);
            return n;
        };
        try {
            fernet->decrypt_stream(hashed, [&](const char* data, std::int64_t n) {
                zip_hash.update(data, n);
                if (zip_error) return;
                try {
                    zip.feed(data, n);
                } catch (const ZipStreamCheck::Error& e) {
                    zip_error = e;
                }
            });
        } catch (const Fernet::InvalidToken& e) {
            token_error = QString::fromUtf8(e.what());
        } catch (const std::exception&) {
            if (!space_error) throw;
        }
        if (space_error) return fail(*space_error);
        // What the token reader left unread still counts for the payload checksum.
        std::vector<char> rest(1 << 20);
        while (hashed(rest.data(), std::int64_t(rest.size())) > 0) {
        }
        if (!reader.check_payload_sha256(payload_hash.hex_digest())) {
            return fail(QStringLiteral("Cannot restore invalid backup: ") + reader.error());
        }
        if (token_error) return fail(decrypt_failed + *token_error);
        const QString zip_sha = zip_hash.hex_digest();
        const QJsonValue expected_zip_sha = meta.value(QStringLiteral("compressed_sha256"));
        if (BackupArchiveReader::truthy(expected_zip_sha) &&
            BackupArchiveReader::text_of(expected_zip_sha) != zip_sha) {
            return fail(
                QStringLiteral(
                    "Compressed payload checksum verification failed! Expected: %1, Got: %2")
                    .arg(BackupArchiveReader::text_of(expected_zip_sha), zip_sha));
        }
        if (!zip_error) {
            try {
                zip.finish();
            } catch (const ZipStreamCheck::Error& e) {
                zip_error = e;
            }
        }
        if (std::fflush(sink.get()) != 0)
            throw std::runtime_error("Cannot write " + extracted.string() + " (is the disk full?)");
    }
    phases.done("checksum, decrypt and unzip");
    start_write_back(extracted);
    notify(progress, 55, QStringLiteral("Decompressing database snapshot..."));
    if (zip_error) {
        switch (zip_error->problem()) {
            case ZipStreamCheck::Problem::OTHER_MEMBER:
                return fail(QStringLiteral(
                    "Invalid backup contents: 'accounting.db' missing from archive."));
            case ZipStreamCheck::Problem::NOT_A_ZIP:
                return fail(
                    QStringLiteral("Invalid backup contents: the decrypted payload is not a ZIP "
                                   "archive (%1).")
                        .arg(QString::fromUtf8(zip_error->what())));
            case ZipStreamCheck::Problem::DAMAGED:
                return fail(QStringLiteral("Invalid backup contents: 'accounting.db' could not be "
                                           "extracted (%1).")
                                .arg(QString::fromUtf8(zip_error->what())));
        }
    }
    notify(progress, 70, QStringLiteral("Verifying extracted database integrity..."));
    return {true, std::nullopt};
}

BackupService::CheckResult BackupService::restore(
    const fs::path& backup_file, const fs::path& live,
    const std::optional<QString>& expected_company_code, const QString& user_name,
    const std::optional<QString>& custom_encryption_key, const BackupProgress& progress,
    const AcceptFindings& accept_findings) {
    auto fail = [](const QString& message) { return CheckResult{false, message}; };
    Unpacked unpacked;
    if (CheckResult r =
            unpack(backup_file, expected_company_code, custom_encryption_key, progress, unpacked);
        !r.valid) {
        return r;
    }
    const fs::path& extracted = unpacked.extracted;
    CheckResult checked = check_books(extracted, unpacked.company_id);
    if (!checked.valid) return checked;
    if (!checked.findings.empty()) {
        QStringList named;
        for (const QString& f : checked.findings) named << f;
        if (!accept_findings || !accept_findings(checked.findings)) {
            // The message names the first few; the result and the log hold them all.
            constexpr qsizetype SHOWN = 5;
            QString listed = named.mid(0, SHOWN).join(QLatin1Char(' '));
            if (named.size() > SHOWN) {
                listed += QStringLiteral(" (and %1 more)").arg(named.size() - SHOWN);
            }
            ORV_LOG_WARNING("The books of a backup to restore have findings: {}",
                            named.join(QStringLiteral(" | ")));
            CheckResult refused{
                false, QStringLiteral("The books in this backup have findings: %1 They were not "
                                      "restored; restore them only when you accept these "
                                      "findings.")
                           .arg(listed)};
            refused.findings = std::move(checked.findings);
            return refused;
        }
        ORV_LOG_WARNING("Restoring books with findings the user accepted: {}",
                        named.join(QStringLiteral(" | ")));
    }

    notify(progress, 85, QStringLiteral("Taking safety snapshot of current database..."));
    PhaseLog phases("Restore");
    const fs::path snapshot = reserve_snapshot_name(
        get_settings().BACKUP_DIR(), "pre_restore_safety_" + timestamp_str().toStdString());
    try {
        ScopedSession::remove();
        DatabaseEngine::instance().dispose();
    } catch (const std::exception& e) {
        ORV_LOG_DEBUG("Pre-restore engine dispose notice: {}", e.what());
    }
    LiveDatabaseReplacer replacer(live, extracted, snapshot, fault_hook_, progress);
    const auto outcome = replacer.run();
    phases.done("snapshot and replace");
    try {
        ScopedSession::remove();
        DatabaseEngine::instance().dispose();
    } catch (...) {
    }
    {
        // The name was reserved; no snapshot was taken when there were no books to keep.
        std::error_code ec;
        if (fs::exists(snapshot, ec) && fs::file_size(snapshot, ec) == 0) fs::remove(snapshot, ec);
    }
    if (!outcome.success) return fail(outcome.error);

    try {
        Session session(DatabaseEngine::instance());
        log_audit(session,
                  {.action = QStringLiteral("DatabaseRestored"),
                   .module = QStringLiteral("Database"),
                   .record_id = file_name(backup_file),
                   .details = QStringLiteral("Database restored from '%1' (Safety snapshot: %2)")
                                  .arg(file_name(backup_file), file_name(snapshot)),
                   .user = user_name});
        session.commit();
    } catch (const std::exception& e) {
        ORV_LOG_DEBUG("Audit log DB persist notice: {}", e.what());
    }
    notify(progress, 100, QStringLiteral("Database successfully restored!"));
    ORV_LOG_INFO("Database successfully restored from {}", text(backup_file));
    CheckResult done{true, std::nullopt};
    done.findings = std::move(checked.findings);
    return done;
}

}  // namespace orv
