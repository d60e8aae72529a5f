// backup create | verify | list | restore: the backup service as the program's
// backup screen drives it, with the key optionally read from a file.
#include <memory>

#include <QFile>

#include "app/config/settings.h"
#include "app/services/backup_service.h"
#include "app/services/credential_store.h"
#include "app/services/google_drive_backup_service.h"
#include "app/services/security_vault.h"
#include "app/utils/date_time.h"
#include "app/utils/fernet.h"
#include "app/utils/formatters.h"
#include "app/utils/private_files.h"
#include "cli/cli.h"
#include "cli/report_output.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

const QString KEY_FILE = QStringLiteral("key-file");
// The vault's environment fallback for the backup key.
const QString KEY_VARIABLE = QStringLiteral("VAULT_GDRIVE_BACKUP_ENCRYPTION_KEY");

// Answers the backup key from the user's key file and refuses to store
// anything, so that a run from the system's scheduler never needs (or
// changes) the credential store.
class KeyFileStore : public CredentialStore {
public:
    explicit KeyFileStore(QString key) : key_(std::move(key)) {}
    Reply read(const QString&, const QString& key) override {
        if (key == QLatin1String(SecurityVault::BACKUP_KEY_NAME)) return {Status::OK, key_, {}};
        return {Status::NOT_FOUND, {}, QStringLiteral("not in the key file")};
    }
    Reply write(const QString&, const QString&, const QString&) override {
        return {Status::FAILED, {}, QStringLiteral("the key file is only read")};
    }
    Reply remove(const QString&, const QString&) override {
        return {Status::FAILED, {}, QStringLiteral("the key file is only read")};
    }

private:
    QString key_;
};

// The key never appears in a message: only the file's name does.
QString read_key_file(Context& ctx, const QString& path) {
    if (readable_by_others(path.toStdString())) {
        ctx.io.err << "Warning: the key file " << path
                   << " can be read by other users of this computer; make it private (chmod 600 "
                   << path << ").\n";
        ctx.io.err.flush();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw failed(
            QStringLiteral("Cannot read the key file %1: %2").arg(path, file.errorString()));
    }
    const QByteArray key = file.read(4096).trimmed();
    if (!Fernet::is_valid_key(key)) {
        throw failed(QStringLiteral("The key file %1 does not hold a backup key (44 characters of "
                                    "URL-safe Base64, as the backup screen's Export Key shows it).")
                         .arg(path));
    }
    return QString::fromLatin1(key);
}

QString text(const fs::path& p) {
    return QString::fromStdString(p.string());
}

const QString CLOUD = QStringLiteral("cloud");
const QString CLOUD_ID = QStringLiteral("cloud-id");
const QString NOT_CONNECTED = QStringLiteral(
    "Google Drive is not connected: connect it on the program's backup screen (the sign-in is "
    "kept in the system credential store), or give the stored sign-in in the environment "
    "variable VAULT_GDRIVE_OAUTH_TOKEN.");

// Uploads through Google Drive and remembers the file id of the last upload,
// which the output names.
class RecordingUploader : public BackupUploader {
public:
    explicit RecordingUploader(std::shared_ptr<GoogleDriveBackupService> drive)
        : drive_(std::move(drive)) {}
    bool is_connected() override { return drive_->is_connected(); }
    Result upload_backup(const fs::path& backup_file, const QString& company_code,
                         const QJsonObject& metadata_extra,
                         const BackupProgress& progress) override {
        Result r = drive_->upload_backup(backup_file, company_code, metadata_extra, progress);
        if (r.success) file_id = r.file_id;
        return r;
    }
    QString file_id;

private:
    std::shared_ptr<GoogleDriveBackupService> drive_;
};

// The company code whose Drive folder is meant: --company-code, else the code
// of the company the program opens first.
QString cloud_company_code(Context& ctx) {
    const QString code = ctx.value(QStringLiteral("company-code")).trimmed();
    if (!code.isEmpty()) return code;
    if (ctx.is_set(QStringLiteral("company-code"))) {
        throw usage_error(QStringLiteral("--company-code needs a code, e.g. Company-001"));
    }
    OpenBooks books(OpenBooks::Access::READ);
    return company_code_for(resolve_company(books.session(), std::nullopt).id);
}

// Where the backup key comes from, said in every backup command's help.
void add_key_file_option(QCommandLineParser& p) {
    p.addOption({KEY_FILE,
                 QStringLiteral("Read the backup key from file F (as exported from the backup "
                                "screen). Without it the key comes from the system credential "
                                "store, else from the environment variable %1.")
                     .arg(KEY_VARIABLE),
                 QStringLiteral("F")});
}

