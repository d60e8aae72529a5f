// Cloud backups against a loopback Drive: the folder tree, resumable uploads
// that survive dropped connections, retention, listing, downloads that leave
// nothing behind when they fail, token refresh, retries, time-outs, and the
// configuration file; tokens never reach a log or the configuration.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QUrlQuery>

#include "app/config/settings.h"
#include "app/database/db_value.h"
#include "app/database/models/backup.h"
#include "app/services/backup_service.h"
#include "app/services/drive_http_client.h"
#include "app/services/google_drive_backup_service.h"
#include "app/services/google_oauth_flow.h"
#include "app/services/security_vault.h"
#include "app/utils/logger.h"
#include "support/database_test.h"
#include "support/fake_credential_store.h"
#include "support/fake_google_drive.h"

namespace orv {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Drive = GoogleDriveBackupService;

const QString FOLDER_MIME = "application/vnd.google-apps.folder";

QByteArray pattern(qint64 size, int seed) {
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed);
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xff);
    }
    return out;
}

QJsonObject read_json(const fs::path& p) {
    QFile f(QString::fromStdString(p.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

class GoogleDrive : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        std::error_code ec;
        fs::remove(config_file(), ec);
        store_ = std::make_shared<test::FakeCredentialStore>();
        vault_ = std::make_unique<SecurityVault>(store_);
    }

    static fs::path config_file() {
        return get_settings().BASE_DIR / "data" / "gdrive_backup_config.json";
    }

    Drive::Options options() const {
        Drive::Options o = Drive::Options::from_settings();
        o.api_url = drive_.api_url();
        o.upload_url = drive_.upload_url();
        o.token_url = drive_.token_url();
        o.timeout = 3s;
        o.max_retries = 3;
        o.backoff = 5ms;
        o.max_backoff = 20ms;
        o.chunk_size = 256 * 1024;
        return o;
    }
    Drive service(DriveAuthorizer authorizer = {}) {
        return Drive(vault_.get(), std::move(authorizer), options());
    }
    void sign_in(bool expired = false) {
        store_->put("gdrive_oauth_token",
                    QString::fromUtf8(drive_.credentials(expired).to_json_text()));
    }
    fs::path archive(const QString& name, qint64 size, int seed = 1) {
        const fs::path dir = get_settings().BASE_DIR / "outgoing";
        fs::create_directories(dir);
        const fs::path p = dir / name.toStdString();
        const QByteArray data = pattern(size, seed);
        std::ofstream(p, std::ios::binary).write(data.constData(), data.size());
        return p;
    }
    QString backups_folder(const QString& code = "Company-001") {
        const auto r = service().get_or_create_backup_folder(code);
        EXPECT_TRUE(r.folder_id) << r.error.value_or("").toStdString();
        return r.folder_id.value_or(QString());
    }
    std::int64_t audit_rows(const QString& action) {
        return value_as_int(session().scalar("SELECT count(*) FROM audit_logs WHERE action = ?",
                                             {DbValue(action)}))
            .value_or(-1);
    }
    std::string logs() {
        flush_logging();
        return test::read_file(get_settings().LOG_DIR() / "application.log") +
               test::read_file(get_settings().LOG_DIR() / "error.log");
    }

    test::FakeGoogleDrive drive_;
    std::shared_ptr<test::FakeCredentialStore> store_;
    std::unique_ptr<SecurityVault> vault_;
};

TEST_F(GoogleDrive, EachCompanyGetsOneFolderTreeFoundAgainNotCreatedAgain) {
    sign_in();
    struct Case {
        QString code;
        QString folder;
    };
    const Case cases[] = {{"Company-001", "Company-001"},
                          {"ACME & Co.", "Company-ACME  Co"},
                          {"ACME", "Company-ACME"},
                          {" &.! ", "Company-001"},
                          {"Company-Rāma Traders", "Company-Rāma Traders"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(Drive::company_folder_name(c.code), c.folder);
        const QString id = backups_folder(c.code);
        const auto root = drive_.find("Orv Accounting", "root");
        ASSERT_TRUE(root);
        const auto company = drive_.find(c.folder, root->id);
        ASSERT_TRUE(company);
        const auto backups = drive_.find("Backups", company->id);
        ASSERT_TRUE(backups);
        EXPECT_EQ(backups->id, id);
        EXPECT_EQ(backups->mime_type, FOLDER_MIME);

        // Asked again, every level is found by name: nothing is created.
        const int creates = drive_.count("POST", "/drive/v3/files");
        EXPECT_EQ(backups_folder(c.code), id);
        EXPECT_EQ(drive_.count("POST", "/drive/v3/files"), creates);
    }
    int roots = 0;
    for (const auto& f : drive_.files()) roots += f.name == "Orv Accounting";
    EXPECT_EQ(roots, 1);

    // The queries as Drive documents them, the root level included.
    const auto first = drive_.requests().front();
    EXPECT_EQ(first.item("q"),
              "name = 'Orv Accounting' and mimeType = 'application/vnd.google-apps.folder' and "
              "trashed = false and 'root' in parents");
    EXPECT_EQ(first.item("spaces"), "drive");
}

TEST_F(GoogleDrive, FolderTreeNeedsAConnectionAndReportsWhichLevelFailed) {
    EXPECT_EQ(service().get_or_create_backup_folder().error,
              QString("Not authenticated with Google Drive."));
    sign_in();
    drive_.fail_next("POST", "/drive/v3/files", 403, 1);
    EXPECT_EQ(service().get_or_create_backup_folder().error,
              QString("Failed to create root 'Orv Accounting' folder."));
    // With the root in place, the company level is the one that fails.
    EXPECT_FALSE(backups_folder().isEmpty());
    drive_.fail_next("POST", "/drive/v3/files", 403, 1);
    const auto second = service().get_or_create_backup_folder("ACME & Co.");
    EXPECT_EQ(second.error, QString("Failed to create company folder 'Company-ACME  Co'."));
}

TEST_F(GoogleDrive, UploadIsResumableInChunksWithTheArchivesProperties) {
    sign_in();
    const qint64 size = 3 * 256 * 1024 + 1000;
    const fs::path file = archive("backup_Company-001_20260305_083709.orvbackup", size);
    std::vector<int> percents;
    std::vector<QString> texts;
    const QJsonObject extra{{"checksum", QString(64, 'a')},
                            {"schema_version", "1.0.0"},
                            {"app_version", "1.0.0"},
                            {"timestamp", "2026-03-05T03:07:09"}};
    const auto r =
        service().upload_backup(file, "Company-001", extra, [&](int percent, const QString& text) {
            percents.push_back(percent);
            texts.push_back(text);
        });
    ASSERT_TRUE(r.success) << r.error.toStdString();
    const auto stored = drive_.file(r.file_id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->content == pattern(size, 1));
    EXPECT_EQ(stored->name, "backup_Company-001_20260305_083709.orvbackup");
    EXPECT_EQ(stored->parents, QStringList{backups_folder()});
    EXPECT_EQ(stored->description, "Orvessa ERP Encrypted Cloud Backup for Company-001");
    EXPECT_EQ(stored->mime_type, "application/octet-stream");
    EXPECT_EQ(stored->app_properties, (QJsonObject{{"app", "Orvessa_ERP"},
                                                   {"company_code", "Company-001"},
                                                   {"checksum", QString(64, 'a')},
                                                   {"schema_version", "1.0.0"},
                                                   {"app_version", "1.0.0"},
                                                   {"timestamp", "2026-03-05T03:07:09"}}));

    // Four chunks: three answered 308 with the range so far, the last with the file.
    std::vector<QByteArray> ranges;
    for (const auto& q : drive_.requests()) {
        if (q.method != "PUT") continue;
        ranges.push_back(q.header("content-range"));
        EXPECT_TRUE(q.header("authorization").isEmpty());
    }
    EXPECT_EQ(ranges, (std::vector<QByteArray>{
                          "bytes 0-262143/787432", "bytes 262144-524287/787432",
                          "bytes 524288-786431/787432", "bytes 786432-787431/787432"}));
    EXPECT_EQ(percents, (std::vector<int>{33, 66, 99, 100}));
    EXPECT_EQ(texts.front(), "Uploading to Google Drive... 33%");

    const QJsonObject config = read_json(config_file());
    EXPECT_EQ(config["last_backup_status"].toString(), "SUCCESS");
    EXPECT_EQ(config["last_backup_file"].toString(),
              "backup_Company-001_20260305_083709.orvbackup");
    EXPECT_EQ(config["last_backup_time"].toString().size(), 19);

    // A second upload finds the three folders and creates none.
    drive_.clear_requests();
    const auto again =
        service().upload_backup(archive("second.orvbackup", 5000, 2), "Company-001", {}, {});
    ASSERT_TRUE(again.success) << again.error.toStdString();
    EXPECT_EQ(drive_.count("POST", "/drive/v3/files"), 0);
    EXPECT_EQ(drive_.count("POST", "/upload/drive/v3/files"), 1);
}

TEST_F(GoogleDrive, UploadCutOffMidChunkResumesFromWhatTheServerHolds) {
    sign_in();
    const qint64 size = 4 * 256 * 1024 + 77;
    drive_.drop_upload_after(100000, 3);
    const auto r =
        service().upload_backup(archive("cut.orvbackup", size, 3), "Company-001", {}, {});
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_TRUE(drive_.file(r.file_id)->content == pattern(size, 3));
    int dropped = 0, status_queries = 0;
    for (const auto& q : drive_.requests()) {
        dropped += q.dropped;
        status_queries += q.method == "PUT" && q.header("content-range") == "bytes */1048653";
    }
    EXPECT_EQ(dropped, 3);
    EXPECT_GE(status_queries, 1);
}

TEST_F(GoogleDrive, UploadThatKeepsFailingGivesUpAndLeavesTheLastBackupNote) {
    sign_in();
    drive_.drop_upload_after(10, 100);
    const auto r =
        service().upload_backup(archive("never.orvbackup", 300000), "Company-001", {}, {});
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(read_json(config_file()).contains("last_backup_status"));
}

TEST_F(GoogleDrive, UploadRefusals) {
    const fs::path file = archive("a.orvbackup", 1000);
    EXPECT_EQ(
        service()
            .upload_backup(get_settings().BASE_DIR / "missing.orvbackup", "Company-001", {}, {})
            .error,
        "Backup file does not exist at: " +
            QString::fromStdString((get_settings().BASE_DIR / "missing.orvbackup").string()));
    EXPECT_EQ(service().upload_backup(file, "Company-001", {}, {}).error,
              "Google Drive is not connected.");

    sign_in();
    drive_.fail_next("GET", "/drive/v3/files", 403, 1);
    EXPECT_EQ(service().upload_backup(file, "Company-001", {}, {}).error,
              "Could not access Google Drive backup folder: Failed to create root 'Orv "
              "Accounting' folder.");

    // A full Drive is said plainly and not retried.
    drive_.set_storage_full(true);
    drive_.clear_requests();
    const auto full = service().upload_backup(file, "Company-001", {}, {});
    EXPECT_FALSE(full.success);
    EXPECT_EQ(full.error,
              "Google Drive API error: The user's Drive storage quota has been exceeded.");
    EXPECT_EQ(drive_.count("POST", "/upload/drive/v3/files"), 1);
    EXPECT_FALSE(read_json(config_file()).contains("last_backup_file"));
}

TEST_F(GoogleDrive, RetentionDeletesExactlyTheOldestBeyondTheKeepCount) {
    struct Case {
        QJsonValue keep_backups;
        int existing;
        int deleted;
    };
    const Case cases[] = {
        {7, 7, 1}, {0, 30, 1}, {0, 29, 0}, {QJsonValue(QJsonValue::Undefined), 30, 1}, {3, 6, 4}};
    sign_in();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        const QString code = QString("Company-%1").arg(++round);
        const QString folder = backups_folder(code);
        // Another company's backup and a file beside the folder stay untouched.
        const QString other = drive_.add_file("other.orvbackup", backups_folder("Elsewhere"), "x");
        std::vector<QString> ids;
        for (int i = 0; i < c.existing; ++i)
            ids.push_back(drive_.add_file(QString("old_%1.orvbackup").arg(i), folder, "old"));
        QJsonObject config = service().get_config();
        if (c.keep_backups.isUndefined()) {
            config.remove("keep_backups");
        } else {
            config["keep_backups"] = c.keep_backups;
        }
        service().save_config(config);

        const auto r = service().upload_backup(archive("new.orvbackup", 2000, round), code, {}, {});
        ASSERT_TRUE(r.success) << r.error.toStdString();
        for (int i = 0; i < c.existing; ++i) {
            EXPECT_EQ(bool(drive_.file(ids[i])), i >= c.deleted) << i;
        }
        EXPECT_TRUE(drive_.file(r.file_id));
        EXPECT_TRUE(drive_.file(other));
    }
    EXPECT_EQ(service().enforce_retention("Company-1", 7).deleted, 0);
    EXPECT_EQ(service().enforce_retention("Company-5", 2).deleted, 1);
}

TEST_F(GoogleDrive, ListingGivesNewestFirstWithPropertiesOrDrivesOwnValues) {
    EXPECT_TRUE(service().list_backups().empty());
    sign_in();
    const QString folder = backups_folder();
    drive_.add_file("plain.orvbackup", folder, QByteArray(1572864, 'p'));
    const auto up =
        service().upload_backup(archive("tagged.orvbackup", 4096), "Company-001",
                                {{"checksum", QString(64, 'c')}, {"schema_version", "2.0.0"}}, {});
    ASSERT_TRUE(up.success);
    const auto list = service().list_backups();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, up.file_id);
    EXPECT_EQ(list[0].google_file_id, up.file_id);
    EXPECT_EQ(list[0].filename, "tagged.orvbackup");
    EXPECT_EQ(list[0].file_name, "tagged.orvbackup");
    EXPECT_EQ(list[0].size_bytes, 4096);
    EXPECT_EQ(list[0].checksum, QString(64, 'c'));
    EXPECT_EQ(list[0].schema_version, "2.0.0");
    EXPECT_EQ(list[0].application_version, "1.0.0");
    EXPECT_TRUE(list[0].created_at.endsWith('Z'));
    EXPECT_EQ(list[1].size_mb, 1.5);
    EXPECT_EQ(list[1].checksum.size(), 32);  // Drive's MD5 when no property says
    EXPECT_EQ(list[1].company_code, "Company-001");
    EXPECT_EQ(list[1].schema_version, "1.0.0");

    const auto listed = drive_.requests().back();
    EXPECT_EQ(listed.item("q"), "'" + folder + "' in parents and trashed = false");
    EXPECT_EQ(listed.item("orderBy"), "createdTime desc");
    EXPECT_EQ(listed.item("pageSize"), "100");
    EXPECT_EQ(listed.item("fields"),
              "files(id, name, size, createdTime, description, appProperties, md5Checksum)");

    // A failure is an empty list, logged.
    drive_.fail_next("GET", "/drive/v3/files", 404, 10);
    EXPECT_TRUE(service().list_backups().empty());
    EXPECT_NE(logs().find("Failed to list Google Drive backups: "), std::string::npos);
}

