// A restore replaces the file under every session. On the interface thread it
// would close the session every open page holds, so it is refused there and
// runs on a worker, as the backup screen runs it.
#include <gtest/gtest.h>

#include <thread>

#include "app/database/database_engine.h"
#include "app/database/scoped_session.h"
#include "app/services/backup_service.h"
#include "app/services/security_vault.h"
#include "support/database_test.h"
#include "support/fake_credential_store.h"

namespace orv {
namespace {

class RestoreThread : public test::DatabaseTest {};

TEST_F(RestoreThread, RefusedOnTheInterfaceThreadAndDoneOnAWorker) {
    SecurityVault vault(std::make_shared<test::FakeCredentialStore>());
    BackupService service(std::nullopt, &vault);
    make_company("Alpha Traders");
    const auto backup =
        service.create_backup(std::nullopt, std::nullopt, "Company-001", 1, "tester", false);
    ASSERT_TRUE(backup.success) << backup.message.value_or("").toStdString();
    make_company("Made Later");

    Session& page = ScopedSession::current();  // what the open pages read through
    const auto count = [](Session& s) {
        return s.query("SELECT count(*) FROM companies")[0].text_at(0);
    };
    EXPECT_EQ(count(page), QString("2"));
    const auto refused = service.restore_backup(backup.archive_path.toStdString());
    EXPECT_FALSE(refused.valid);
    EXPECT_EQ(refused.error, QString("A restore cannot run on the interface thread: it would close "
                                     "the session every open page uses. Start it from the backup "
                                     "screen."));
    EXPECT_EQ(&ScopedSession::current(), &page);  // the pages' session is still theirs
    EXPECT_EQ(count(page), QString("2"));

    ScopedSession::remove();
    other_session().close();
    DatabaseEngine::instance().dispose();
    BackupService::CheckResult done;
    std::thread worker([&] { done = service.restore_backup(backup.archive_path.toStdString()); });
    worker.join();
    EXPECT_TRUE(done.valid) << done.error.value_or("").toStdString();
    EXPECT_EQ(count(ScopedSession::current()), QString("1"));
}

}  // namespace
}  // namespace orv
