// Backup archives end to end: the exact file format (read back by an
// independent reader), the history and audit rows, restore over changed books,
// every kind of bad archive refused without touching the live files, restores
// refused while the database is in use, and the rollback after a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <shared_mutex>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <sqlite3.h>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/database_error.h"
#include "app/database/database_file_lock.h"
#include "app/database/database_work_lock.h"
#include "app/database/models/account.h"
#include "app/database/models/backup.h"
#include "app/database/models/company.h"
#include "app/database/record_mapping.h"
#include "app/database/scoped_session.h"
#include "app/database/sqlite_connection.h"
#include "app/database/sqlite_file_control.h"
#include "app/database/sqlite_integrity.h"
#include "app/services/backup_archive_writer.h"
#include "app/services/backup_service.h"
#include "app/services/security_vault.h"
#include "app/utils/clock.h"
#include "app/utils/fernet.h"
#include "app/utils/sha256.h"
#include "app/utils/single_file_zip.h"
#include "app/utils/zip_stream_writer.h"
#include "support/archive_inspector.h"
#include "support/database_test.h"
#include "support/fake_credential_store.h"

namespace orv {
namespace {
namespace fs = std::filesystem;

std::string bytes_of(const fs::path& p) {
    if (!fs::exists(p)) return "<absent>";
    return test::read_file(p);
}

void write_bytes(const fs::path& p, const QByteArray& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.constData(), data.size());
}

class FakeUploader : public BackupUploader {
public:
    bool connected = false;
    bool succeed = true;
    int uploads = 0;
    QJsonObject last_extra;
    bool is_connected() override { return connected; }
    Result upload_backup(const fs::path&, const QString&, const QJsonObject& extra,
                         const BackupProgress&) override {
        ++uploads;
        last_extra = extra;
        if (succeed) return {true, "drive-file-42", {}};
        return {false, {}, "quota exceeded"};
    }
};

class Backups : public test::DatabaseTest {
protected:
    Backups()
        : clock_(std::make_shared<FixedClock>(DateTime(Date(2026, 3, 5), 8, 37, 9, 250000),
                                              std::chrono::hours(5) + std::chrono::minutes(30))),
          clock_override_(clock_) {}

    void SetUp() override {
        DatabaseTest::SetUp();
        std::error_code ec;
        fs::remove_all(get_settings().BACKUP_DIR(), ec);
        alpha_ = make_company("Alpha Traders");
    }

    // Every backup gets its own second, as it would in real life.
    BackupService::BackupResult backup(BackupService& s, const QString& code = "Company-001") {
        clock_->advance(std::chrono::seconds(1));
        return s.create_backup(std::nullopt, std::nullopt, code, 1, "tester", true);
    }
    fs::path good_backup() {
        const auto r = backup(service_);
        EXPECT_TRUE(r.success) << r.message.value_or("").toStdString();
        return r.archive_path.toStdString();
    }
    BackupService::CheckResult restore(const fs::path& archive,
                                       const std::optional<QString>& key = std::nullopt) {
        clock_->advance(std::chrono::seconds(1));
        return service_.restore_backup(archive, std::nullopt, std::nullopt, "tester", key);
    }
    QByteArray key() { return vault_.get_backup_encryption_key().toLatin1(); }

    // Opens nothing that stays open: each call uses a fresh session.
    QStringList companies() {
        Session s(DatabaseEngine::instance());
        QStringList names;
        for (const auto& row : s.query("SELECT name FROM companies ORDER BY name"))
            names << row.text_at(0);
        return names;
    }
    // Every connection of the test closed, so the files rest as they are.
    void release_all() {
        other_session().close();
        ScopedSession::remove();
        DatabaseEngine::instance().dispose();
    }
    std::map<std::string, std::string> live_files() {
        const std::string db = get_settings().DB_PATH().string();
        return {
            {"db", bytes_of(db)}, {"wal", bytes_of(db + "-wal")}, {"shm", bytes_of(db + "-shm")}};
    }
    fs::path temp_dir() { return get_settings().BACKUP_DIR() / "temp"; }
    bool temp_is_empty() {
        return !fs::exists(temp_dir()) ||
               fs::directory_iterator(temp_dir()) == fs::directory_iterator();
    }

    std::shared_ptr<FixedClock> clock_;
    ClockOverride clock_override_;
    std::shared_ptr<test::FakeCredentialStore> store_ =
        std::make_shared<test::FakeCredentialStore>();
    SecurityVault vault_{store_};
    BackupService service_{std::nullopt, &vault_};
    std::int64_t alpha_ = 0;
};

TEST_F(Backups, ArchiveIsWrittenInTheExactFormat) {
    const auto r = backup(service_, QString::fromUtf8("Café-₹-😀"));
    ASSERT_TRUE(r.success) << r.message.value_or("").toStdString();
    EXPECT_FALSE(r.message.has_value());
    const fs::path archive = r.archive_path.toStdString();
    // Local time (UTC + 5:30) in the name; created_at in UTC.
    EXPECT_EQ(archive.filename().string(), "backup_Café-₹-😀_2026-03-05_14-07-10.orvbackup");
    EXPECT_EQ(archive.parent_path(), get_settings().BACKUP_DIR());

    QString error;
    const auto a = test::inspect_archive(archive, key(), &error);
    ASSERT_TRUE(a) << error.toStdString();
    const QByteArray expected_json =
        R"({"magic": "ORVBACKUP", "format_version": "1.0.0", "app_version": "1.0.0", )"
        R"("company_code": "Caf\u00e9-\u20b9-\ud83d\ude00", "company_id": 1, )"
        R"("created_at": "2026-03-05T08:37:10.250000", "compressed_size": )" +
        QByteArray::number(a->zip.size()) + R"(, "encrypted_size": )" +
        QByteArray::number(a->token.size()) + R"(, "compressed_sha256": ")" +
        Sha256::of(a->zip).toLatin1() + R"(", "encrypted_sha256": ")" +
        Sha256::of(a->token).toLatin1() +
        R"(", "encryption_method": "FERNET-AES-128-CBC-HMAC-SHA256", "compression_method": )"
        R"("ZIP_DEFLATED", "schema_version": "1.0.0"})";
    EXPECT_EQ(a->metadata_json, expected_json);
    EXPECT_EQ(a->member_names, QStringList{"accounting.db"});

    // The member is a whole database in rollback-journal mode with the books in it.
    ASSERT_GT(a->member.size(), 100);
    EXPECT_EQ(a->member.left(16), QByteArray("SQLite format 3\0", 16));
    EXPECT_EQ(int(a->member[18]), 1);
    EXPECT_EQ(int(a->member[19]), 1);
    const fs::path copy = get_settings().DATA_DIR() / "member_copy.db";
    write_bytes(copy, a->member);
    auto conn = SqliteConnection::open(copy);
    EXPECT_EQ(conn->query("SELECT name FROM companies")[0].text_at(0), QString("Alpha Traders"));
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Backups, RestoreBringsTheBooksBackOverChangedData) {
    const fs::path archive = good_backup();
    EXPECT_TRUE(service_.verify_backup(archive).valid);

    make_company("Beta Stores");
    {
        Session s(DatabaseEngine::instance());
        s.execute("UPDATE companies SET name = 'Renamed' WHERE id = ?", {alpha_});
        s.commit();
    }
    release_all();
    std::vector<std::pair<int, QString>> steps;
    clock_->advance(std::chrono::seconds(1));
    const auto r = service_.restore_backup(
        archive, std::nullopt, QString("Company-001"), "tester", std::nullopt,
        [&steps](int p, const QString& t) { steps.emplace_back(p, t); });
    ASSERT_TRUE(r.valid) << r.error.value_or("").toStdString();
    EXPECT_EQ(companies(), QStringList{"Alpha Traders"});
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::make_pair(100, QString("Database successfully restored!")));

    // The audit entry lands in the restored books; the snapshot keeps the replaced ones.
    Session s(DatabaseEngine::instance());
    const auto audit = s.query(
        "SELECT record_id, user_name, details FROM audit_logs WHERE action = "
        "'DatabaseRestored' AND module = 'Database'");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text_at(0), QString::fromStdString(archive.filename().string()));
    EXPECT_EQ(audit[0].text_at(1), QString("tester"));
    const fs::path snapshot =
        get_settings().BACKUP_DIR() / "pre_restore_safety_2026-03-05_14-07-11.db";
    EXPECT_EQ(audit[0].text_at(2), QString("Database restored from '%1' (Safety snapshot: %2)")
                                       .arg(QString::fromStdString(archive.filename().string()),
                                            QString::fromStdString(snapshot.filename().string())));
    s.close();
    auto snap = SqliteConnection::open(snapshot);
    EXPECT_EQ(
        snap->query("SELECT count(*) FROM companies WHERE name IN ('Renamed', 'Beta Stores')")[0]
            .text_at(0),
        QString("2"));
    EXPECT_TRUE(temp_is_empty());
    // The restored file is in WAL mode again, with no journal left behind.
    EXPECT_FALSE(fs::exists(get_settings().DB_PATH().string() + "-journal"));
    EXPECT_EQ(Session(DatabaseEngine::instance()).query("PRAGMA journal_mode")[0].text_at(0),
              QString("wal"));
}