TEST_F(GoogleDrive, DownloadWritesTheWholeFileOrNothing) {
    sign_in();
    const QByteArray content = pattern(2 * 1048576 + 5, 9);
    const QString id = drive_.add_file("x.orvbackup", backups_folder(), content);
    const fs::path dir = get_settings().BASE_DIR / "incoming";
    fs::remove_all(dir);
    std::vector<int> percents;
    const auto ok = service().download_backup(
        id, dir / "x.orvbackup", [&](int p, const QString&) { percents.push_back(p); });
    ASSERT_TRUE(ok.success) << ok.error.value_or("").toStdString();
    EXPECT_TRUE(test::read_file(dir / "x.orvbackup") == content.toStdString());
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(drive_.requests().back().item("alt"), "media");

    // Cut off half way on every attempt: nothing at the destination, no stray file.
    drive_.drop_download_after(1048576 + 10, 10);
    const auto cut = service().download_backup(id, dir / "y.orvbackup");
    EXPECT_FALSE(cut.success);
    EXPECT_FALSE(fs::exists(dir / "y.orvbackup"));
    // An existing file is not touched by a failed download either.
    const auto missing = service().download_backup("doesNotExist", dir / "x.orvbackup");
    EXPECT_FALSE(missing.success);
    EXPECT_EQ(missing.error, QString("Google Drive API error: File not found: doesNotExist."));
    EXPECT_TRUE(test::read_file(dir / "x.orvbackup") == content.toStdString());
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_NE(logs().find("Failed to download Google Drive backup (doesNotExist): "),
              std::string::npos);

    // Cut off once: the retry fetches it whole.
    drive_.drop_download_after(1000, 1);
    EXPECT_TRUE(service().download_backup(id, dir / "z.orvbackup").success);
    EXPECT_TRUE(test::read_file(dir / "z.orvbackup") == content.toStdString());
}

