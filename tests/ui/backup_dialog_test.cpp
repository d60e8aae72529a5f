// The backup workers and the backup dialog against a loopback Google Drive:
// connecting, backing up with one rising progress bar, listing, restoring,
// deleting, the schedule, the key, one backup at a time, and the main window
// reopening the books after a restore.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

#include "app/config/settings.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/database/scoped_session.h"
#include "app/services/auth_service.h"
#include "app/services/backup_service.h"
#include "app/services/google_drive_backup_service.h"
#include "app/services/security_vault.h"
#include "app/ui/dialogs/backup_dialog.h"
#include "app/ui/pages/settings/company_profile_tab.h"
#include "app/ui/pages/settings_page.h"
#include "app/ui/startup_sequence.h"
#include "app/ui/windows/main_window.h"
#include "app/ui/workers/backup_workers.h"
#include "app/ui/workers/running_operations.h"
#include "app/utils/fernet.h"
#include "app/utils/formatters.h"
#include "app/utils/logger.h"
#include "master_pages_fixture.h"
#include "support/books_test.h"
#include "support/fake_credential_store.h"
#include "support/fake_google_drive.h"
#include "support/provisioned_book.h"
#include "ui_test_support.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Drive = GoogleDriveBackupService;

// The user's browser: follows the sign-in page's redirects back to the
// program's loopback listener, without blocking the interface thread.
class BrowserPrompts : public test::FakePrompts {
public:
    // Records the URL and sends a GET request through this object's own network manager, then
    // returns true at once, as a browser launch would. The sign-in flow then continues
    // asynchronously while the interface thread keeps processing events.
    bool open_url(const QUrl& url) override {
        opened.push_back(url);
        QNetworkReply* reply = network_.get(QNetworkRequest(url));
        // The reply's body is never read; deleting it on finished stops replies from piling up.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return true;
    }

private:
    // As a member, the manager lives as long as the prompts object, so its requests outlive the
    // open_url call that sent them.
    QNetworkAccessManager network_;
};