int create(Context& ctx) {
    std::optional<std::int64_t> company_id = company_id_option(ctx);
    QString company_code = ctx.value(QStringLiteral("company-code")).trimmed();
    if (ctx.is_set(QStringLiteral("company-code")) && company_code.isEmpty()) {
        throw usage_error(QStringLiteral("--company-code needs a code, e.g. Company-001"));
    }
    // A company's own code names that company, as everywhere; any other code
    // only labels the archive of the company chosen by id (or the first one).
    if (const auto coded = company_id_of_code(company_code)) {
        if (company_id && *company_id != *coded) {
            throw usage_error(QStringLiteral("--company %1 and --company-code %2 name different "
                                             "companies")
                                  .arg(*company_id)
                                  .arg(company_code));
        }
        company_id = coded;
    }
    std::optional<QString> file_key;
    if (ctx.is_set(KEY_FILE)) file_key = read_key_file(ctx, ctx.value(KEY_FILE));

    const fs::path database = get_settings().DB_PATH();
    {
        OpenBooks books;
        const Company company = resolve_company(books.session(), company_id);
        company_id = company.id;
        if (company_code.isEmpty()) company_code = company_code_for(company.id);
    }

    std::unique_ptr<SecurityVault> own_vault;
    if (file_key) {
        own_vault =
            std::make_unique<SecurityVault>(std::make_shared<KeyFileStore>(*file_key), database);
    } else if (!vault().backup_key().durable) {
        // Typical of a run from the system's scheduler on a machine without a
        // desktop session: there is no credential store to keep a new key in.
        throw failed(
            QStringLiteral(
                "No backup was made: the backup encryption key is not in the system credential "
                "store "
                "and cannot be kept there (no desktop session or locked keyring). Give the key "
                "with "
                "--%1 F (as exported from the backup screen) or in the environment variable %2.")
                .arg(KEY_FILE, KEY_VARIABLE));
    }
    // With --cloud the archive also goes to the connected Google Drive; asked
    // for and impossible, nothing is made.
    std::shared_ptr<RecordingUploader> uploader;
    if (ctx.is_set(CLOUD)) {
        auto drive = std::make_shared<GoogleDriveBackupService>(own_vault.get());
        if (!drive->is_connected()) throw failed(NOT_CONNECTED);
        uploader = std::make_shared<RecordingUploader>(drive);
    }
    BackupService service(std::nullopt, own_vault.get(), uploader);
    const auto result = service.create_backup(
        std::nullopt, std::nullopt, company_code, company_id, audit_user(), true,
        [&ctx](int percent, const QString& message) { ctx.progress(percent, message); });
    if (!result.success) throw failed(result.message.value_or(QStringLiteral("Backup failed.")));
    ctx.io.out << "Database backup completed successfully!\n"
               << "Saved at: " << result.archive_path << '\n';
    if (uploader && !uploader->file_id.isEmpty()) {
        ctx.io.out << "Uploaded to Google Drive: file id " << uploader->file_id << '\n';
    }
    if (result.message) {
        // The local archive stands; a cloud copy that was asked for and failed is a failure.
        if (uploader) {
            ctx.io.out.flush();
            throw failed(*result.message);
        }
        ctx.io.out << "Note: " << *result.message << '\n';
    }
    return EXIT_OK;
}