TEST_F(GoogleDrive, AFileIdThatIsNotOneNeverReachesAUrlOrAFileName) {
    sign_in();
    drive_.clear_requests();
    for (const QString bad : {"../../etc/passwd", "abc?alt=media", "a b", "", "x/y", "ä"}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(service().download_backup(bad, get_settings().BASE_DIR / "out.bin").success);
        const auto del = service().delete_backup(bad);
        EXPECT_FALSE(del.success);
        EXPECT_TRUE(del.error->endsWith("is not a Google Drive file id."));
    }
    EXPECT_TRUE(drive_.requests().empty());
    EXPECT_FALSE(fs::exists(get_settings().BASE_DIR / "out.bin"));
}

TEST_F(GoogleDrive, DeleteRemovesTheFilePermanently) {
    EXPECT_EQ(service().delete_backup("abc").error, QString("Google Drive is not connected."));
    sign_in();
    const QString id = drive_.add_file("d.orvbackup", backups_folder(), "d");
    EXPECT_TRUE(service().delete_backup(id).success);
    EXPECT_FALSE(drive_.file(id));
    EXPECT_EQ(drive_.requests().back().method, "DELETE");
    EXPECT_FALSE(service().delete_backup(id).success);
}

TEST_F(GoogleDrive, AnExpiredTokenIsRefreshedOnceAndTheRequestRetried) {
    // Expired by its date: refreshed before the request.
    sign_in(true);
    EXPECT_TRUE(service().is_connected());
    EXPECT_EQ(drive_.count("POST", "/token"), 1);
    const auto renewed =
        DriveCredentials::from_json_text(store_->entry("gdrive_oauth_token")->toUtf8(), nullptr);
    ASSERT_TRUE(renewed);
    EXPECT_TRUE(renewed->valid(QDateTime::currentDateTimeUtc()));

    // Refused by the server (revoked, clock skew): one refresh, one retry.
    drive_.expire_access_tokens();
    drive_.clear_requests();
    EXPECT_FALSE(backups_folder().isEmpty());
    EXPECT_EQ(drive_.count("POST", "/token"), 1);
    const auto seen = drive_.requests();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/drive/v3/files");
    EXPECT_EQ(seen[1].path, "/token");
    EXPECT_EQ(seen[2].item("q"), seen[0].item("q"));
    EXPECT_EQ(seen[1].body.contains("grant_type=refresh_token"), true);

    // A refresh the server refuses ends in the 401, without a loop; the
    // stored token stays as it was.
    const QString before = *store_->entry("gdrive_oauth_token");
    drive_.expire_access_tokens();
    drive_.refuse_refresh(true);
    drive_.clear_requests();
    const auto r = service().test_connection();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message,
              "Google Drive connection test failed: Google Drive API error: Request had invalid "
              "authentication credentials.");
    EXPECT_EQ(drive_.count("POST", "/token"), 1);
    EXPECT_EQ(drive_.count("GET", "/drive/v3/about"), 1);
    EXPECT_EQ(*store_->entry("gdrive_oauth_token"), before);
    EXPECT_NE(logs().find("Failed to refresh Google Drive token: "), std::string::npos);

    // Expired and not refreshable: not connected.
    sign_in(true);
    EXPECT_FALSE(service().is_connected());
}