TEST_F(Backups, HistoryAuditAndCloudOutcomes) {
    auto uploader = std::make_shared<FakeUploader>();
    BackupService service(std::nullopt, &vault_, uploader);
    struct Case {
        bool connected, succeed, sync;
        const char* status;
        bool warned;
        int uploads;
    };
    const Case cases[] = {
        {false, true, true, "SUCCESS", false, 0},    // not connected: local, no attempt
        {true, true, true, "SUCCESS", false, 1},     // uploaded
        {true, false, true, "LOCAL_ONLY", true, 1},  // upload failed: still a backup
        {true, true, false, "SUCCESS", false, 0},    // sync not asked for
    };
    for (const auto& c : cases) {
        uploader->connected = c.connected;
        uploader->succeed = c.succeed;
        uploader->uploads = 0;
        clock_->advance(std::chrono::seconds(1));
        const auto r = service.create_backup(std::nullopt, std::nullopt, "Company-001", alpha_,
                                             "tester", c.sync);
        ASSERT_TRUE(r.success) << r.message.value_or("").toStdString();
        EXPECT_EQ(uploader->uploads, c.uploads);
        EXPECT_EQ(r.message.has_value(), c.warned);
        if (c.warned) {
            EXPECT_EQ(
                *r.message,
                QString("Local backup saved, but Google Drive cloud sync failed: quota exceeded"));
        }
        const fs::path archive = r.archive_path.toStdString();
        const auto a = test::inspect_archive(archive, key());
        ASSERT_TRUE(a);
        if (c.uploads > 0) {
            EXPECT_EQ(uploader->last_extra.value("checksum").toString(), Sha256::of(a->token));
            EXPECT_EQ(uploader->last_extra.value("timestamp").toString(),
                      a->metadata.value("created_at").toString());
        }
        Session s(DatabaseEngine::instance());
        const auto row = select_first<CloudBackup>(s, "ORDER BY id DESC");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, QString(c.status));
        EXPECT_EQ(row->file_name, QString::fromStdString(archive.filename().string()));
        EXPECT_EQ(row->file_size, std::int64_t(fs::file_size(archive)));
        EXPECT_EQ(row->checksum, Sha256::of(a->token));
        EXPECT_EQ(row->company_id, alpha_);
        const bool uploaded = c.connected && c.succeed && c.sync;
        EXPECT_EQ(row->google_file_id,
                  uploaded ? std::optional<QString>("drive-file-42") : std::nullopt);
        const auto audit = s.query(
            "SELECT details FROM audit_logs WHERE action = 'BackupCreated' ORDER BY id DESC");
        ASSERT_FALSE(audit.empty());
        EXPECT_EQ(audit[0].text_at(0),
                  QString("Encrypted backup '%1' created (Cloud ID: %2)")
                      .arg(row->file_name, uploaded ? "drive-file-42" : "None"));
    }
}

TEST_F(Backups, KeyThatCannotOutliveTheProgramEncryptsNothing) {
    store_->fail_writes = true;
    const auto r = backup(service_);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(
        r.message->startsWith("No backup was made: the backup encryption key could not be stored"));
    EXPECT_TRUE(r.message->contains("VAULT_GDRIVE_BACKUP_ENCRYPTION_KEY"));
    EXPECT_TRUE(service_.list_local_backups().empty());
    EXPECT_TRUE(temp_is_empty());

    // A key the user gives is durable by definition, even when only memory holds it.
    vault_.set_backup_encryption_key(QString::fromLatin1(Fernet::generate_key()));
    EXPECT_TRUE(backup(service_).success);
}

TEST_F(Backups, MissingSourceIsRefused) {
    const fs::path missing = get_settings().DATA_DIR() / "nope.db";
    const auto r = service_.create_backup(missing);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(*r.message, "Source database file does not exist at: " +
                              QString::fromStdString(missing.string()));
}

TEST_F(Backups, CompanyCodeCannotMoveTheArchiveElsewhere) {
    const auto r = backup(service_, "../../x/y\\z");
    ASSERT_TRUE(r.success);
    const fs::path archive = r.archive_path.toStdString();
    EXPECT_EQ(archive.parent_path(), get_settings().BACKUP_DIR());
    EXPECT_EQ(archive.filename().string(), "backup_.._.._x_y_z_2026-03-05_14-07-10.orvbackup");
    EXPECT_EQ(test::inspect_archive(archive, key())->metadata.value("company_code").toString(),
              QString("../../x/y\\z"));  // the metadata keeps the code as given
}

