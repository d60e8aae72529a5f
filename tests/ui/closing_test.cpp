// Closing the program: long operations finish before the window goes, and the
// backup on exit is made once, with progress, and only when the program exits.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "app/config/settings.h"
#include "app/database/record_mapping.h"
#include "app/services/auth_service.h"
#include "app/services/backup_service.h"
#include "app/services/company_service.h"
#include "app/services/security_vault.h"
#include "app/ui/windows/main_window.h"
#include "app/ui/workers/running_operations.h"
#include "support/books_test.h"
#include "support/fake_credential_store.h"
#include "ui_test_support.h"

namespace orv {
namespace {
namespace fs = std::filesystem;

// Adds the default users and empties the backup folder, so archives() counts only what this test
// makes.
class Closing : public test::BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        test::add_users(session(), "System Administrator", {});
        std::error_code ec;
        fs::remove_all(get_settings().BACKUP_DIR(), ec);
    }

    // Logs in as admin and opens a real main window on the fixture's company and financial year
    // with the session token.
    std::unique_ptr<MainWindow> open_window() {
        const auto result = AuthService(session()).authenticate("admin", "secret1");
        EXPECT_TRUE(result.success);
        const auto company = CompanyRepository(session()).get_by_id(company_id_);
        const auto fy = FinancialYearRepository(session()).get_by_id(fy_id_);
        auto window = std::make_unique<MainWindow>(session(), *result.user, *company, *fy,
                                                   *result.token, PageRegistry());
        window->show();
        return window;
    }
    // Lists the .orvbackup files in the backup folder, or nothing when the folder does not exist.
    static std::vector<fs::path> archives() {
        std::vector<fs::path> found;
        if (!fs::exists(get_settings().BACKUP_DIR())) return found;
        for (const auto& e : fs::directory_iterator(get_settings().BACKUP_DIR()))
            if (e.path().extension() == ".orvbackup") found.push_back(e.path());
        return found;
    }
    // The visible progress window of the close, if any.
    static QProgressDialog* closing_progress() {
        for (auto* w : QApplication::topLevelWidgets()) {
            auto* p = qobject_cast<QProgressDialog*>(w);
            // Matched by object name so other visible progress dialogs are not taken for the
            // close's.
            if (p != nullptr && p->isVisible() && p->objectName() == "closingProgress") return p;
        }
        return nullptr;
    }

    // Shared with the vault so a test can make its key reads and writes fail. Declared before
    // vault_, so it is built first.
    std::shared_ptr<test::FakeCredentialStore> store_ =
        std::make_shared<test::FakeCredentialStore>();
    SecurityVault vault_{store_};
};

// Logging out hides the window but makes no archive. Closing makes exactly one, shows progress
// titled "Backup on Exit", raises no prompt, and a second close adds nothing.
TEST_F(Closing, ExitMakesOneLocalBackupWithProgressAndLogoutNone) {
    test::PromptsScope prompts;
    {
        auto w = open_window();
        w->set_backup_on_exit(true, &vault_);
        w->logout();
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_TRUE(archives().empty());

    auto w = open_window();
    w->set_backup_on_exit(true, &vault_);
    int highest = -1;
    QString label;
    // Polls every millisecond while close runs. It only fires if the close keeps the event loop
    // turning, which is what lets it see the progress dialog's value and title.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* p = closing_progress()) {
            highest = std::max(highest, p->value());
            label = p->windowTitle();
        }
    });
    watch.start(1);
    w->close();
    watch.stop();
    EXPECT_FALSE(w->isVisible());
    const auto made = archives();
    ASSERT_EQ(made.size(), 1u);
    // The archive name carries the company in it.
    EXPECT_NE(made[0].filename().string().find("backup_Company-00"), std::string::npos);
    EXPECT_EQ(label, "Backup on Exit");
    EXPECT_GT(highest, 0);
    EXPECT_TRUE(prompts->shown.empty());
    // The archive is a whole, readable backup of these books.
    EXPECT_TRUE(BackupService(std::nullopt, &vault_)
                    .verify_backup(made[0], vault_.get_backup_encryption_key())
                    .valid);
    // Closing again makes no second one.
    w->close();
    EXPECT_EQ(archives().size(), 1u);
}