TEST_F(GoogleDrive, ServerErrorsAreRetriedWithBackOffWithinALimit) {
    sign_in();
    drive_.fail_next("GET", "/drive/v3/about", 503, 2);
    EXPECT_TRUE(service().test_connection().success);
    EXPECT_EQ(drive_.count("GET", "/drive/v3/about"), 3);

    drive_.clear_requests();
    drive_.fail_next("GET", "/drive/v3/about", 500, 4);
    const auto r = service().test_connection();
    EXPECT_EQ(r.message,
              "Google Drive connection test failed: Google Drive API error: Internal Error");
    EXPECT_EQ(drive_.count("GET", "/drive/v3/about"), 4);  // the first try and three retries

    // Client errors are not retried.
    drive_.clear_requests();
    drive_.fail_next("GET", "/drive/v3/about", 404, 100);
    EXPECT_FALSE(service().test_connection().success);
    EXPECT_EQ(drive_.count("GET", "/drive/v3/about"), 1);
}

TEST_F(GoogleDrive, ASilentServerTimesOutWithAnErrorNotAHang) {
    sign_in();
    Drive::Options o = options();
    o.timeout = 300ms;
    o.max_retries = 1;
    Drive slow(vault_.get(), {}, o);
    drive_.delay_next("GET", "/drive/v3/about", 5s, 2);
    const auto start = std::chrono::steady_clock::now();
    const auto r = slow.test_connection();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(
        r.message,
        "Google Drive connection test failed: Google Drive did not answer within 0.3 seconds.");

    // Nobody listening at all.
    o.api_url = "http://127.0.0.1:1/drive/v3";
    Drive nowhere(vault_.get(), {}, o);
    const auto refused = nowhere.test_connection();
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.message.startsWith(
        "Google Drive connection test failed: Could not reach Google Drive: "))
        << refused.message.toStdString();
}