// Each damaged or foreign archive is refused with its message, and the live
// database and its companions are byte for byte as before.
TEST_F(Backups, BadArchivesAreRefusedAndChangeNothing) {
    const fs::path good = good_backup();
    const QByteArray bytes = QByteArray::fromStdString(test::read_file(good));
    const auto a = test::inspect_archive(good, key());
    ASSERT_TRUE(a);
    const qsizetype token_at = 15 + a->metadata_json.size();
    const fs::path dir = get_settings().DATA_DIR();

    auto archive_with = [&](const QString& name, const QByteArray& metadata,
                            const QByteArray& token) {
        QByteArray out("ORVBACKUP\x00\x01", 11);
        const auto n = quint32(metadata.size());
        out += char(n >> 24);
        out += char(n >> 16);
        out += char(n >> 8);
        out += char(n);
        out += metadata + token;
        const fs::path p = dir / name.toStdString();
        write_bytes(p, out);
        return p;
    };
    // A well-formed archive around any ZIP bytes, encrypted with the right key.
    auto archive_around_zip = [&](const QString& name, const QByteArray& zip) {
        const QByteArray token = test::independent_fernet_encrypt(key(), zip);
        QJsonObject meta = a->metadata;
        meta["compressed_sha256"] = Sha256::of(zip);
        meta["encrypted_sha256"] = Sha256::of(token);
        return archive_with(name, QJsonDocument(meta).toJson(QJsonDocument::Compact), token);
    };
    auto zip_of = [&](const char* member, const QByteArray& content) {
        const fs::path src = dir / "member.bin";
        write_bytes(src, content);
        const fs::path zip = dir / "crafted.zip";
        SingleFileZip::create(zip, member, src);
        return QByteArray::fromStdString(test::read_file(zip));
    };
    auto flipped = [](QByteArray b, qsizetype at) {
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    QJsonObject no_checksum = a->metadata;
    no_checksum.remove("encrypted_sha256");
    QJsonObject wrong_zip_sum = a->metadata;
    wrong_zip_sum["compressed_sha256"] = QString(64, 'a');
    const QByteArray empty_db;
    const QByteArray foreign_db = [&] {
        const fs::path p = dir / "foreign.db";
        SqliteConnection::open(p)->exec_script("CREATE TABLE notes (x)");
        return QByteArray::fromStdString(test::read_file(p));
    }();
    const QString other_key = QString::fromLatin1(Fernet::generate_key());

    const QString invalid = "Cannot restore invalid backup: ";
    const QString decryption =
        "Decryption failed. Please ensure you are using the correct customer encryption key: ";
    struct Case {
        const char* what;
        fs::path archive;
        QString message;  // the start of the refusal
        std::optional<QString> key;
    };
    const QByteArray bad_magic = QByteArray(bytes).replace(10, 1, "\x02");
    const std::vector<Case> cases = {
        {"version byte",
         [&] {
             const fs::path p = dir / "v2.orvbackup";
             write_bytes(p, bad_magic);
             return p;
         }(),
         invalid + "Invalid backup format: missing ORVBACKUP magic signature."},
        {"legacy plain copy",
         [&] {
             const fs::path p = get_settings().BACKUP_DIR() / "backup_2025-01-01.db";
             fs::copy_file(get_settings().DB_PATH(), p);
             return p;
         }(),
         invalid + "Invalid backup format: missing ORVBACKUP magic signature."},
        {"length header cut",
         [&] {
             const fs::path p = dir / "short.orvbackup";
             write_bytes(p, bytes.left(13));
             return p;
         }(),
         invalid + "Corrupted backup file: truncated metadata length header."},
        {"length past the end",
         [&] {
             QByteArray b = bytes;
             b.replace(11, 4, QByteArray("\xff\xff\xff\xf0", 4));
             const fs::path p = dir / "huge.orvbackup";
             write_bytes(p, b);
             return p;
         }(),
         invalid + "Corrupted backup file: truncated metadata payload."},
        {"metadata cut",
         [&] {
             const fs::path p = dir / "cut.orvbackup";
             write_bytes(p, bytes.left(40));
             return p;
         }(),
         invalid + "Corrupted backup file: truncated metadata payload."},
        {"bad json", archive_with("json.orvbackup", "{\"magic\": ", a->token),
         invalid + "Failed to parse backup archive: "},
        {"json not an object", archive_with("array.orvbackup", "[1, 2]", a->token),
         invalid + "Failed to parse backup archive: the metadata is not a JSON object"},
        {"payload byte flipped",
         [&] {
             const fs::path p = dir / "flip.orvbackup";
             write_bytes(p, flipped(bytes, token_at + 100));
             return p;
         }(),
         invalid + "Encrypted payload checksum mismatch! Expected: " + Sha256::of(a->token) +
             ", Got: " + Sha256::of(flipped(a->token, 100))},
        {"checksum removed, payload flipped",
         archive_with("nosum.orvbackup", QJsonDocument(no_checksum).toJson(QJsonDocument::Compact),
                      flipped(a->token, 100)),
         decryption},
        {"wrong key", good, decryption, other_key},
        {"malformed custom key", good,
         decryption + "Fernet key must be 32 url-safe base64-encoded bytes.", QString("short")},
        {"compressed checksum wrong",
         archive_with("zipsum.orvbackup",
                      QJsonDocument(wrong_zip_sum).toJson(QJsonDocument::Compact), a->token),
         "Compressed payload checksum verification failed! Expected: " + QString(64, 'a')},
        {"payload not a zip", archive_around_zip("notzip.orvbackup", "plain text, not a zip"),
         "Invalid backup contents: the decrypted payload is not a ZIP archive"},
        {"no accounting.db", archive_around_zip("other.orvbackup", zip_of("other.db", a->member)),
         "Invalid backup contents: 'accounting.db' missing from archive."},
        {"member not a database",
         archive_around_zip("text.orvbackup", zip_of("accounting.db", QByteArray(5000, 'x'))),
         "Extracted database failed SQLite integrity check: "},
        {"member empty", archive_around_zip("empty.orvbackup", zip_of("accounting.db", empty_db)),
         "Invalid backup contents: 'accounting.db' holds no company books"},
        {"member has no companies",
         archive_around_zip("foreign.orvbackup", zip_of("accounting.db", foreign_db)),
         "Invalid backup contents: 'accounting.db' holds no company books"},
    };

    make_company("Changed After Backup");
    release_all();
    const auto before = live_files();
    const auto live_before = companies();
    release_all();
    for (const auto& c : cases) {
        ASSERT_FALSE(c.archive.empty()) << c.what;
        const auto r = restore(c.archive, c.key);
        EXPECT_FALSE(r.valid) << c.what;
        EXPECT_TRUE(r.error.value_or("").startsWith(c.message))
            << c.what << ": " << r.error.value_or("").toStdString();
        EXPECT_TRUE(live_files() == before) << c.what;
        EXPECT_TRUE(temp_is_empty()) << c.what;
    }
    EXPECT_EQ(companies(), live_before);
    // The plain legacy copy still verifies as a sound SQLite file.
    EXPECT_TRUE(service_.verify_backup(get_settings().BACKUP_DIR() / "backup_2025-01-01.db").valid);
}

TEST_F(Backups, CompanyGuard) {
    const fs::path mine = good_backup();
    const auto r = service_.restore_backup(mine, std::nullopt, QString("Company-002"), "tester");
    EXPECT_EQ(r.error, QString("Multi-company protection error: This backup belongs to "
                               "'Company-001', not 'Company-002'."));

    // An archive without a company code belongs to anyone.
    const auto anyone = backup(service_, "");
    ASSERT_TRUE(anyone.success);
    release_all();
    clock_->advance(std::chrono::seconds(1));
    const auto ok = service_.restore_backup(anyone.archive_path.toStdString(), std::nullopt,
                                            QString("Company-002"), "tester");
    EXPECT_TRUE(ok.valid) << ok.error.value_or("").toStdString();
}

TEST_F(Backups, RestoreIsRefusedWhileAnotherConnectionHasTheDatabaseOpen) {
    const fs::path archive = good_backup();
    make_company("Live Only");
    release_all();
    // A page refresh leaves its session holding a connection.
    other_session().query("SELECT count(*) FROM companies");
    const auto before = companies();
    const auto r = restore(archive);
    EXPECT_FALSE(r.valid);
    EXPECT_TRUE(r.error->startsWith("The database is still in use")) << r.error->toStdString();
    EXPECT_EQ(companies(), before);

    other_session().close();
    EXPECT_TRUE(restore(archive).valid);
    EXPECT_EQ(companies(), QStringList{"Alpha Traders"});
}

TEST_F(Backups, ThisProgramsOwnLockIsUpgradedForTheRestoreAndKeptAfterwards) {
    const fs::path archive = good_backup();
    release_all();
    ASSERT_TRUE(DatabaseFileLock::hold_for_process(get_settings().DB_PATH()));
    const auto r = restore(archive);
    EXPECT_TRUE(r.valid) << r.error.value_or("").toStdString();
    DatabaseFileLock probe(get_settings().DB_PATH());
    EXPECT_FALSE(probe.try_lock(DatabaseFileLock::Mode::EXCLUSIVE));  // still held shared
    EXPECT_TRUE(probe.try_lock(DatabaseFileLock::Mode::SHARED));
    DatabaseFileLock::release_process_lock();
}

// Backups and scheduled jobs share the process-wide lock; a restore needs it alone.
TEST_F(Backups, ProcessWideLockKeepsRestoresApartFromBackupsAndJobs) {
    const fs::path archive = good_backup();
    release_all();
    service_.set_lock_wait(std::chrono::milliseconds(50));
    {
        std::shared_lock job(DatabaseWorkLock::mutex());  // a job or a backup is running
        EXPECT_EQ(restore(archive).error,
                  QString("A backup or another restore is still running. Please start the restore "
                          "again when it has finished."));
        EXPECT_TRUE(backup(service_).success);
    }
    std::unique_lock restoring(DatabaseWorkLock::mutex());
    clock_->advance(std::chrono::seconds(1));
    BackupService::BackupResult during;
    std::thread worker([&] { during = service_.create_backup(); });
    worker.join();
    EXPECT_EQ(during.message, QString("A database restore is in progress. Please make the backup "
                                      "again when it has finished."));
}

// Another process holding the database: through SQLite, or through the lock
// file every copy of the program holds.
TEST_F(Backups, RestoreIsRefusedWhileAnotherProcessUsesTheDatabase) {
    const fs::path archive = good_backup();
    make_company("Live Only");
    release_all();
    const auto before = live_files();
    for (const char* mode : {"sqlite", "lockfile"}) {
        QProcess helper;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("ORV_HELPER_DB", QString::fromStdString(get_settings().DB_PATH().string()));
        env.insert("ORV_HELPER_MODE", mode);
        helper.setProcessEnvironment(env);
        helper.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=BackupHelperProcess.HoldsTheDatabase"});
        QByteArray out;
        while (!out.contains("HELPER-READY") && helper.waitForReadyRead(10000))
            out += helper.readAllStandardOutput();
        ASSERT_TRUE(out.contains("HELPER-READY")) << mode << out.toStdString();

        const auto r = restore(archive);
        EXPECT_FALSE(r.valid) << mode;
        EXPECT_TRUE(r.error->startsWith(std::string(mode) == "sqlite"
                                            ? "The database is still in use"
                                            : "The database is open in another Orvessa"))
            << mode << ": " << r.error->toStdString();
        helper.closeWriteChannel();
        EXPECT_TRUE(helper.waitForFinished(10000));
        if (std::string(mode) == "lockfile") {
            EXPECT_TRUE(live_files() == before);
        }
    }
    EXPECT_TRUE(restore(archive).valid);
}

TEST(BackupHelperProcess, HoldsTheDatabase) {
    const char* db = std::getenv("ORV_HELPER_DB");
    if (db == nullptr) GTEST_SKIP() << "runs only as the helper process of another test";
    const std::string mode = std::getenv("ORV_HELPER_MODE");
    sqlite3* conn = nullptr;
    DatabaseFileLock lock{fs::path(db)};
    if (mode == "sqlite") {
        ASSERT_EQ(sqlite3_open(db, &conn), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(conn, "PRAGMA journal_mode=WAL; SELECT count(*) FROM companies",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    } else {
        ASSERT_TRUE(lock.try_lock(DatabaseFileLock::Mode::SHARED));
    }
    std::cout << "HELPER-READY" << std::endl;
    std::string line;
    std::getline(std::cin, line);  // until the parent closes our input
    sqlite3_close(conn);
}

// A change committed but still in the write-ahead log when the restore starts.
class RestoreRollback : public Backups {
protected:
    void commit_into_wal(const QString& name) {
        release_all();
        Session s(DatabaseEngine::instance());
        sqlite3_db_config(s.connection().handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Company c;
        c.name = name;
        insert_record(s, c);
        s.commit();
        s.close();
        DatabaseEngine::instance().dispose();
        ASSERT_GT(fs::file_size(get_settings().DB_PATH().string() + "-wal"), 0u);
    }
    fs::path snapshot() {
        for (const auto& e : fs::directory_iterator(get_settings().BACKUP_DIR())) {
            if (e.path().filename().string().rfind("pre_restore_safety_", 0) == 0) return e.path();
        }
        return {};
    }
};

TEST_F(RestoreRollback, FailureAfterReplacementRollsBackIncludingTheLog) {
    const fs::path archive = good_backup();
    commit_into_wal("Committed In WAL");
    service_.set_fault_hook([](std::string_view stage) {
        if (stage == "replaced") throw std::runtime_error("disk went away");
    });
    const auto r = restore(archive);
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.error, QString("disk went away"));
    EXPECT_EQ(companies(), (QStringList{"Alpha Traders", "Committed In WAL"}));
    auto snap = SqliteConnection::open(snapshot());
    EXPECT_EQ(
        snap->query("SELECT count(*) FROM companies WHERE name = 'Committed In WAL'")[0].text_at(0),
        QString("1"));
}

TEST_F(RestoreRollback, FailedPostCheckRollsBackAndSaysSo) {
    const fs::path archive = good_backup();
    commit_into_wal("Committed In WAL");
    service_.set_fault_hook([](std::string_view stage) {
        if (stage == "post_check") throw std::runtime_error("row 7 missing from index");
    });
    const auto r = restore(archive);
    EXPECT_EQ(r.error, QString("Restore failed post-check: row 7 missing from index. Live database "
                               "was safely rolled back."));
    EXPECT_EQ(companies(), (QStringList{"Alpha Traders", "Committed In WAL"}));
}

TEST_F(RestoreRollback, FailedRollbackIsNeverReportedAsSafe) {
    const fs::path archive = good_backup();
    commit_into_wal("Committed In WAL");
    service_.set_fault_hook([](std::string_view stage) {
        if (stage == "post_check") throw std::runtime_error("bad page");
        if (stage == "rollback") throw std::runtime_error("snapshot unreadable");
    });
    const auto r = restore(archive);
    ASSERT_FALSE(r.valid);
    EXPECT_FALSE(r.error->contains("safely")) << r.error->toStdString();
    EXPECT_TRUE(r.error->contains(
        "Rolling back to the safety snapshot failed as well (snapshot unreadable)"));
    EXPECT_TRUE(r.error->contains(QString::fromStdString(snapshot().string())));
}

TEST_F(Backups, CompanionThatCannotBeRemovedStopsTheRestoreBeforeReplacing) {
    const fs::path archive = good_backup();
    make_company("Live Only");
    release_all();
    const auto before = companies();
    release_all();
    // A directory with content in the place of "-shm" cannot be deleted.
    const fs::path shm = get_settings().DB_PATH().string() + "-shm";
    std::error_code ec;
    fs::remove(shm, ec);
    fs::create_directories(shm / "stuck");
    const auto r = restore(archive);
    EXPECT_FALSE(r.valid);
    EXPECT_TRUE(
        r.error->startsWith("Could not remove '" + QString::fromStdString(shm.string()) + "'"))
        << r.error->toStdString();
    EXPECT_TRUE(r.error->endsWith("Nothing was replaced.")) << r.error->toStdString();
    fs::remove_all(shm);
    EXPECT_EQ(companies(), before);
}

TEST_F(Backups, RestoreRepairsALiveFileSqliteCannotRead) {
    const fs::path archive = good_backup();
    release_all();
    const std::string db = get_settings().DB_PATH().string();
    write_bytes(db, QByteArray(8192, 'Z'));
    std::error_code ec;
    fs::remove(db + "-wal", ec);
    fs::remove(db + "-shm", ec);
    const auto r = restore(archive);
    ASSERT_TRUE(r.valid) << r.error.value_or("").toStdString();
    EXPECT_EQ(companies(), QStringList{"Alpha Traders"});
}

// The archive holds one consistent state even while another thread commits.
TEST_F(Backups, BackupDuringWritesHoldsAConsistentDatabase) {
    {
        Session s(DatabaseEngine::instance());
        s.exec_script(
            "CREATE TABLE pairs (grp INTEGER NOT NULL, amount INTEGER NOT NULL, pad BLOB)");
        WriteUnit unit(s);
        for (int g = 0; g < 6000; ++g) {
            s.execute("INSERT INTO pairs VALUES (?, 5, zeroblob(1000)), (?, -5, zeroblob(1000))",
                      {std::int64_t(g), std::int64_t(g)});
        }
        unit.commit();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::thread writer([&] {
        Session w(DatabaseEngine::instance());
        for (std::int64_t g = 100000; !stop; ++g) {
            w.execute("INSERT INTO pairs VALUES (?, 7, zeroblob(1000))", {g});
            w.execute("INSERT INTO pairs VALUES (?, -7, zeroblob(1000))", {g});
            w.commit();
            ++commits;
        }
    });
    while (commits < 20) std::this_thread::yield();
    const int before = commits;
    const auto r = backup(service_);
    const int during = commits - before;
    stop = true;
    writer.join();
    ASSERT_TRUE(r.success) << r.message.value_or("").toStdString();
    EXPECT_GT(during, 0);

    const auto a = test::inspect_archive(r.archive_path.toStdString(), key());
    ASSERT_TRUE(a);
    const fs::path copy = get_settings().DATA_DIR() / "consistency.db";
    write_bytes(copy, a->member);
    auto conn = SqliteConnection::open(copy);
    EXPECT_EQ(conn->query("SELECT count(*) FROM (SELECT grp FROM pairs GROUP BY grp "
                          "HAVING count(*) != 2 OR sum(amount) != 0)")[0]
                  .text_at(0),
              QString("0"));
    EXPECT_GE(conn->query("SELECT count(*) FROM pairs")[0].text_at(0).toInt(), 12000);
}

TEST_F(Backups, ListsArchivesAndLegacyCopiesNewestFirst) {
    const fs::path first = good_backup();
    const fs::path second = good_backup();
    const fs::path dir = get_settings().BACKUP_DIR();
    fs::copy_file(get_settings().DB_PATH(), dir / "backup_2025-01-01.db");
    write_bytes(dir / "backup_old.bak", "x");
    write_bytes(dir / "pre_restore_safety_2025-01-01_00-00-00.db", "x");
    write_bytes(dir / "backup_notes.txt", "x");
    write_bytes(dir / "backup_noext", "x");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir / "backup_2025-01-01.db", now - std::chrono::hours(48));
    fs::last_write_time(dir / "backup_old.bak", now - std::chrono::hours(72));
    fs::last_write_time(first, now - std::chrono::hours(2));
    fs::last_write_time(second, now - std::chrono::hours(1));

    const auto list = service_.list_local_backups();
    QStringList names;
    for (const auto& b : list) names << b.file_name;
    EXPECT_EQ(names, (QStringList{QString::fromStdString(second.filename().string()),
                                  QString::fromStdString(first.filename().string()),
                                  "backup_2025-01-01.db", "backup_old.bak"}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].filename, list[0].file_name);
    EXPECT_EQ(list[0].path, QString::fromStdString(second.string()));
    EXPECT_EQ(list[0].size_bytes, std::int64_t(fs::file_size(second)));
    EXPECT_DOUBLE_EQ(list[0].size_mb,
                     std::round(double(list[0].size_bytes) / 1048576.0 * 100) / 100);
    EXPECT_FALSE(service_.verify_backup(dir / "backup_old.bak").valid);  // read as an archive
    EXPECT_EQ(service_.verify_backup(dir / "gone.orvbackup").error,
              "File does not exist: " + QString::fromStdString((dir / "gone.orvbackup").string()));
}

// What one archive around crafted books looks like: the member is the given
// database file, zipped and encrypted like a real one.
fs::path archive_around_member(const fs::path& dir, const QString& name, const fs::path& member,
                               const QJsonObject& base_metadata, const QByteArray& key) {
    const fs::path zip = dir / (name.toStdString() + ".zip");
    SingleFileZip::create(zip, "accounting.db", member);
    const QByteArray zip_bytes = QByteArray::fromStdString(test::read_file(zip));
    const QByteArray token = test::independent_fernet_encrypt(key, zip_bytes);
    QJsonObject meta = base_metadata;
    meta["compressed_sha256"] = Sha256::of(zip_bytes);
    meta["encrypted_sha256"] = Sha256::of(token);
    const QByteArray json = QJsonDocument(meta).toJson(QJsonDocument::Compact);
    QByteArray out("ORVBACKUP\x00\x01", 11);
    const auto n = quint32(json.size());
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    out += json + token;
    const fs::path p = dir / (name.toStdString() + ".orvbackup");
    write_bytes(p, out);
    return p;
}

// The database of a real backup, changed by `sql` (foreign keys off, as an old
// or foreign program might have left it).
fs::path member_changed_by(const fs::path& dir, const QString& name, const QByteArray& member,
                           const std::string& sql) {
    const fs::path p = dir / (name.toStdString() + ".db");
    write_bytes(p, member);
    if (!sql.empty()) SqliteConnection::open(p)->exec_script(sql);
    return p;
}

std::vector<fs::path> snapshots_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("pre_restore_safety_", 0) == 0 && e.path().extension() == ".db")
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Before the restore replaces anything, the archive's database must be this
// program's books with the backup's company; what is not is refused and the
// live files stay byte for byte as they were.
TEST_F(Backups, RestoreTakesOnlyThisProgramsBooksWithTheBackupsCompany) {
    const fs::path good = good_backup();
    const auto a = test::inspect_archive(good, key());
    ASSERT_TRUE(a);
    const fs::path dir = get_settings().DATA_DIR();
    const QString not_books =
        "Invalid backup contents: 'accounting.db' holds no company books of this program: ";
    QJsonObject other_company = a->metadata;
    other_company["company_id"] = 99;
    struct Case {
        const char* what;
        std::string sql;  // applied to the real backup's database, or a foreign one
        bool foreign;
        QJsonObject metadata;
        QString message;
    };
    const std::vector<Case> cases = {
        {"only an empty companies table",
         "CREATE TABLE companies (id INTEGER PRIMARY KEY, name TEXT)", true, a->metadata,
         not_books + "it lacks table "},
        {"a companies table with a row, nothing else",
         "CREATE TABLE companies (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO companies "
         "VALUES (1, 'X')",
         true, a->metadata, not_books + "it lacks table "},
        {"a table missing", "DROP TABLE journal_lines", false, a->metadata,
         not_books + "it lacks table journal_lines."},
        {"a column missing", "ALTER TABLE notifications DROP COLUMN reference_module", false,
         a->metadata, not_books + "it lacks column notifications.reference_module."},
        {"no company", "DELETE FROM companies", false, a->metadata,
         not_books + "its companies table is empty."},
        {"not the backup's company", "", false, other_company,
         not_books + "the backup's company (id 99) is not in it."},
    };
    make_company("Changed After Backup");
    release_all();
    const auto before = live_files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path member =
            member_changed_by(dir, c.what, c.foreign ? QByteArray() : a->member, c.sql);
        const fs::path archive = archive_around_member(dir, c.what, member, c.metadata, key());
        const auto r = restore(archive);
        EXPECT_FALSE(r.valid);
        EXPECT_TRUE(r.error.value_or("").startsWith(c.message))
            << r.error.value_or("").toStdString();
        EXPECT_TRUE(live_files() == before);
        EXPECT_TRUE(temp_is_empty());
    }

    // A file of an earlier version lacks the columns and tables that later builds
    // added and init_db creates; it is still the books.
    const fs::path older = member_changed_by(
        dir, "older", a->member,
        "ALTER TABLE users DROP COLUMN avatar_path; ALTER TABLE companies DROP COLUMN "
        "authorized_signatory; DROP TABLE login_failures; DROP TABLE search_pending");
    const auto r = restore(archive_around_member(dir, "older", older, a->metadata, key()));
    EXPECT_TRUE(r.valid) << r.error.value_or("").toStdString();
    EXPECT_EQ(companies(), QStringList{"Alpha Traders"});
}

TEST_F(Backups, BooksWithFindingsRestoreOnlyWhenTheCallerAcceptsThem) {
    const fs::path good = good_backup();
    const auto a = test::inspect_archive(good, key());
    ASSERT_TRUE(a);
    const fs::path dir = get_settings().DATA_DIR();
    // Seven vouchers that state 100 / 100 and have no lines: the message names a
    // few and counts the rest; the result holds them all.
    const fs::path member = member_changed_by(dir, "findings", a->member, "");
    {
        DatabaseEngine engine(member);
        Session s(engine);
        s.exec_script("PRAGMA foreign_keys=OFF");
        for (int i = 0; i < 7; ++i) {
            JournalEntry e;
            e.company_id = alpha_;
            e.financial_year_id = 1;
            e.entry_number = i == 0 ? QString("JV-BAD") : QString("JV-BAD-%1").arg(i);
            e.entry_date = Date(2026, 3, 1);
            e.voucher_type = "Journal";
            e.total_debit = Decimal(100);
            e.total_credit = Decimal(100);
            insert_record(s, e);
        }
        s.commit();
        s.close();
        engine.dispose();
    }
    SqliteConnection::open(member)->query("PRAGMA journal_mode=DELETE");
    const fs::path archive = archive_around_member(dir, "findings", member, a->metadata, key());

    make_company("Live Only");
    release_all();
    const auto before = live_files();
    // Without a yes, or with a no, nothing is replaced and the findings are named.
    std::vector<QString> asked;
    for (const bool answer : {false, true}) {
        clock_->advance(std::chrono::seconds(1));
        BackupService::AcceptFindings accept;
        if (answer) {
            accept = [&asked](const std::vector<QString>& f) {
                asked = f;
                return false;
            };
        }
        const auto r = service_.restore_backup(archive, std::nullopt, std::nullopt, "tester",
                                               std::nullopt, {}, accept);
        EXPECT_FALSE(r.valid);
        EXPECT_TRUE(
            r.error->startsWith("The books in this backup have findings: Journal entry "
                                "JV-BAD has 0 line(s)"))
            << r.error->toStdString();
        EXPECT_GE(r.findings.size(), 7u);
        EXPECT_TRUE(r.error->contains(QString("(and %1 more)").arg(r.findings.size() - 5)))
            << r.error->toStdString();
        EXPECT_FALSE(r.error->contains("JV-BAD-6 has")) << r.error->toStdString();
        EXPECT_TRUE(live_files() == before);
        EXPECT_TRUE(temp_is_empty());
    }
    EXPECT_FALSE(asked.empty());

    clock_->advance(std::chrono::seconds(1));
    const auto r =
        service_.restore_backup(archive, std::nullopt, std::nullopt, "tester", std::nullopt, {},
                                [](const std::vector<QString>&) { return true; });
    ASSERT_TRUE(r.valid) << r.error.value_or("").toStdString();
    EXPECT_EQ(r.findings, asked);
    EXPECT_EQ(companies(), QStringList{"Alpha Traders"});
}

TEST_F(Backups, VerifyWithAKeyChecksAsTheRestoreWouldAndSaysWhatItChecked) {
    const fs::path good = good_backup();
    const auto a = test::inspect_archive(good, key());
    ASSERT_TRUE(a);
    const fs::path dir = get_settings().DATA_DIR();
    const fs::path foreign = member_changed_by(
        dir, "foreign", {}, "CREATE TABLE companies (id INTEGER PRIMARY KEY, name TEXT)");
    const fs::path foreign_archive =
        archive_around_member(dir, "foreign", foreign, a->metadata, key());
    const fs::path empty_copy = dir / "backup_empty.db";
    write_bytes(empty_copy, {});
    const QString other_key = QString::fromLatin1(Fernet::generate_key());
    const fs::path flipped = dir / "flipped.orvbackup";
    {
        QByteArray bytes = QByteArray::fromStdString(test::read_file(good));
        bytes[bytes.size() - 10] = bytes[bytes.size() - 10] == 'A' ? 'B' : 'A';
        write_bytes(flipped, bytes);
    }

    struct Case {
        const char* what;
        fs::path file;
        std::optional<QString> key;
        bool valid;
        bool envelope_only;
        QString error;  // its start
    };
    const std::vector<Case> cases = {
        {"good, no key", good, std::nullopt, true, true, {}},
        {"good, key", good, QString::fromLatin1(key()), true, false, {}},
        {"good, wrong key", good, other_key, false, false, "Decryption failed."},
        {"payload changed, key", flipped, QString::fromLatin1(key()), false, false,
         "Encrypted payload checksum mismatch! Expected: "},
        {"foreign books, no key", foreign_archive, std::nullopt, true, true, {}},
        {"foreign books, key", foreign_archive, QString::fromLatin1(key()), false, false,
         "Invalid backup contents: 'accounting.db' holds no company books of this program"},
        {"empty plain copy", empty_copy, std::nullopt, false, false,
         QString::fromStdString(empty_copy.string()) + " is not an Orvessa book: it lacks"},
        {"foreign plain copy", foreign, std::nullopt, false, false,
         QString::fromStdString(foreign.string()) + " is not an Orvessa book: it lacks"},
        {"books as a plain copy", get_settings().DB_PATH(), std::nullopt, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = bytes_of(c.file);
        const auto r = service_.verify_backup(c.file, c.key);
        EXPECT_EQ(r.valid, c.valid) << r.error.value_or("").toStdString();
        EXPECT_EQ(r.envelope_only, c.envelope_only);
        if (!c.valid) {
            EXPECT_TRUE(r.error.value_or("").startsWith(c.error))
                << r.error.value_or("").toStdString();
        }
        EXPECT_TRUE(r.findings.empty());
        EXPECT_EQ(bytes_of(c.file), before);  // read, never changed
        EXPECT_TRUE(temp_is_empty());
    }
}

// A backup says it succeeded only after reading its archive back.
TEST_F(Backups, ArchiveIsReadBackBeforeTheBackupSucceeds) {
    int checked = 0;
    service_.set_fault_hook([&](std::string_view stage) {
        if (stage != "archive_written") return;
        ++checked;
        for (const auto& e : fs::directory_iterator(temp_dir())) {
            // Every temporary file, the plain copy of the books included, is the user's alone.
            EXPECT_EQ(
                fs::status(e.path()).permissions() & (fs::perms::group_all | fs::perms::others_all),
                fs::perms::none)
                << e.path();
            if (e.path().filename().string().rfind("temp_archive_", 0) != 0) continue;
            std::fstream f(e.path(), std::ios::in | std::ios::out | std::ios::binary);
            f.seekg(-40, std::ios::end);
            const char c = char(f.get());
            f.seekp(-40, std::ios::end);
            f.put(c == 'A' ? 'B' : 'A');
        }
    });
    const auto r = backup(service_);
    EXPECT_EQ(checked, 1);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(
        r.message.value_or("").startsWith("The archive just written does not read back "
                                          "(Encrypted payload checksum mismatch!"))
        << r.message.value_or("").toStdString();
    EXPECT_TRUE(service_.list_local_backups().empty());
    EXPECT_TRUE(temp_is_empty());

    service_.set_fault_hook({});
    EXPECT_TRUE(backup(service_).success);
}

// The lock file under BASE_DIR that every program takes for a backup or a restore.
TEST_F(Backups, OneBackupOrRestoreAtATimeAcrossPrograms) {
    const fs::path archive = good_backup();
    release_all();
    service_.set_lock_wait(std::chrono::milliseconds(50));
    {
        const auto other = DatabaseFileLock::on_file(get_settings().BASE_DIR / "backup.lock");
        ASSERT_TRUE(other->try_lock(DatabaseFileLock::Mode::EXCLUSIVE));
        const auto b = backup(service_);
        EXPECT_FALSE(b.success);
        EXPECT_EQ(b.message, QString("Another backup or restore is still running. Please make the "
                                     "backup again when it has finished."));
        EXPECT_EQ(restore(archive).error,
                  QString("A backup or another restore is still running. Please start the restore "
                          "again when it has finished."));
    }
    EXPECT_TRUE(backup(service_).success);
    EXPECT_TRUE(restore(archive).valid);
}

TEST_F(Backups, LeftoversOfKilledRunsAreRemovedWhenNoRunHoldsTheLock) {
    fs::create_directories(temp_dir());
    const std::vector<std::string> stale = {"temp_raw_2026-03-05_14-07-10.db",
                                            "temp_raw_2026-03-05_14-07-10_Ab3xYz.db-journal",
                                            "temp_comp_2026-03-05_14-07-10.zip",
                                            "temp_comp_x.zip.k2J9aQ",
                                            "temp_archive_x.orvbackup",
                                            "restore_extracted_2026-03-05_14-07-10.db",
                                            "restore_extracted_x.db-wal",
                                            "restore_payload_x.zip",
                                            "verify_extracted_x.db"};
    for (const auto& n : stale) write_bytes(temp_dir() / n, "a plain copy of the books");
    write_bytes(temp_dir() / "notes.txt", "not ours");
    // The plain copy that replaces an unreadable live file is written beside it.
    const fs::path replacement = get_settings().DB_PATH().string() + ".restore-tmp";
    write_bytes(replacement, "a plain copy of the books");
    {
        const auto running = DatabaseFileLock::on_file(get_settings().BASE_DIR / "backup.lock");
        ASSERT_TRUE(running->try_lock(DatabaseFileLock::Mode::EXCLUSIVE));
        BackupService::remove_stale_files();
        for (const auto& n : stale) EXPECT_TRUE(fs::exists(temp_dir() / n)) << "in use: " << n;
        EXPECT_TRUE(fs::exists(replacement));
    }
    BackupService::remove_stale_files();
    for (const auto& n : stale) EXPECT_FALSE(fs::exists(temp_dir() / n)) << n;
    EXPECT_FALSE(fs::exists(replacement));
    EXPECT_TRUE(fs::exists(temp_dir() / "notes.txt"));

    // And before every run.
    write_bytes(temp_dir() / "restore_extracted_x.db", "a plain copy of the books");
    EXPECT_TRUE(backup(service_).success);
    EXPECT_FALSE(fs::exists(temp_dir() / "restore_extracted_x.db"));
}

TEST_F(Backups, RestoresInTheSameSecondKeepEachTheirOwnSnapshot) {
    const fs::path archive = good_backup();
    make_company("Before The First Restore");
    release_all();
    // The clock stands still: both restores fall in the same second.
    for (int i = 0; i < 2; ++i) {
        const auto r = service_.restore_backup(archive, std::nullopt, std::nullopt, "tester");
        ASSERT_TRUE(r.valid) << r.error.value_or("").toStdString();
    }
    const auto snaps = snapshots_in(get_settings().BACKUP_DIR());
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(snaps[0].filename().string(), "pre_restore_safety_2026-03-05_14-07-10.db");
    EXPECT_EQ(snaps[1].filename().string(), "pre_restore_safety_2026-03-05_14-07-10_2.db");
    auto first = SqliteConnection::open(snaps[0]);
    EXPECT_EQ(first
                  ->query("SELECT count(*) FROM companies WHERE name = 'Before The First "
                          "Restore'")[0]
                  .text_at(0),
              QString("1"));
    for (const auto& p : snaps) {
        EXPECT_EQ(fs::status(p).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
    }
}

// Only a live file SQLite calls "not a database" or "corrupt" is replaced as a
// file, and then its log goes beside the snapshot; any other error stops the
// restore with nothing changed.
TEST_F(RestoreRollback, OnlyAnUnreadableLiveFileIsReplacedAsAFile) {
    const fs::path archive = good_backup();
    struct Case {
        const char* what;
        int code;
        bool replaced;
    };
    const Case cases[] = {
        {"I/O error", SQLITE_IOERR_READ, false}, {"read-only", SQLITE_READONLY, false},
        {"cannot open", SQLITE_CANTOPEN, false}, {"corrupt", SQLITE_CORRUPT, true},
        {"not a database", SQLITE_NOTADB, true},
    };
    const std::string db = get_settings().DB_PATH().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString("Committed In WAL (%1)").arg(c.what);
        commit_into_wal(name);
        const std::string wal = bytes_of(db + "-wal");
        const auto before = live_files();
        const auto snaps_before = snapshots_in(get_settings().BACKUP_DIR()).size();
        service_.set_fault_hook([&c](std::string_view stage) {
            if (stage == "open") throw DatabaseError("simulated failure", c.code);
        });
        const auto r = restore(archive);
        if (!c.replaced) {
            EXPECT_FALSE(r.valid);
            EXPECT_TRUE(r.error.value_or("").endsWith("Nothing was changed."))
                << r.error.value_or("").toStdString();
            EXPECT_TRUE(live_files() == before);
            EXPECT_EQ(snapshots_in(get_settings().BACKUP_DIR()).size(), snaps_before);
            continue;
        }
        ASSERT_TRUE(r.valid) << r.error.value_or("").toStdString();
        EXPECT_EQ(companies(), QStringList{"Alpha Traders"});
        const auto snaps = snapshots_in(get_settings().BACKUP_DIR());
        ASSERT_EQ(snaps.size(), snaps_before + 1);
        const fs::path snap = snaps.back();
        EXPECT_EQ(bytes_of(snap.string() + "-wal"), wal);
        // With its log, the snapshot holds the change that was only in the log.
        auto conn = SqliteConnection::open(snap);
        EXPECT_EQ(
            conn->query("SELECT count(*) FROM companies WHERE name = ?", {name})[0].text_at(0),
            QString("1"));
    }
}

TEST(BackupMetadataText, EscapesLikeTheFormatSays) {
    EXPECT_EQ(BackupMetadata::json_string(QString::fromUtf8("a\"b\\c\n\t\x01\x7f é€😀")),
              QByteArray(R"("a\"b\\c\n\t\u0001\u007f \u00e9\u20ac\ud83d\ude00")"));
    EXPECT_EQ(BackupMetadata::iso_timestamp(DateTime(Date(2026, 1, 2), 3, 4, 5, 0)),
              QString("2026-01-02T03:04:05"));
    EXPECT_EQ(BackupMetadata::iso_timestamp(DateTime(Date(2026, 1, 2), 3, 4, 5, 60)),
              QString("2026-01-02T03:04:05.000060"));
}

TEST(SingleFileZipTest, DamagedMemberIsDetectedByItsChecksum) {
    const fs::path dir = fs::temp_directory_path() / ("orv-zip-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    QByteArray content;
    for (int i = 0; i < 20000; ++i) content += QByteArray::number(i * 7919 % 10007) + ",";
    write_bytes(dir / "in.bin", content);
    SingleFileZip::create(dir / "a.zip", "accounting.db", dir / "in.bin");
    QByteArray zip = QByteArray::fromStdString(test::read_file(dir / "a.zip"));

    auto refuse = [](std::uint64_t size) { return size > 10 ? QString("too big") : QString(); };
    EXPECT_EQ(
        SingleFileZip::extract(dir / "a.zip", "accounting.db", dir / "out.bin", refuse).status,
        SingleFileZip::Status::REFUSED);
    EXPECT_TRUE(SingleFileZip::extract(dir / "a.zip", "accounting.db", dir / "out.bin", {}).ok());
    EXPECT_EQ(QByteArray::fromStdString(test::read_file(dir / "out.bin")), content);

    zip[zip.size() / 3] = char(zip[zip.size() / 3] ^ 0x20);  // inside the compressed data
    write_bytes(dir / "bad.zip", zip);
    const auto r = SingleFileZip::extract(dir / "bad.zip", "accounting.db", dir / "out2.bin", {});
    EXPECT_EQ(r.status, SingleFileZip::Status::DAMAGED) << r.detail.toStdString();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// An archive exactly as the earlier writer made it: the ZIP written whole by
// libzip at level 9 (sizes in the local header), then encrypted from that file.
TEST_F(Backups, ArchivesOfTheEarlierWriterStillRestore) {
    const auto a = test::inspect_archive(good_backup(), key());
    ASSERT_TRUE(a);
    const fs::path dir = get_settings().DATA_DIR();
    write_bytes(dir / "member.db", a->member);
    SingleFileZip::create(dir / "earlier.zip", "accounting.db", dir / "member.db", 9);
    BackupMetadata meta;
    meta.company_code = "Company-001";
    meta.company_id = 1;
    meta.created_at = DateTime(Date(2026, 1, 1), 10, 0, 0);
    const fs::path earlier = get_settings().BACKUP_DIR() / "backup_Company-001_earlier.orvbackup";
    BackupArchiveWriter::write(earlier, dir / "earlier.zip", Fernet(key()), meta);

    make_company("Made Later");
    release_all();
    const auto r = restore(earlier);
    ASSERT_TRUE(r.valid) << r.error.value_or("").toStdString();
    EXPECT_EQ(companies(), QStringList{"Alpha Traders"});
}

// The ZIP is streamed into the token, so its size is known only at the end:
// an estimate with other digits moves the token, and the file is the same.
TEST_F(Backups, StreamedArchiveIsExactWhateverTheSizeEstimate) {
    const fs::path dir = get_settings().DATA_DIR();
    QByteArray content;
    for (int i = 0; i < 40000; ++i) content += QByteArray::number(i % 977) + ";";
    write_bytes(dir / "member.bin", content);
    BackupMetadata meta;
    meta.company_code = "Company-001";
    meta.company_id = 1;
    meta.created_at = DateTime(Date(2026, 1, 1), 10, 0, 0);
    for (const std::int64_t estimate : {std::int64_t(1), std::int64_t(1) << 40, std::int64_t(-1)}) {
        SCOPED_TRACE(estimate);
        ZipStreamWriter zip(dir / "member.bin", "accounting.db", 6);
        const fs::path archive = dir / "streamed.orvbackup";
        const auto written = BackupArchiveWriter::write_stream(
            archive, [&zip](char* b, std::int64_t n) { return zip.read(b, n); },
            estimate < 0 ? zip.estimated_size() : estimate, Fernet(key()), meta);
        QString error;
        const auto a = test::inspect_archive(archive, key(), &error);
        ASSERT_TRUE(a) << error.toStdString();
        EXPECT_EQ(a->member, content);
        EXPECT_EQ(a->metadata_json, written.to_json());
        EXPECT_EQ(a->metadata.value("compressed_size").toInteger(), a->zip.size());
        EXPECT_EQ(a->metadata.value("encrypted_size").toInteger(), a->token.size());
        EXPECT_EQ(std::int64_t(fs::file_size(archive)),
                  15 + a->metadata_json.size() + a->token.size());
    }
}

// The safety snapshot is the replaced file itself under a second name: it
// must keep the old books and their time, and never follow the restored ones.
TEST_F(Backups, SnapshotKeepsTheReplacedBooksApartFromTheRestoredOnes) {
    const fs::path archive = good_backup();
    make_company("Before Restore");
    release_all();
    const fs::path live = get_settings().DB_PATH();
    const auto mtime = fs::last_write_time(live);
    ASSERT_TRUE(restore(archive).valid);
    const auto snaps = snapshots_in(get_settings().BACKUP_DIR());
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(fs::last_write_time(snaps[0]), mtime);
    EXPECT_FALSE(fs::equivalent(snaps[0], live));
    EXPECT_FALSE(fs::exists(snaps[0].string() + "-wal"));

    make_company("After Restore");
    release_all();
    EXPECT_EQ(companies(), (QStringList{"After Restore", "Alpha Traders"}));
    auto snap = SqliteConnection::open(snaps[0], true);
    const auto rows = snap->query("SELECT name FROM companies ORDER BY name");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text_at(0), QString("Alpha Traders"));
    EXPECT_EQ(rows[1].text_at(0), QString("Before Restore"));
    EXPECT_TRUE(SqliteIntegrity::check_file(snaps[0]).valid);
}

// In rollback-journal mode an idle connection holds no lock, so nothing proves
// that none is open: the content is copied into the file, and a connection
// that was open all along reads the restored books.
TEST_F(Backups, BooksInRollbackModeAreRestoredInPlace) {
    const fs::path archive = good_backup();
    make_company("Before Restore");
    release_all();
    const std::string live = get_settings().DB_PATH().string();
    SqliteFileControl::use_rollback_journal(*SqliteConnection::open(live));
    sqlite3* idle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(live.c_str(), &idle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    auto count = [idle] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(idle, "SELECT count(*) FROM companies", -1, &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    };
    ASSERT_EQ(count(), 2);
    const auto r = restore(archive);
    EXPECT_TRUE(r.valid) << r.error.value_or("").toStdString();
    EXPECT_EQ(count(), 1);
    sqlite3_close(idle);
    EXPECT_EQ(companies(), QStringList{"Alpha Traders"});
}

// Damaged indexes of the live books are rebuilt in the copy, which then passes
// the check: the backup is sound, and a sound copy is never rebuilt.
TEST_F(Backups, DamagedIndexStillGivesASoundBackup) {
    {
        Session s(DatabaseEngine::instance());
        s.exec_script(
            "CREATE TABLE notes (x INTEGER); CREATE INDEX ix_notes_x ON notes (x);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
            "INSERT INTO notes SELECT i FROM n;");
        s.commit();
    }
    release_all();
    {
        auto conn = SqliteConnection::open(get_settings().DB_PATH());
        conn->exec_script(
            "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = 'CREATE INDEX ix_notes_x "
            "ON notes (x DESC)' WHERE name = 'ix_notes_x'; PRAGMA writable_schema=OFF;");
    }
    ASSERT_FALSE(SqliteIntegrity::check_file(get_settings().DB_PATH()).valid);
    const auto r = backup(service_);
    ASSERT_TRUE(r.success) << r.message.value_or("").toStdString();
    const auto a = test::inspect_archive(r.archive_path.toStdString(), key());
    ASSERT_TRUE(a);
    const fs::path copy = get_settings().DATA_DIR() / "member_copy.db";
    write_bytes(copy, a->member);
    EXPECT_TRUE(SqliteIntegrity::check_file(copy).valid);
}

double status_mb(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024;
    }
    return -1;
}

// A payload of many megabytes goes through the archive writer and through the
// restore's one pass (checksum, MAC, decryption, inflating, the extracted
// file) without being held in memory.
TEST_F(Backups, LargePayloadsStreamWithinASmallMemoryBudget) {
    constexpr int PAYLOAD_MB = 48;
    constexpr double BUDGET_MB = 16;
    const fs::path dir = get_settings().DATA_DIR();
    {
        std::ofstream out(dir / "member.bin", std::ios::binary | std::ios::trunc);
        std::mt19937_64 rng(3);
        std::vector<std::uint64_t> block(1 << 17);
        for (int i = 0; i < PAYLOAD_MB; ++i) {
            for (auto& v : block) v = rng();
            out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
        }
    }
    const Fernet fernet(key());
    BackupMetadata meta;
    meta.company_code = "Company-001";
    meta.company_id = 1;
    meta.created_at = DateTime(Date(2026, 1, 1), 10, 0, 0);
    const fs::path archive = get_settings().BACKUP_DIR() / "backup_large.orvbackup";
    fs::create_directories(archive.parent_path());
    auto peak_growth = [](const std::function<void()>& work) {
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
        const double before = status_mb("VmRSS:");
        work();
        return status_mb("VmHWM:") - before;
    };
    if (status_mb("VmHWM:") < 0) GTEST_SKIP() << "no /proc/self/status";

    const double writing = peak_growth([&] {
        ZipStreamWriter zip(dir / "member.bin", "accounting.db", BackupService::DEFLATE_LEVEL);
        BackupArchiveWriter::write_stream(
            archive, [&zip](char* b, std::int64_t n) { return zip.read(b, n); },
            zip.estimated_size(), fernet, meta);
    });
    ASSERT_GT(fs::file_size(archive), std::uintmax_t(PAYLOAD_MB) << 20);
    BackupService::CheckResult verified;
    const double reading = peak_growth(
        [&] { verified = service_.verify_backup(archive, QString::fromLatin1(key())); });
    // Every check of the pass held; the member is no database, which only SQLite says.
    EXPECT_TRUE(
        verified.error.value_or("").startsWith("Extracted database failed SQLite integrity check"))
        << verified.error.value_or("").toStdString();
    EXPECT_LT(writing, BUDGET_MB);
    EXPECT_LT(reading, BUDGET_MB);
    EXPECT_TRUE(temp_is_empty());
}

}  // namespace
}  // namespace orv