int verify(Context& ctx) {
    const fs::path file = ctx.positional.at(0).toStdString();
    // With a key the archive is decrypted and its books checked as a restore
    // would; the vault's key is used only when one exists (none is made here).
    std::optional<QString> key;
    if (ctx.is_set(KEY_FILE)) {
        key = read_key_file(ctx, ctx.value(KEY_FILE));
    } else {
        key = vault().get_secret(QString::fromLatin1(SecurityVault::BACKUP_KEY_NAME));
    }
    BackupService service;
    const auto result = service.verify_backup(file, key);
    if (!result.valid)
        throw failed(result.error.value_or(QStringLiteral("The backup is not valid.")));
    const auto meta = service.read_backup_metadata(file);
    if (!meta.metadata) {
        ctx.io.out << "Backup is valid: " << text(file) << '\n'
                   << "A plain SQLite database copy of this program's books; it passed SQLite's "
                      "integrity check. (A restore takes only .orvbackup archives.)\n";
        return EXIT_OK;
    }
    ctx.io.out << (result.envelope_only ? "Backup envelope is valid: " : "Backup is valid: ")
               << text(file) << '\n';
    const QJsonObject& m = *meta.metadata;
    const QJsonValue id = m.value(QStringLiteral("company_id"));
    ctx.io.out << "Company: " << m.value(QStringLiteral("company_code")).toString();
    if (id.isDouble()) ctx.io.out << " (id " << id.toInteger() << ')';
    ctx.io.out << '\n'
               << "Created (UTC): " << m.value(QStringLiteral("created_at")).toString() << '\n'
               << "Format: " << m.value(QStringLiteral("format_version")).toString()
               << ", encrypted " << m.value(QStringLiteral("encrypted_size")).toInteger()
               << " bytes, SHA-256 " << m.value(QStringLiteral("encrypted_sha256")).toString()
               << '\n';
    if (result.envelope_only) {
        ctx.io.out << "Only the envelope and the encrypted checksum were checked: no backup key "
                      "was given (--key-file) or found in the credential store, so the payload "
                      "was not decrypted.\n";
        return EXIT_OK;
    }
    ctx.io.out << "Decrypted and checked: both checksums, the signature, the database's "
                  "integrity and its tables.\n";
    if (result.findings.empty()) {
        ctx.io.out << "Book check: no findings.\n";
    } else {
        ctx.io.out << "Book check findings (a restore needs --accept-findings):\n";
        for (const QString& f : result.findings) ctx.io.out << "  - " << f << '\n';
    }
    return EXIT_OK;
}

int list_cloud(Context& ctx, Format format) {
    const QString code = cloud_company_code(ctx);
    GoogleDriveBackupService drive;
    if (!drive.is_connected()) throw failed(NOT_CONNECTED);
    // The folder first: a listing that fails is an error here, not an empty list.
    const auto folder = drive.get_or_create_backup_folder(code);
    if (!folder.folder_id) throw failed(*folder.error);
    const auto backups = drive.list_backups(code);
    Report r;
    r.title = QStringLiteral("Google Drive backups");
    r.heading << QStringLiteral("Folder: %1 / %2 / %3")
                     .arg(QString::fromLatin1(GoogleDriveBackupService::ROOT_FOLDER),
                          GoogleDriveBackupService::company_folder_name(code),
                          QString::fromLatin1(GoogleDriveBackupService::BACKUPS_FOLDER));
    r.empty_text = QStringLiteral("No Google Drive backups yet.");
    r.columns = {QStringLiteral("file_name"),      QStringLiteral("size_mb"),
                 QStringLiteral("created_at"),     QStringLiteral("size_bytes"),
                 QStringLiteral("google_file_id"), QStringLiteral("checksum")};
    if (format == Format::TABLE) {
        r.columns = {QStringLiteral("Backup File"), QStringLiteral("Size"),
                     QStringLiteral("Created (UTC)"), QStringLiteral("Drive File ID")};
    }
    r.json = Json::array();
    for (const auto& b : backups) {
        const QString size_mb = QString::number(b.size_mb, 'f', 2);
        if (format == Format::TABLE) {
            r.rows.push_back({{b.file_name, size_mb + QStringLiteral(" MB"),
                               b.created_at.left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
                               b.google_file_id}});
        } else {
            r.rows.push_back({{b.file_name, size_mb, b.created_at, Cell::integer(b.size_bytes),
                               b.google_file_id, b.checksum}});
        }
        r.json.append(Json::object()
                          .set(QStringLiteral("file_name"), Json::string(b.file_name))
                          .set(QStringLiteral("google_file_id"), Json::string(b.google_file_id))
                          .set(QStringLiteral("size_bytes"), Json::integer(b.size_bytes))
                          .set(QStringLiteral("size_mb"), Json::string(size_mb))
                          .set(QStringLiteral("created_at"), Json::string(b.created_at))
                          .set(QStringLiteral("checksum"), Json::string(b.checksum))
                          .set(QStringLiteral("company_code"), Json::string(b.company_code)));
    }
    write_report(r, format, ctx.io.out);
    return EXIT_OK;
}