TEST_F(GoogleDrive, WorksOnWorkerThreads) {
    // Workers call it on their own threads, with no event loop of their own running.
    sign_in();
    const fs::path file = archive("threaded.orvbackup", 300000, 4);
    BackupUploader::Result from_std;
    std::thread worker([&] { from_std = service().upload_backup(file, "Company-001", {}, {}); });
    worker.join();
    ASSERT_TRUE(from_std.success) << from_std.error.toStdString();

    std::size_t listed = 0;
    std::unique_ptr<QThread> qt(QThread::create([&] { listed = service().list_backups().size(); }));
    qt->start();
    ASSERT_TRUE(qt->wait(30000));
    EXPECT_EQ(listed, 1u);
}

TEST_F(GoogleDrive, ConnectStoresTheTokenInTheVaultAndTheAccountInTheConfig) {
    EXPECT_EQ(service().connect().message, "Google sign-in is not available in this program.");
    EXPECT_EQ(service([](const QJsonObject&, quint16) { return AuthorizationOutcome{}; })
                  .connect()
                  .message,
              "Authorization was cancelled or returned no credentials.");

    QJsonObject seen_client;
    quint16 seen_port = 1;
    Drive s = service([&](const QJsonObject& client, quint16 port) {
        seen_client = client;
        seen_port = port;
        return AuthorizationOutcome{drive_.credentials(), {}};
    });
    const auto r = s.connect(std::nullopt, 0);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Successfully connected Google Drive account (owner@example.com)!");
    EXPECT_EQ(seen_port, 0);
    EXPECT_TRUE(seen_client["installed"].toObject().contains("client_id"));
    EXPECT_TRUE(store_->entry("gdrive_oauth_token"));
    EXPECT_TRUE(s.is_connected());
    const QJsonObject config = read_json(config_file());
    EXPECT_EQ(config["enabled"], true);
    EXPECT_EQ(config["connected_account_email"], "owner@example.com");
    EXPECT_EQ(config["connected_account_name"], "Shop Owner");
    EXPECT_EQ(audit_rows("GDriveConnect"), 1);
    EXPECT_EQ(s.test_connection().message,
              "Google Drive API connection verified! Connected as: owner@example.com");
    ASSERT_TRUE(s.get_connected_account());
    EXPECT_EQ(s.get_connected_account()->name, "Shop Owner");

    // When Drive cannot say, the account recorded at connection is given.
    drive_.fail_next("GET", "/drive/v3/about", 403, 1);
    const auto account = s.get_connected_account();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->email, "owner@example.com");

    // A backup, a refresh and a listing later, no token is in a log or the configuration.
    ASSERT_TRUE(s.upload_backup(archive("t.orvbackup", 3000), "Company-001", {}, {}).success);
    drive_.expire_access_tokens();
    EXPECT_EQ(s.list_backups().size(), 1u);
    const std::string everything = logs() + test::read_file(config_file());
    const QStringList tokens = drive_.issued_tokens();
    ASSERT_GE(tokens.size(), 3);
    for (const QString& t : tokens) {
        EXPECT_EQ(everything.find(t.toStdString()), std::string::npos) << t.toStdString();
    }
    EXPECT_EQ(everything.find(test::FakeGoogleDrive::CLIENT_SECRET), std::string::npos);
}