// With the vault store failing both ways the backup cannot be made. Exactly one warning explains
// why, and the window still closes.
TEST_F(Closing, FailedExitBackupIsSaidAndTheProgramStillCloses) {
    test::PromptsScope prompts;
    store_->fail_reads = true;
    store_->fail_writes = true;
    auto w = open_window();
    w->set_backup_on_exit(true, &vault_);
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(archives().empty());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, "warning");
    EXPECT_EQ(prompts->shown[0].title, "Backup on Exit");
    EXPECT_TRUE(prompts->shown[0].text.startsWith("The backup made when closing failed:\n"));
}

// The worker spins until released and then takes another 50 ms. The close must wait for it,
// showing its progress text, and only then make the backup.
TEST_F(Closing, RunningOperationDelaysTheCloseUntilItFinishes) {
    test::PromptsScope prompts;
    std::atomic<bool> release = false;
    std::atomic<bool> finished = false;
    QThread* work = QThread::create([&] {
        while (!release) QThread::msleep(5);
        QThread::msleep(50);
        finished = true;
    });
    work->start();
    RunningOperations::instance().track(work, "Backing up to Google Drive...");
    RunningOperations::instance().set_progress(work, "Uploading 40%");
    EXPECT_TRUE(RunningOperations::instance().busy());

    auto w = open_window();
    w->set_backup_on_exit(true, &vault_);
    QString shown_while_waiting;
    bool backup_before_release = false;
    // Fires during the close's wait. It records the progress label and whether an archive already
    // exists, then lets the worker finish.
    QTimer::singleShot(150, [&] {
        if (auto* p = closing_progress()) shown_while_waiting = p->labelText();
        backup_before_release = !archives().empty();
        release = true;
    });
    w->close();
    // True only if close waited for the worker, since the release came 50 ms before it ended.
    EXPECT_TRUE(finished);
    EXPECT_FALSE(backup_before_release);
    EXPECT_EQ(shown_while_waiting, "Waiting for running operations to finish:\nUploading 40%");
    EXPECT_FALSE(RunningOperations::instance().busy());
    EXPECT_EQ(archives().size(), 1u);  // made after the operation, not instead of it
    // A thread from QThread::create has no parent, so the test waits for it and deletes it.
    work->wait();
    delete work;
}

// What the close shows while it waits: one line per running thread, its
// progress when it has given one, else its label; finished threads drop out.
TEST(RunningOperationsRegister, DescribesWhatRunsAndForgetsWhatEnded) {
    // The register is a process-wide singleton, so threads tracked here must all end before the
    // test returns.
    auto& operations = RunningOperations::instance();
    std::atomic<bool> release_first = false;
    std::atomic<bool> release_second = false;
    // Builds a thread that spins until its flag is set, so the test decides when each one ends.
    auto until = [](std::atomic<bool>& flag) {
        return QThread::create([&flag] {
            while (!flag) QThread::msleep(2);
        });
    };
    QThread* first = until(release_first);
    QThread* second = until(release_second);
    // Finished before it is tracked, so describe leaves it out.
    QThread* ended = QThread::create([] {});
    ended->start();
    ended->wait();
    first->start();
    second->start();
    operations.track(ended, "Already over");
    operations.track(first, "Backing up the books...");
    operations.track(second, "Restoring the books...");
    operations.set_progress(second, "Validating and restoring database...");
    // The first thread shows its label, since it has no progress. The second shows its progress in
    // place of its label.
    EXPECT_EQ(
        operations.describe(),
        (std::vector<QString>{"Backing up the books...", "Validating and restoring database..."}));

    std::vector<std::vector<QString>> seen;
    QTimer::singleShot(50, [&] { release_first = true; });
    QTimer::singleShot(150, [&] { release_second = true; });
    // wait_all blocks until both threads end. seen ends with two calls, the last one after the
    // first thread's release at about 50 ms, listing only the second thread.
    operations.wait_all([&seen](const std::vector<QString>& lines) { seen.push_back(lines); });
    EXPECT_FALSE(operations.busy());
    EXPECT_TRUE(operations.describe().empty());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::vector<QString>{"Validating and restoring database..."});
    for (QThread* t : {first, second, ended}) {
        t->wait();
        delete t;
    }
}

}  // namespace
}  // namespace orv