int list(Context& ctx) {
    const Format format = parse_format(ctx.value(QStringLiteral("format")));
    if (ctx.is_set(CLOUD)) return list_cloud(ctx, format);
    BackupService service;
    const auto backups = service.list_local_backups();
    Report r;
    r.title = QStringLiteral("Local backups");
    r.heading << QStringLiteral("Folder: %1").arg(text(service.effective_backup_dir()));
    r.empty_text = QStringLiteral("No local backups yet.");
    r.columns = {QStringLiteral("file_name"), QStringLiteral("size_mb"),
                 QStringLiteral("created_at"), QStringLiteral("size_bytes"),
                 QStringLiteral("path")};
    if (format == Format::TABLE) {
        r.columns = {QStringLiteral("Backup File"), QStringLiteral("Size"),
                     QStringLiteral("Created Date & Time")};
    }
    r.json = Json::array();
    for (const auto& b : backups) {
        const QString size_mb = QString::number(b.size_mb, 'f', 2);
        const QString created = QString::fromStdString(b.created_at.to_storage()).left(19);
        if (format == Format::TABLE) {
            r.rows.push_back({{b.file_name, size_mb + QStringLiteral(" MB"),
                               format_datetime(std::optional<DateTime>(b.created_at))}});
        } else {
            r.rows.push_back(
                {{b.file_name, size_mb, created, Cell::integer(b.size_bytes), b.path}});
        }
        r.json.append(Json::object()
                          .set(QStringLiteral("file_name"), Json::string(b.file_name))
                          .set(QStringLiteral("path"), Json::string(b.path))
                          .set(QStringLiteral("size_bytes"), Json::integer(b.size_bytes))
                          .set(QStringLiteral("size_mb"), Json::string(size_mb))
                          .set(QStringLiteral("created_at"), Json::string(created)));
    }
    write_report(r, format, ctx.io.out);
    return EXIT_OK;
}

bool confirmed(Context& ctx, const QString& source, const fs::path& live) {
    ctx.io.err << "WARNING: Restoring will overwrite the current live database\n  " << text(live)
               << "\nwith the snapshot from\n  " << source
               << "\nA safety snapshot of the live database is saved first. Do you wish to "
                  "continue? [y/N] ";
    ctx.io.err.flush();
    const QString answer = ctx.io.in.readLine().trimmed().toLower();
    if (!ctx.io.input_echoed) {
        ctx.io.err << '\n';
        ctx.io.err.flush();
    }
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

// Removes the downloaded archive however the restore ends.
struct RemoveAfter {
    fs::path path;
    ~RemoveAfter() {
        std::error_code ec;
        if (!path.empty()) fs::remove(path, ec);
    }
};

int restore(Context& ctx) {
    const bool cloud = ctx.is_set(CLOUD_ID);
    if (cloud && !ctx.positional.isEmpty()) {
        throw usage_error(QStringLiteral("give either FILE or --cloud-id, not both"));
    }
    if (!cloud && ctx.positional.isEmpty()) {
        throw usage_error(QStringLiteral(
            "FILE or --cloud-id is missing (see 'orvessa-cli backup restore --help')"));
    }
    const QString cloud_id = ctx.value(CLOUD_ID).trimmed();
    // Checked before it goes into a file name or an address.
    if (cloud && !GoogleDriveBackupService::is_valid_file_id(cloud_id)) {
        throw usage_error(
            QStringLiteral("--cloud-id needs a Google Drive file id (letters, digits, "
                           "'-' and '_'), as 'backup list --cloud' shows it"));
    }
    RemoveAfter downloaded;
    fs::path file = cloud ? fs::path() : fs::path(ctx.positional.at(0).toStdString());
    std::optional<QString> key;
    if (ctx.is_set(KEY_FILE)) key = read_key_file(ctx, ctx.value(KEY_FILE));
    const fs::path live = get_settings().DB_PATH();
    const QString source =
        cloud ? QStringLiteral("Google Drive file %1").arg(cloud_id) : text(file);
    if (!ctx.is_set(QStringLiteral("yes")) && !confirmed(ctx, source, live)) {
        throw failed(QStringLiteral("Restore cancelled; the live database was not changed."));
    }
    if (cloud) {
        GoogleDriveBackupService drive;
        if (!drive.is_connected()) throw failed(NOT_CONNECTED);
        file = get_settings().BACKUP_DIR() /
               ("cloud_restore_" + cloud_id.toStdString() + ".orvbackup");
        downloaded.path = file;
        const auto got = drive.download_backup(
            cloud_id, file,
            [&ctx](int percent, const QString& message) { ctx.progress(percent, message); });
        if (!got.success) {
            throw failed(QStringLiteral("Could not download the backup from Google Drive: ") +
                         got.error.value_or(QString()));
        }
    }
    // The lock this program holds is upgraded by the restore; a desktop program
    // holding its own keeps the restore out.
    hold_database(live);
    const bool had_books = fs::exists(live);
    const bool accept = ctx.is_set(QStringLiteral("accept-findings"));
    BackupService service;
    const auto result = service.restore_backup(
        file, std::nullopt, std::nullopt, audit_user(), key,
        [&ctx](int percent, const QString& message) { ctx.progress(percent, message); },
        [&ctx, accept](const std::vector<QString>& findings) {
            if (!accept) return false;
            ctx.io.err << "Restoring despite the book check's findings (--accept-findings):\n";
            for (const QString& f : findings) ctx.io.err << "  - " << f << '\n';
            ctx.io.err.flush();
            return true;
        });
    if (!result.valid) {
        QString message = result.error.value_or(QStringLiteral("Restore failed."));
        if (!result.findings.empty()) {
            message += QStringLiteral(
                " To restore them anyway, run the restore again with "
                "--accept-findings.");
        }
        throw failed(message);
    }
    ctx.io.out << "Database restored successfully and verified!\n"
               << "Restored from: " << source << '\n';
    if (had_books) {
        ctx.io.out << "The database before the restore was kept as a pre_restore_safety_ file in "
                   << text(get_settings().BACKUP_DIR()) << ".\n";
    }
    return EXIT_OK;
}

}  // namespace