// The whole sign-in as the program runs it: the browser (played here) is sent
// to the authorisation page, comes back to the loopback listener, the code is
// exchanged with its PKCE verifier, and the token is kept in the vault only.
TEST_F(GoogleDrive, SignInThroughTheBrowserKeepsTheTokenInTheVaultOnly) {
    QNetworkAccessManager browser;
    std::unique_ptr<QNetworkReply> page;
    GoogleOAuthFlowOptions quick;
    quick.timeout = 10s;
    quick.token_request_timeout = 5s;
    Drive s = service(make_browser_authorizer(
        [&](const QUrl& url) {
            page.reset(browser.get(QNetworkRequest(url)));
            return true;
        },
        quick));
    const QJsonObject client{
        {"installed", QJsonObject{{"client_id", test::FakeGoogleDrive::CLIENT_ID},
                                  {"client_secret", test::FakeGoogleDrive::CLIENT_SECRET},
                                  {"auth_uri", drive_.auth_url()},
                                  {"token_uri", drive_.token_url()},
                                  {"redirect_uris", QJsonArray{"http://127.0.0.1"}}}}};
    const auto r = s.connect(client, 0);
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_TRUE(s.is_connected());
    const auto stored = store_->entry("gdrive_oauth_token");
    ASSERT_TRUE(stored);
    const auto credentials = DriveCredentials::from_json_text(stored->toUtf8(), nullptr);
    ASSERT_TRUE(credentials);
    EXPECT_FALSE(credentials->refresh_token.isEmpty());
    EXPECT_EQ(credentials->token_uri, drive_.token_url());

    ASSERT_TRUE(
        s.upload_backup(archive("signed-in.orvbackup", 2000), "Company-001", {}, {}).success);
    const std::string everything = logs() + test::read_file(config_file());
    for (const QString& t : drive_.issued_tokens()) {
        EXPECT_EQ(everything.find(t.toStdString()), std::string::npos) << t.toStdString();
    }
    EXPECT_EQ(everything.find(credentials->refresh_token.toStdString()), std::string::npos);
}

TEST_F(GoogleDrive, DisconnectClearsTokenAndAccountAndDeletesOnlyWhenConnected) {
    sign_in();
    const auto up = service().upload_backup(archive("keep.orvbackup", 100), "Company-001", {}, {});
    ASSERT_TRUE(up.success);
    QJsonObject config = service().get_config();
    config["enabled"] = true;
    config["connected_account_email"] = "owner@example.com";
    config["connected_account_name"] = "Shop Owner";
    service().save_config(config);

    // A token that can no longer be refreshed: not connected.
    sign_in(true);
    drive_.refuse_refresh(true);
    drive_.clear_requests();
    const auto r = service().disconnect(true, QString("Company-001"));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Google Drive disconnected successfully.");
    EXPECT_EQ(drive_.count("DELETE", "/"), 0);
    EXPECT_TRUE(drive_.file(up.file_id));
    EXPECT_FALSE(store_->entry("gdrive_oauth_token"));
    config = read_json(config_file());
    EXPECT_EQ(config["enabled"], false);
    EXPECT_TRUE(config["connected_account_email"].isNull());
    EXPECT_TRUE(config["connected_account_name"].isNull());
    EXPECT_EQ(audit_rows("GDriveDisconnect"), 1);

    // Connected, the company's backups go first; another company's stay.
    drive_.refuse_refresh(false);
    sign_in();
    const QString other = drive_.add_file("other.orvbackup", backups_folder("ACME"), "o");
    EXPECT_TRUE(service().disconnect(true, QString("Company-001")).success);
    EXPECT_FALSE(drive_.file(up.file_id));
    EXPECT_TRUE(drive_.file(other));
}