// Returns an empty array when the file cannot be opened, so two missing files compare equal.
QByteArray file_bytes(const fs::path& p) {
    QFile f(QString::fromStdString(p.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class BackupDialogTest : public test::BooksTest {
protected:
    // Each test starts with no Drive config and no backup folder, a fresh fake credential store, a
    // services factory aimed at the fake drive, and browser-like prompts.
    void SetUp() override {
        BooksTest::SetUp();
        test::start_test_logging();
        // The texts below name the provisioned company by its code.
        ASSERT_EQ(BackupDialog::company_code_for(company_id_), "Company-001");
        std::error_code ec;
        // The error_code overloads make a file or folder that is already missing count as no
        // error.
        fs::remove(get_settings().BASE_DIR / Drive::CONFIG_FILE, ec);
        fs::remove_all(get_settings().BACKUP_DIR(), ec);  // the tests share one BASE_DIR
        store_ = std::make_shared<test::FakeCredentialStore>();
        vault().use_store(store_);
        // The program calls this factory with its own authorizer. Each call builds a Drive service
        // on the fake drive's URLs and a BackupService that uploads through that service and waits
        // up to 20 s for the lock. backup_fault_ is read when the factory runs, so a test must set
        // it before a worker or dialog builds its services.
        set_backup_services_factory([this](DriveAuthorizer authorizer) {
            BackupServices s;
            s.drive = std::make_shared<Drive>(nullptr, std::move(authorizer), options());
            s.backup = std::make_shared<BackupService>(std::nullopt, nullptr, s.drive);
            s.backup->set_lock_wait(20s);
            if (backup_fault_) s.backup->set_fault_hook(backup_fault_);
            return s;
        });
        // Installed globally, so every box, save path, confirmation and opened URL goes through
        // this fake.
        prompts_ = std::make_shared<BrowserPrompts>();
        Prompts::set(prompts_);
    }
    // wait_all comes first so no worker thread still uses the prompts, factory or credential store
    // while they are replaced.
    void TearDown() override {
        RunningOperations::instance().wait_all();
        Prompts::set(nullptr);
        set_backup_services_factory({});
        // A fresh, empty store keeps this test's token from reaching later tests.
        vault().use_store(std::make_shared<test::FakeCredentialStore>());
        BooksTest::TearDown();
    }

    // Points every endpoint at the fake drive. It also sets a 5 s timeout, one retry and
    // millisecond backoffs so failures show up quickly. Uploads go in 256 * 1024 = 262144-byte
    // chunks.
    Drive::Options options() const {
        Drive::Options o = Drive::Options::from_settings();
        o.api_url = drive_.api_url();
        o.upload_url = drive_.upload_url();
        o.token_url = drive_.token_url();
        o.timeout = 5s;
        o.max_retries = 1;
        o.backoff = 5ms;
        o.max_backoff = 10ms;
        o.chunk_size = 256 * 1024;
        return o;
    }
    // With an empty authorizer the service can still read and write the config and list backups,
    // without a browser sign-in.
    Drive drive_service() { return Drive(nullptr, {}, options()); }
    // Stores the fake drive's credentials as JSON under gdrive_oauth_token. The dialog then counts
    // as connected without the browser flow.
    void sign_in() {
        store_->put("gdrive_oauth_token", QString::fromUtf8(drive_.credentials().to_json_text()));
    }
    // Spins the event loop until `done` or a time-out.
    static bool wait_for(const std::function<bool()>& done, int ms = 60000) {
        // Processes events in slices of up to 20 ms until done holds or ms have passed (60 s by
        // default). done is checked again at the end, so a condition met during the last slice
        // still counts.
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // True once the dialog stops being busy, meaning its background operation and the boxes that
    // follow it are finished.
    static bool settle(BackupDialog& dialog) {
        return wait_for([&] { return !dialog.busy(); });
    }
    // Gives an empty string when the row or value is missing, so the isEmpty checks show whether
    // the books can still be read.
    QString company_name() {
        return value_as_text(session().scalar("SELECT name FROM companies WHERE id = ?",
                                              {DbValue(company_id_)}))
            .value_or(QString());
    }
    // Commits so the new name is on disk before a backup or restore compares against it.
    void rename_company(const QString& name) {
        session().execute("UPDATE companies SET name = ? WHERE id = ?",
                          {DbValue(name), DbValue(company_id_)});
        session().commit();
    }
    // Creates an archive for the given company code through the local backup path. A failure adds
    // the service's message to the test output and still returns the result.
    BackupService::BackupResult local_archive(const QString& code = "Company-001") {
        BackupService service;
        BackupService::BackupResult made;
        // Made off the interface thread, as the program makes them.
        std::thread worker([&] {
            made = service.create_backup(std::nullopt, std::nullopt, code, company_id_, "tester",
                                         false);
        });
        worker.join();
        EXPECT_TRUE(made.success) << made.message.value_or("").toStdString();
        return made;
    }
    // Keeps the boxes with this title in the order they were shown, so counts also catch boxes
    // that appeared twice.
    std::vector<test::FakePrompts::Shown> boxes(const QString& title) const {
        std::vector<test::FakePrompts::Shown> out;
        for (const auto& s : prompts_->shown)
            if (s.title == title) out.push_back(s);
        return out;
    }

    test::FakeGoogleDrive drive_;
    std::shared_ptr<test::FakeCredentialStore> store_;
    std::shared_ptr<BrowserPrompts> prompts_;
    // Called with a stage name at points in the backup; a test makes it throw to fail that stage.
    LiveDatabaseReplacer::FaultHook backup_fault_;
};

// ---- workers --------------------------------------------------------------------

TEST_F(BackupDialogTest, ABackupThatFailsWithoutATextReportsTheStandardFailure) {
    // Throws an error with empty text at the archive_written stage, so the worker has no message
    // of its own to report.
    backup_fault_ = [](std::string_view stage) {
        if (stage == "archive_written") throw std::runtime_error("");
    };
    // The worker is a raw pointer. It is deleted only after its thread has finished and the signal
    // has been recorded.
    auto* worker = new CloudBackupWorker("Company-001", company_id_, "Current_User", false);
    QSignalSpy ended(worker, &CloudBackupWorker::operation_finished);
    QSignalSpy progress(worker, &CloudBackupWorker::progress);
    worker->start();
    // Waits for both the thread to finish and the spy to record the signal, so the assertions and
    // the delete come after the worker's last emission.
    ASSERT_TRUE(wait_for([&] { return worker->isFinished() && ended.count() > 0; }));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended[0][0].toBool());
    // The second argument stays empty and the third carries the standard failure text that
    // replaces the empty error text.
    EXPECT_EQ(ended[0][1].toString(), "");
    EXPECT_EQ(ended[0][2].toString(), "Backup operation failed.");
    // The first progress report, at 5%, is sent before the failing stage.
    ASSERT_GE(progress.count(), 1);
    EXPECT_EQ(progress[0][0].toInt(), 5);
    EXPECT_EQ(progress[0][1].toString(), "Initializing backup process...");
    delete worker;
}

TEST_F(BackupDialogTest, ACloudRestoreWhoseDownloadFailsLeavesTheBooksAsTheyWere) {
    sign_in();
    // Closing the session lets the database file be compared byte for byte as it lies on disk.
    session().close();
    const fs::path db = get_settings().DB_PATH();
    const QByteArray before = file_bytes(db);
    // An unknown id and an id made of path parts; both must fail at the download with the same
    // opening words.
    const struct {
        const char* id;
        const char* error_start;
    } cases[] = {
        {"doesNotExist123", "Download failed: "},
        {"../../escape", "Download failed: "},  // never part of a file name
    };
    for (const auto& c : cases) {
        auto* worker = new CloudRestoreWorker(std::nullopt, QString(c.id), "Company-001");
        QSignalSpy ended(worker, &CloudRestoreWorker::operation_finished);
        worker->start();
        ASSERT_TRUE(wait_for([&] { return worker->isFinished() && ended.count() > 0; }));
        ASSERT_EQ(ended.count(), 1) << c.id;
        EXPECT_FALSE(ended[0][0].toBool());
        EXPECT_TRUE(ended[0][1].toString().startsWith(c.error_start))
            << ended[0][1].toString().toStdString();
        delete worker;
    }
    EXPECT_EQ(file_bytes(db), before);
    // Walks the whole base folder to prove that no file named after the "escape" id was written
    // anywhere.
    for (const auto& entry : fs::recursive_directory_iterator(get_settings().BASE_DIR)) {
        EXPECT_EQ(entry.path().filename().string().find("escape"), std::string::npos)
            << entry.path();
    }
    // The books can still be read after both failed restores.
    EXPECT_EQ(company_name().isEmpty(), false);
}

// The backup's own steps pass through unchanged up to 85. Upload percentages are then placed
// between 85 and 99: 0 gives 85, 50 gives 92, 100 gives 99. Only the completion message reaches
// 100, so the bar never falls back when the upload starts at 0.
TEST(BackupProgressScaleTest, TheUploadRisesFromWhereTheBackupLeftOff) {
    const QString up = "Uploading to Google Drive... %1%";
    const struct {
        int percent;
        QString message;
        int shown;
    } steps[] = {
        {5, "Initializing backup process...", 5},
        {70, "Encrypting backup archive with customer key...", 70},
        {85, "Uploading encrypted backup directly to Google Drive...", 85},
        {0, up.arg(0), 85},
        {50, up.arg(50), 92},
        {100, up.arg(100), 99},  // the upload's end is not the backup's
        {100, "Backup completed successfully!", 100},
    };
    BackupProgressScale scale;
    for (const auto& s : steps) {
        EXPECT_EQ(scale.map(s.percent, s.message), s.shown) << s.message.toStdString();
    }
    // A scale that never sees an upload message reports the backup's percentages unchanged.
    BackupProgressScale local;  // no upload: the backup's own percentages
    EXPECT_EQ(local.map(70, "Encrypting backup archive with customer key..."), 70);
    EXPECT_EQ(local.map(100, "Backup completed successfully!"), 100);
}

// ---- the dialog -----------------------------------------------------------------

TEST_F(BackupDialogTest, NotConnectedShowsTheLocalListOnlyAndStartsNoCloudBackup) {
    // One local archive, so the local table has a row while the cloud table stays empty.
    local_archive();
    BackupDialog dialog(nullptr, "Company-001", company_id_, false);
    EXPECT_EQ(dialog.badge->text(), "● Not Connected");
    EXPECT_EQ(dialog.account_label->text(), "Not Connected");
    EXPECT_EQ(dialog.connect_button->text(), "🔗 Connect Drive");
    EXPECT_FALSE(dialog.disconnect_button->isEnabled());
    EXPECT_FALSE(dialog.test_button->isEnabled());
    EXPECT_EQ(dialog.last_backup_label->text(), "Last Cloud Backup: Never (None)");
    EXPECT_EQ(dialog.cloud_table->rowCount(), 0);
    ASSERT_EQ(dialog.local_table->rowCount(), 1);
    EXPECT_TRUE(dialog.local_table->item(0, 0)->text().endsWith(".orvbackup"));
    EXPECT_TRUE(dialog.local_table->item(0, 1)->text().endsWith(" KB"));
    EXPECT_FALSE(dialog.vault_note->text().contains("Windows"));

    // Without a stored token, the cloud backup button only shows a box. It never starts an
    // operation and sends no upload POST to the fake drive.
    dialog.cloud_backup_button->click();
    EXPECT_EQ(prompts_->last_title(), "Not Connected");
    EXPECT_EQ(prompts_->last_text(), "Please connect your Google Drive account first.");
    EXPECT_FALSE(dialog.busy());
    EXPECT_TRUE(dialog.progress_strip->isHidden());
    EXPECT_EQ(drive_.count("POST", "/upload"), 0);

    // Refresh warns with both a box and a toast, and leaves the button with its idle text and
    // enabled.
    dialog.refresh_button->click();
    EXPECT_EQ(prompts_->last_title(), "Google Drive Not Connected");
    EXPECT_EQ(test::last_toast_text(&dialog),
              "warning: Google Drive is not connected. Please click 'Connect Drive' first.");
    EXPECT_EQ(dialog.refresh_button->text(), "🔄 Refresh List");
    EXPECT_TRUE(dialog.refresh_button->isEnabled());

    // Enter in a field presses nothing; Esc closes.
    dialog.show();
    dialog.time_edit->setFocus();
    const auto before = prompts_->shown.size();
    // The number of shown prompts is unchanged, so Return in the time field triggered no default
    // button.
    QTest::keyClick(dialog.time_edit, Qt::Key_Return);
    EXPECT_EQ(prompts_->shown.size(), before);
    EXPECT_FALSE(dialog.busy());
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(BackupDialogTest, LocalActionsNeedARowAndTheExportKeepsTheArchiveAndItsTime) {
    const auto made = local_archive();
    BackupDialog dialog(nullptr, "Company-001", company_id_, false);
    const struct {
        QPushButton* button;
        const char* text;
    } unselected[] = {
        {dialog.restore_local_button,
         "Please select a backup file from the local list to restore."},
        {dialog.export_local_button, "Please select a backup file from the local list to export."},
    };
    // Each local action without a selected row shows Selection Required and starts nothing.
    for (const auto& c : unselected) {
        c.button->click();
        EXPECT_EQ(prompts_->last_title(), "Selection Required");
        EXPECT_EQ(prompts_->last_text(), c.text);
    }
    EXPECT_FALSE(dialog.busy());

    // The fake prompts answer the save dialog with save_path, so the export goes to a file under
    // the test's base folder.
    const fs::path usb = get_settings().BASE_DIR / "usb";
    fs::create_directories(usb);
    const fs::path target = usb / "copy.orvbackup";
    prompts_->save_path = QString::fromStdString(target.string());
    dialog.local_table->selectRow(0);
    dialog.export_local_button->click();
    const fs::path source = made.archive_path.toStdString();
    EXPECT_EQ(prompts_->shown.back().title, "Export Database Backup");
    // The fake records the suggested file name and the filter joined by " | ".
    EXPECT_EQ(prompts_->shown.back().text, QString::fromStdString(source.filename().string()) +
                                               " | Backup Archive (*.orvbackup *.db)");
    EXPECT_EQ(file_bytes(target), file_bytes(source));
    // The copy keeps the archive's modification time as well as its bytes.
    EXPECT_EQ(fs::last_write_time(target), fs::last_write_time(source));
    EXPECT_EQ(test::last_toast_text(&dialog),
              "success: Backup exported to: " + QString::fromStdString(target.string()));
}

TEST_F(BackupDialogTest, ConnectingSignsInThroughTheBrowserAndShowsTheAccount) {
    drive_.set_account("owner@example.in", "Shop Owner");
    // Writes a client file for an installed app whose auth and token URLs point at the fake drive
    // and whose redirect is a loopback address. Its path is then stored in the Drive config, which
    // the dialog reads.
    const fs::path client = get_settings().BASE_DIR / "client.json";
    const QJsonObject installed{{"client_id", test::FakeGoogleDrive::CLIENT_ID},
                                {"client_secret", test::FakeGoogleDrive::CLIENT_SECRET},
                                {"auth_uri", drive_.auth_url()},
                                {"token_uri", drive_.token_url()},
                                {"redirect_uris", QJsonArray{"http://127.0.0.1"}}};
    {
        QFile f(QString::fromStdString(client.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"installed", installed}}).toJson());
    }
    // Each drive_service() call makes a new object. The edit survives between them only through
    // the config saved on disk.
    QJsonObject config = drive_service().get_config();
    config.insert("custom_client_config_path", QString::fromStdString(client.string()));
    drive_service().save_config(config);

    BackupDialog dialog(nullptr, "Company-001", company_id_, false);
    dialog.connect_button->click();
    // The click returns right away with the progress strip showing the browser message; the
    // sign-in finishes in the background until settle.
    EXPECT_FALSE(dialog.progress_strip->isHidden());
    EXPECT_EQ(dialog.progress_label->text(),
              "Opening default browser for Google Drive authentication...");
    ASSERT_TRUE(settle(dialog));
    // The browser is opened exactly once, and the connection is confirmed by exactly one box and a
    // toast.
    ASSERT_EQ(prompts_->opened.size(), 1u);
    ASSERT_EQ(boxes("Google Drive Connected").size(), 1u) << prompts_->last_text().toStdString();
    EXPECT_TRUE(boxes("Google Drive Connected")[0].text.startsWith(
        "Google Drive connected successfully!\n\n"));
    EXPECT_EQ(test::last_toast_text(&dialog), "success: Google Drive connected successfully!");
    EXPECT_TRUE(dialog.progress_strip->isHidden());
    EXPECT_EQ(dialog.badge->text(), "● Connected");
    EXPECT_EQ(dialog.account_label->text(), "✓ owner@example.in");
    EXPECT_EQ(dialog.connect_button->text(), "🔄 Change Account");
    EXPECT_TRUE(dialog.test_button->isEnabled());

    // With answer_yes set, the fake accepts the disconnect confirmation and the dialog returns to
    // not connected.
    dialog.test_button->click();
    EXPECT_EQ(prompts_->last_title(), "Connection Verified");
    prompts_->answer_yes = true;
    dialog.disconnect_button->click();
    EXPECT_EQ(dialog.badge->text(), "● Not Connected");
    EXPECT_EQ(test::last_toast_text(&dialog), "info: Google Drive disconnected.");
}

TEST_F(BackupDialogTest, CloudBackupRisesToTheEndThenListsRestoresAndDeletes) {
    sign_in();
    const QString original = company_name();
    BackupDialog dialog(nullptr, "Company-001", company_id_, false);
    ASSERT_EQ(dialog.badge->text(), "● Connected");
    // Records every value the bar takes. The checks then require that it never decreases, ends at
    // 100, and passes through the upload range between 85 and 100.
    std::vector<int> bar;
    QObject::connect(dialog.progress_bar, &QProgressBar::valueChanged,
                     [&bar](int v) { bar.push_back(v); });
    dialog.cloud_backup_button->click();
    ASSERT_TRUE(settle(dialog));
    ASSERT_EQ(boxes("Backup Completed").size(), 1u) << prompts_->last_text().toStdString();
    EXPECT_TRUE(boxes("Backup Completed")[0].text.startsWith(
        "Database backup completed successfully!\n\nSaved at: "));
    EXPECT_FALSE(boxes("Backup Completed")[0].text.contains("Note:"));
    ASSERT_FALSE(bar.empty());
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << "the bar fell back";
    EXPECT_EQ(bar.back(), 100);
    EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](int v) { return v > 85 && v < 100; }));

    ASSERT_EQ(dialog.cloud_table->rowCount(), 1);
    const auto listed = drive_service().list_backups("Company-001");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(dialog.cloud_table->item(0, 0)->text(), listed[0].file_name);
    EXPECT_EQ(dialog.cloud_table->item(0, 1)->text(), format_file_size(listed[0].size_bytes));
    // The fake drive's created_at is ISO text with milliseconds. It is converted to local time and
    // formatted as the table is expected to format it.
    const QDateTime created =
        QDateTime::fromString(listed[0].created_at, Qt::ISODateWithMs).toLocalTime();
    EXPECT_EQ(dialog.cloud_table->item(0, 2)->text(),
              format_datetime(created.toString("yyyy-MM-ddTHH:mm:ss")));
    EXPECT_TRUE(dialog.last_backup_label->text().contains(listed[0].file_name));

    // Renaming after the backup lets the restore show itself by bringing back the original name.
    rename_company("Renamed After The Backup");
    prompts_->answer_yes = true;
    // Column 3 holds the restore button and column 4 the delete button. The restore's confirmation
    // is answered yes.
    static_cast<QPushButton*>(dialog.cloud_table->cellWidget(0, 3))->click();
    EXPECT_EQ(prompts_->shown.back().title, "Confirm Database Restore");
    ASSERT_TRUE(settle(dialog));
    ASSERT_EQ(boxes("Restore Completed").size(), 1u) << prompts_->last_text().toStdString();
    // A successful restore accepts the dialog and marks the books as replaced.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.books_replaced());
    EXPECT_EQ(company_name(), original);
    // The downloaded archive is kept in the temp folder under the name gdrive_dl_<id>.orvbackup.
    EXPECT_TRUE(fs::exists(get_settings().BACKUP_DIR() / "temp" /
                           ("gdrive_dl_" + listed[0].id.toStdString() + ".orvbackup")));

    // A new dialog lists the same cloud backup, which is then deleted after a confirmation naming
    // its file.
    BackupDialog again(nullptr, "Company-001", company_id_, false);
    ASSERT_EQ(again.cloud_table->rowCount(), 1);
    static_cast<QPushButton*>(again.cloud_table->cellWidget(0, 4))->click();
    EXPECT_EQ(prompts_->shown.back().title, "Delete Cloud Backup");
    EXPECT_EQ(
        prompts_->shown.back().text,
        "Are you sure you want to delete this backup from Google Drive?\n\n" + listed[0].file_name);
    EXPECT_EQ(test::last_toast_text(&again), "success: Backup deleted from Google Drive.");
    EXPECT_EQ(again.cloud_table->rowCount(), 0);
    EXPECT_FALSE(drive_.file(listed[0].id));
}