std::vector<Command> backup_commands() {
    return {
        {.group = QStringLiteral("backup"),
         .name = QStringLiteral("create"),
         .summary = QStringLiteral("make an encrypted backup archive in the backup folder"),
         .options =
             [](QCommandLineParser& p) {
                 p.addOption({{QStringLiteral("company"), QStringLiteral("company-id")},
                              QStringLiteral("Company id the backup is recorded for (default: "
                                             "the first company, as the program opens it)."),
                              QStringLiteral("ID")});
                 p.addOption({QStringLiteral("company-code"),
                              QStringLiteral("Company code: a company's own (Company-001) "
                                             "chooses that company; any other only labels the "
                                             "archive and its name (default: Company- and the "
                                             "id in three digits)."),
                              QStringLiteral("CODE")});
                 add_key_file_option(p);
                 p.addOption(
                     {CLOUD, QStringLiteral("Also upload the archive to the connected Google "
                                            "Drive (the sign-in comes from the credential "
                                            "store, else from VAULT_GDRIVE_OAUTH_TOKEN); "
                                            "fails when it is not connected or the upload "
                                            "fails.")});
             },
         .run = create},
        {.group = QStringLiteral("backup"),
         .name = QStringLiteral("verify"),
         .summary = QStringLiteral(
             "check a backup file: fully with its key, else its envelope and checksum"),
         .synopsis = QStringLiteral("FILE"),
         .positional_count = 1,
         .options =
             [](QCommandLineParser& p) {
                 p.addPositionalArgument(
                     QStringLiteral("FILE"),
                     QStringLiteral("The .orvbackup archive (or a plain .db copy)."));
                 add_key_file_option(p);
             },
         .run = verify},
        {.group = QStringLiteral("backup"),
         .name = QStringLiteral("list"),
         .summary = QStringLiteral("list the backups in the backup folder, newest first"),
         .options =
             [](QCommandLineParser& p) {
                 p.addOption({QStringLiteral("format"), QStringLiteral("table, csv or json."),
                              QStringLiteral("F"), QStringLiteral("table")});
                 p.addOption({CLOUD, QStringLiteral("List the backups in the connected Google "
                                                    "Drive instead (the newest 100).")});
                 p.addOption({QStringLiteral("company-code"),
                              QStringLiteral("With --cloud: the company whose Drive folder is "
                                             "listed (default: the first company's code)."),
                              QStringLiteral("CODE")});
             },
         .run = list},
        {.group = QStringLiteral("backup"),
         .name = QStringLiteral("restore"),
         .summary = QStringLiteral("replace the live database with a backup (a safety snapshot "
                                   "is kept)"),
         .synopsis = QStringLiteral("FILE | --cloud-id ID"),
         .positional_count = 1,
         .positional_optional = true,
         .options =
             [](QCommandLineParser& p) {
                 p.addPositionalArgument(QStringLiteral("FILE"),
                                         QStringLiteral("The .orvbackup archive to restore."));
                 p.addOption({CLOUD_ID,
                              QStringLiteral("Restore the Google Drive backup with this file id "
                                             "(see 'backup list --cloud') instead of a FILE; it "
                                             "is downloaded to the backup folder and removed "
                                             "after."),
                              QStringLiteral("ID")});
                 add_key_file_option(p);
                 p.addOption({{QStringLiteral("y"), QStringLiteral("yes")},
                              QStringLiteral("Do not ask for confirmation.")});
                 p.addOption({QStringLiteral("accept-findings"),
                              QStringLiteral("Restore books even when the book check finds "
                                             "faults in them (they are listed).")});
             },
         .run = restore},
    };
}

}  // namespace orv::cli