TEST_F(GoogleDrive, ConfigurationLivesUnderTheBaseDirAndSurvivesCorruption) {
    EXPECT_EQ(Drive::Options::from_settings().config_file, config_file());
    Drive s = service();
    const QJsonObject defaults = s.get_config();
    EXPECT_EQ(defaults["enabled"], false);
    EXPECT_EQ(defaults["auto_backup_enabled"], true);
    EXPECT_EQ(defaults["frequency"], "Daily");
    EXPECT_EQ(defaults["preferred_time"], "02:00");
    EXPECT_EQ(defaults["keep_backups"], 30);
    EXPECT_EQ(defaults["custom_client_config_path"], "");
    EXPECT_TRUE(defaults["last_backup_time"].isNull());

    for (const char* corrupt : {"{\"frequency\": \"Weekly\"", "[1, 2]", "\xff\xfe"}) {
        fs::create_directories(config_file().parent_path());
        std::ofstream(config_file(), std::ios::trunc) << corrupt;
        EXPECT_EQ(s.get_config(), defaults) << corrupt;
    }
    EXPECT_NE(logs().find("Failed to read GDrive config: "), std::string::npos);
    QJsonObject weekly = s.get_config();
    weekly["frequency"] = "Weekly";
    s.save_config(weekly);
    EXPECT_EQ(read_json(config_file())["frequency"], "Weekly");
    EXPECT_EQ(read_json(config_file()).size(), defaults.size());

    // Keys this program does not know are kept through every writer.
    std::ofstream(config_file(), std::ios::trunc)
        << R"({"frequency": "Manual Only", "note": "mine"})";
    EXPECT_EQ(s.get_config()["frequency"], "Manual Only");
    EXPECT_EQ(s.get_config()["keep_backups"], 30);
    sign_in();
    ASSERT_TRUE(s.upload_backup(archive("n.orvbackup", 10), "Company-001", {}, {}).success);
    const std::string text = test::read_file(config_file());
    EXPECT_EQ(read_json(config_file())["note"], "mine");
    EXPECT_NE(text.find("\n    \"frequency\": \"Manual Only\""), std::string::npos) << text;
}

TEST_F(GoogleDrive, TheClientConfigurationIsTheCustomFileElseTheBuiltInOne) {
    Drive s = service();
    const QJsonObject built_in = s.get_client_config();
    const QJsonObject installed = built_in["installed"].toObject();
    for (const char* key : {"client_id", "project_id", "auth_uri", "token_uri",
                            "auth_provider_x509_cert_url", "client_secret", "redirect_uris"}) {
        EXPECT_TRUE(installed.contains(key)) << key;
    }
    EXPECT_EQ(installed["token_uri"], get_settings().GOOGLE_OAUTH_TOKEN_URL);

    const fs::path custom = get_settings().BASE_DIR / "client_secret.json";
    std::ofstream(custom) << R"({"installed": {"client_id": "mine.apps.googleusercontent.com"}})";
    QJsonObject config = s.get_config();
    config["custom_client_config_path"] = "  " + QString::fromStdString(custom.string()) + " ";
    s.save_config(config);
    EXPECT_EQ(s.get_client_config()["installed"].toObject()["client_id"],
              "mine.apps.googleusercontent.com");

    std::ofstream(custom, std::ios::trunc) << "not json";
    EXPECT_EQ(s.get_client_config(), built_in);
    EXPECT_NE(logs().find("Could not load custom client config from "), std::string::npos);
}