TEST_F(BackupDialogTest, AnotherCompanysArchiveIsRefusedWithTheMultiCompanyMessage) {
    // The archive carries the code Company-007 but was made from this company's books. The
    // Company-001 dialog still lists it, asks for confirmation, then refuses it on the code.
    const auto other = local_archive("Company-007");
    const QByteArray before = file_bytes(get_settings().DB_PATH());
    BackupDialog dialog(nullptr, "Company-001", company_id_, false);
    ASSERT_EQ(dialog.local_table->rowCount(), 1);
    dialog.local_table->selectRow(0);
    dialog.restore_local_button->click();
    EXPECT_EQ(boxes("Confirm Local Restore").size(), 1u);
    ASSERT_TRUE(settle(dialog));
    ASSERT_EQ(boxes("Restore Failed").size(), 1u);
    EXPECT_EQ(boxes("Restore Failed")[0].kind, "critical");
    EXPECT_EQ(boxes("Restore Failed")[0].text,
              "Failed to restore database:\n\nMulti-company protection error: This backup "
              "belongs to 'Company-007', not 'Company-001'.");
    EXPECT_FALSE(dialog.books_replaced());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(company_name().isEmpty());  // the books still open
}

TEST_F(BackupDialogTest, TwoBackupsAskedForAtOnceRunOneAfterTheOther) {
    BackupDialog dialog(nullptr, "Company-001", company_id_, false);
    // Records the largest number of running operations seen at each change. A value of 1 shows
    // that the two backups never overlapped.
    std::size_t most_running = 0;
    QObject::connect(&RunningOperations::instance(), &RunningOperations::changed, [&] {
        most_running = std::max(most_running, RunningOperations::instance().describe().size());
    });
    dialog.local_backup_button->click();
    // The second click starts nothing; it is queued as a waiting backup.
    dialog.local_backup_button->click();
    EXPECT_EQ(dialog.waiting_backups(), 1);
    EXPECT_TRUE(dialog.progress_label->text().contains("Another backup is waiting"));
    ASSERT_TRUE(settle(dialog));
    // Both backups finish, each with its own box and archive.
    EXPECT_EQ(boxes("Backup Completed").size(), 2u) << prompts_->last_text().toStdString();
    EXPECT_EQ(boxes("Backup Failed").size(), 0u);
    EXPECT_EQ(most_running, 1u);
    EXPECT_EQ(dialog.local_table->rowCount(), 2);
}