TEST_F(GoogleDrive, BackupServiceUploadsItsArchiveWithTheArchivesProperties) {
    sign_in();
    const std::int64_t company = make_company("Alpha Traders");
    auto drive = std::make_shared<Drive>(vault_.get(), DriveAuthorizer{}, options());
    BackupService backups(std::nullopt, vault_.get(), drive);
    const auto made =
        backups.create_backup(std::nullopt, std::nullopt, "Company-001", company, "tester", true);
    ASSERT_TRUE(made.success) << made.message.value_or("").toStdString();
    EXPECT_FALSE(made.message) << made.message->toStdString();
    const auto meta = backups.read_backup_metadata(made.archive_path.toStdString());
    ASSERT_TRUE(meta.metadata);

    const auto list = drive->list_backups();
    ASSERT_EQ(list.size(), 1u);
    const auto stored = drive_.file(list[0].id);
    const QJsonObject props = stored->app_properties;
    EXPECT_EQ(props["app"], "Orvessa_ERP");
    EXPECT_EQ(props["company_code"], "Company-001");
    EXPECT_EQ(props["checksum"], (*meta.metadata)["encrypted_sha256"]);
    EXPECT_EQ(props["schema_version"], "1.0.0");
    EXPECT_EQ(props["app_version"], "1.0.0");
    EXPECT_EQ(props["timestamp"], (*meta.metadata)["created_at"]);
    EXPECT_TRUE(stored->content.toStdString() == test::read_file(made.archive_path.toStdString()));
    EXPECT_EQ(session().scalar("SELECT google_file_id FROM cloud_backups"), DbValue(list[0].id));
}

// The sign-in's side of the fake: the consent page redirects with a code and
// the state, and the code is exchanged once, only with the PKCE verifier.
TEST(FakeGoogleDriveSignIn, CodesAreBoundToTheirChallengeAndServeOnce) {
    test::FakeGoogleDrive drive;
    const DriveHttpClient http(5s);
    const QString verifier = "a-verifier-of-enough-length-0123456789-abcdefghijklmnop";
    const QByteArray challenge =
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QUrl consent(drive.auth_url());
    consent.setQuery(
        "response_type=code&client_id=fake&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%"
        "2Fcb&state=st4te&code_challenge=" +
        QString::fromLatin1(challenge) + "&code_challenge_method=S256");
    // The test plays the browser: it reads the redirect instead of following it.
    DriveHttpRequest ask{"GET", consent, {}, {}, false};
    const DriveHttpResponse redirected = http.send(ask);
    ASSERT_EQ(redirected.status, 302);
    const QUrlQuery back(QUrl(QString::fromLatin1(*redirected.header("Location"))));
    EXPECT_EQ(back.queryItemValue("state"), "st4te");
    const QString code = back.queryItemValue("code", QUrl::FullyDecoded);

    const auto exchange = [&](const QString& with_verifier) {
        QUrlQuery form;
        for (const auto& [k, v] : std::vector<std::pair<QString, QString>>{
                 {"grant_type", "authorization_code"},
                 {"code", code},
                 {"code_verifier", with_verifier},
                 {"redirect_uri", "http://127.0.0.1:5555/cb"},
                 {"client_id", test::FakeGoogleDrive::CLIENT_ID},
                 {"client_secret", test::FakeGoogleDrive::CLIENT_SECRET}}) {
            form.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        }
        return http.send({"POST",
                          QUrl(drive.token_url()),
                          {{"Content-Type", "application/x-www-form-urlencoded"}},
                          form.query(QUrl::FullyEncoded).toLatin1()});
    };
    const DriveHttpResponse wrong = exchange("not-the-verifier");
    EXPECT_EQ(wrong.status, 400);
    EXPECT_TRUE(wrong.body.contains("invalid_grant"));
    // A refused exchange spends the code, as Google's does.
    EXPECT_EQ(exchange(verifier).status, 400);

    const QString fresh =
        drive.issue_authorization_code(QString::fromLatin1(challenge), "http://127.0.0.1:5555/cb");
    QUrlQuery form;
    form.addQueryItem("grant_type", "authorization_code");
    form.addQueryItem("code", QString::fromLatin1(QUrl::toPercentEncoding(fresh)));
    form.addQueryItem("code_verifier", verifier);
    form.addQueryItem("redirect_uri",
                      QString::fromLatin1(QUrl::toPercentEncoding("http://127.0.0.1:5555/cb")));
    form.addQueryItem("client_id", test::FakeGoogleDrive::CLIENT_ID);
    form.addQueryItem("client_secret", test::FakeGoogleDrive::CLIENT_SECRET);
    const DriveHttpResponse granted =
        http.send({"POST",
                   QUrl(drive.token_url()),
                   {{"Content-Type", "application/x-www-form-urlencoded"}},
                   form.query(QUrl::FullyEncoded).toLatin1()});
    ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
    const QJsonObject tokens = QJsonDocument::fromJson(granted.body).object();
    EXPECT_TRUE(drive.issued_tokens().contains(tokens["access_token"].toString()));
    EXPECT_TRUE(drive.issued_tokens().contains(tokens["refresh_token"].toString()));
    EXPECT_EQ(tokens["scope"], DRIVE_FILE_SCOPE);
}

}  // namespace
}  // namespace orv