TEST_F(BackupDialogTest, ABackupOutlivesItsDialogAndARestoreKeepsItOpen) {
    {
        BackupDialog dialog(nullptr, "Company-001", company_id_, false);
        dialog.show();
        // One backup runs and one waits; closing the dialog drops the waiting one, while the
        // running one continues in RunningOperations.
        dialog.local_backup_button->click();
        dialog.local_backup_button->click();  // waiting: dropped with the dialog
        ASSERT_TRUE(RunningOperations::instance().busy());
        dialog.close();
    }
    ASSERT_TRUE(wait_for([] { return !RunningOperations::instance().busy(); }));
    // Only the running backup produced an archive, and no box appears because its dialog is gone.
    EXPECT_EQ(BackupService().list_local_backups().size(), 1u);
    EXPECT_TRUE(boxes("Backup Completed").empty());  // nobody is left to tell

    BackupDialog dialog(nullptr, "Company-001", company_id_, false);
    dialog.show();
    dialog.local_table->selectRow(0);
    dialog.restore_local_button->click();
    ASSERT_TRUE(dialog.busy());
    // While a restore runs, a backup request is refused with a box instead of being queued.
    dialog.local_backup_button->click();
    EXPECT_EQ(prompts_->last_title(), "Operation Running");
    EXPECT_EQ(dialog.waiting_backups(), 0);
    // The close button is refused while the restore runs; once the restore completes, the dialog
    // closes itself.
    dialog.close_button->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(prompts_->last_text(),
              "A restore is running. The window can be closed when it has finished.");
    ASSERT_TRUE(settle(dialog));
    EXPECT_EQ(boxes("Restore Completed").size(), 1u) << prompts_->last_text().toStdString();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(BackupDialogTest, TheScheduleIsStoredAndShownAgain) {
    int replanned = 0;
    {
        BackupDialog dialog(nullptr, "Company-001", company_id_, false);
        // The defaults are 30 kept backups at 02:00.
        EXPECT_EQ(dialog.retention_combo->currentText(), "30 Backups");
        EXPECT_EQ(dialog.time_edit->time(), QTime(2, 0));
        // The callback runs once per saved schedule; it is checked after the dialog is destroyed.
        dialog.set_on_schedule_saved([&replanned] { ++replanned; });
        dialog.retention_combo->setCurrentText("15 Backups");
        dialog.frequency_combo->setCurrentText("Weekly");
        dialog.time_edit->setTime(QTime(21, 30));
        dialog.auto_backup_check->setChecked(false);
        dialog.save_schedule_button->click();
        EXPECT_EQ(test::last_toast_text(&dialog),
                  "success: Backup settings saved and schedule updated!");
    }
    EXPECT_EQ(replanned, 1);
    const QJsonObject config = drive_service().get_config();
    EXPECT_EQ(config.value("keep_backups").toInt(), 15);
    EXPECT_EQ(config.value("frequency").toString(), "Weekly");
    EXPECT_EQ(config.value("preferred_time").toString(), "21:30");
    // The default of true means a missing key fails this check instead of passing.
    EXPECT_FALSE(config.value("auto_backup_enabled").toBool(true));

    // A new dialog reads the stored config back into its controls.
    BackupDialog shown(nullptr, "Company-001", company_id_, false);
    EXPECT_EQ(shown.retention_combo->currentText(), "15 Backups");
    EXPECT_EQ(shown.frequency_combo->currentText(), "Weekly");
    EXPECT_EQ(shown.time_edit->time(), QTime(21, 30));
    EXPECT_FALSE(shown.auto_backup_check->isChecked());
}

TEST_F(BackupDialogTest, AMalformedKeyIsRefusedAndTheOldKeyStays) {
    const QString old_key = vault().get_backup_encryption_key();
    const QString new_key = QString::fromLatin1(Fernet::generate_key());
    BackupDialog dialog(nullptr, "Company-001", company_id_, false);
    const struct {
        QString typed;
        const char* title;
        QString kept;
    } cases[] = {
        {"not-a-fernet-key", "Invalid Key", old_key},
        {"  " + new_key + "  ", "Key Imported", new_key},
    };
    for (const auto& c : cases) {
        // Registered before the click, so it answers the input dialog that the click opens
        // modally.
        test::when_modal<QInputDialog>([&c](QInputDialog* input) {
            EXPECT_EQ(input->windowTitle(), "Import Encryption Key");
            input->setTextValue(c.typed);
            input->accept();
        });
        dialog.import_key_button->click();
        EXPECT_EQ(prompts_->last_title(), c.title);
        EXPECT_EQ(vault().get_backup_encryption_key(), c.kept);
    }
    EXPECT_EQ(boxes("Invalid Key")[0].text, "The provided encryption key format is invalid.");
}

TEST_F(BackupDialogTest, TheKeyIsShownOnlyAfterAWarningAndSavedForTheUserAlone) {
    const QString key = vault().get_backup_encryption_key();
    BackupDialog dialog(nullptr, "Company-001", company_id_, false);
    bool shown = false;
    // Answering no to the warning must keep the key window from opening.
    prompts_->answer_yes = false;
    // Closes a key window shown in spite of the answer, so the test ends either way.
    QTimer::singleShot(300, [&shown] {
        if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            input->reject();
        }
    });
    dialog.export_key_button->click();
    EXPECT_EQ(prompts_->last_title(), "Customer Encryption Key");
    wait_for([] { return false; }, 400);
    EXPECT_FALSE(shown);

    prompts_->answer_yes = true;
    const fs::path saved = get_settings().BASE_DIR / "key-copy.txt";
    prompts_->save_path = QString::fromStdString(saved.string());
    QString in_field;
    // Answering yes shows the key in a field. The fake save path then receives a copy of it.
    test::when_modal<QInputDialog>([&](QInputDialog* input) {
        shown = true;
        in_field = input->textValue();
        input->reject();
    });
    dialog.export_key_button->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(in_field, key);
    EXPECT_EQ(QString::fromUtf8(file_bytes(saved)).trimmed(), key);
    // Masks to the permission bits: the copy must be readable and writable by its owner only.
    EXPECT_EQ(fs::status(saved).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(vault().get_backup_encryption_key(), key);
    flush_logging();
    const std::string logs = test::read_file(get_settings().LOG_DIR() / "application.log");
    // The key must not appear in the application log.
    EXPECT_EQ(logs.find(key.toStdString()), std::string::npos);
}

// ---- the main window ------------------------------------------------------------

TEST_F(BackupDialogTest, AfterARestoreTheWindowReturnsToTheLoginAndThePagesReadTheRestoredBooks) {
    test::add_users(session(), "System Administrator", {});
    const QString original = company_name();
    local_archive();
    rename_company("Renamed After The Backup");

    // Registers only the settings page, the page these checks open.
    PageRegistry registry;
    registry.add("settings",
                 [](const PageContext& c, QWidget* p) { return new SettingsPage(c, p); });
    const auto login = AuthService(session()).authenticate("admin", "secret1");
    ASSERT_TRUE(login.success);
    auto company = CompanyRepository(session()).get_by_id(company_id_);
    auto fy = FinancialYearRepository(session()).get_by_id(fy_id_);
    MainWindow window(session(), *login.user, *company, *fy, *login.token, registry);
    window.show();
    ASSERT_NE(window.backup_button(), nullptr);
    window.navigate_to("settings");
    auto* settings = static_cast<SettingsPage*>(window.page("settings"));
    // Before the restore, the settings page shows the renamed company.
    ASSERT_EQ(settings->profile_tab->name_edit->text(), "Renamed After The Backup");

    bool restored_in_dialog = false;
    // Runs when the backup dialog opens modally. It selects the single local archive and restores
    // it from inside the dialog.
    test::when_modal<BackupDialog>([&](BackupDialog* dialog) {
        EXPECT_EQ(dialog->company_code(), "Company-001");
        dialog->local_table->selectRow(0);
        dialog->restore_local_button->click();
        restored_in_dialog = true;
    });
    settings->backup_button->click();  // returns once the dialog has closed
    ASSERT_TRUE(restored_in_dialog);
    ASSERT_EQ(boxes("Restore Completed").size(), 1u) << prompts_->last_text().toStdString();
    // A restore ends the window's session: it marks the books replaced, logs out and hides.
    EXPECT_TRUE(window.books_replaced());
    EXPECT_TRUE(window.logged_out());
    EXPECT_FALSE(window.isVisible());

    // Reopens the books in the shared session. Logging in again and opening a new window then show
    // the original name from the archive.
    reopen_books_after_restore(session());
    const auto again = AuthService(session()).authenticate("admin", "secret1");
    ASSERT_TRUE(again.success);
    company = CompanyRepository(session()).get_by_id(company_id_);
    ASSERT_TRUE(company);
    EXPECT_EQ(company->name, original);
    MainWindow reopened(session(), *again.user, *company, *fy, *again.token, registry);
    auto* page = static_cast<SettingsPage*>(reopened.page("settings"));
    EXPECT_EQ(page->profile_tab->name_edit->text(), original);
    reopened.close();
}

TEST_F(BackupDialogTest, TheSettingsPageAndTheWindowOfferTheDialogOnlyWithBackupRights) {
    test::add_users(session(), "System Administrator", {"Viewer"});
    PageRegistry registry;
    registry.add("settings",
                 [](const PageContext& c, QWidget* p) { return new SettingsPage(c, p); });
    auto company = CompanyRepository(session()).get_by_id(company_id_);
    auto fy = FinancialYearRepository(session()).get_by_id(fy_id_);
    // The admin must get the backup button and the viewer must not; for the admin, clicking it
    // opens the dialog for Company-001.
    for (const auto& [user, offered] : {std::pair{"admin", true}, std::pair{"viewer", false}}) {
        const auto login = AuthService(session()).authenticate(user, "secret1");
        ASSERT_TRUE(login.success) << user;
        MainWindow window(session(), *login.user, *company, *fy, *login.token, registry);
        EXPECT_EQ(window.backup_button() != nullptr, offered) << user;
        if (offered) {
            EXPECT_TRUE(window.backup_button()->isEnabled());
            EXPECT_FALSE(window.backup_button()->toolTip().isEmpty());
            QString code;
            test::when_modal<BackupDialog>([&code](BackupDialog* d) {
                code = d->company_code();
                d->close();
            });
            window.backup_button()->click();
            EXPECT_EQ(code, "Company-001");
        }
        window.close();
    }
}

}  // namespace
}  // namespace orv
