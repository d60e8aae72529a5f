// The vault: order of look-ups, what a failed store does (and does not do),
// the backup key's life cycle and its first-time generation under contention.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include "app/config/settings.h"
#include "app/services/keychain_credential_store.h"
#include "app/services/security_vault.h"
#include "support/fake_credential_store.h"

namespace orv {
namespace {

const QString KEY_NAME = QString::fromLatin1(SecurityVault::BACKUP_KEY_NAME);

// Sets environment variables for one test and removes them afterwards.
class ScopedEnv {
public:
    ~ScopedEnv() {
        for (const auto& n : names_) unsetenv(n.c_str());
    }
    void set(const std::string& name, const std::string& value) {
        setenv(name.c_str(), value.c_str(), 1);
        names_.push_back(name);
    }

private:
    std::vector<std::string> names_;
};

class Vault : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeCredentialStore> store =
        std::make_shared<test::FakeCredentialStore>();
    SecurityVault vault{store};
    ScopedEnv env;
};

TEST_F(Vault, LooksUpStoreThenVariableThenMemoryThenVaultVariableThenDefault) {
    const QString name = "probe_secret";
    EXPECT_EQ(vault.get_secret(name, QString("fallback")), QString("fallback"));
    EXPECT_EQ(vault.get_secret(name), std::nullopt);

    env.set("VAULT_PROBE_SECRET", "");  // set, even empty, counts
    EXPECT_EQ(vault.get_secret(name, QString("fallback")), QString(""));
    env.set("VAULT_PROBE_SECRET", "from-vault-variable");
    EXPECT_EQ(vault.get_secret(name), QString("from-vault-variable"));

    store->fail_writes = true;
    EXPECT_FALSE(vault.set_secret(name, "kept-in-memory"));
    EXPECT_EQ(vault.get_secret(name), QString("kept-in-memory"));  // a later write wins

    env.set("probe_secret", "");  // empty: skipped
    EXPECT_EQ(vault.get_secret(name), QString("kept-in-memory"));
    env.set("probe_secret", "from-variable");
    EXPECT_EQ(vault.get_secret(name), QString("from-variable"));

    store->fail_writes = false;
    EXPECT_TRUE(vault.set_secret(name, "from-store"));
    EXPECT_EQ(vault.get_secret(name), QString("from-store"));

    store->fail_reads = true;  // an unreadable store is passed over
    EXPECT_EQ(vault.get_secret(name), QString("from-variable"));
}

TEST_F(Vault, FailedWriteNeverReachesTheEnvironment) {
    store->fail_writes = true;
    EXPECT_FALSE(vault.set_gdrive_token(R"({"token": "secret"})"));
    EXPECT_EQ(std::getenv("VAULT_GDRIVE_OAUTH_TOKEN"), nullptr);
    EXPECT_EQ(vault.get_gdrive_token(), QString(R"({"token": "secret"})"));

    EXPECT_FALSE(vault.get_backup_encryption_key().isEmpty());
    EXPECT_EQ(std::getenv("VAULT_GDRIVE_BACKUP_ENCRYPTION_KEY"), nullptr);
}

TEST_F(Vault, DeletingAMissingTokenReportsFalseAndKeepsOthers) {
    store->put("other", "kept");
    EXPECT_FALSE(vault.delete_gdrive_token());
    EXPECT_EQ(store->entry("other"), QString("kept"));
    ASSERT_TRUE(vault.set_gdrive_token("t"));
    EXPECT_TRUE(vault.delete_gdrive_token());
    EXPECT_EQ(vault.get_gdrive_token(), std::nullopt);
}

TEST_F(Vault, BackupKeyIsGeneratedOnceStoredAndReused) {
    const auto first = vault.backup_key();
    EXPECT_EQ(first.key.size(), 44);
    EXPECT_TRUE(Fernet::is_valid_key(first.key.toLatin1()));
    EXPECT_TRUE(first.durable);
    EXPECT_EQ(store->entry(KEY_NAME), first.key);
    EXPECT_EQ(vault.get_backup_encryption_key(), first.key);
    EXPECT_EQ(store->writes, 1);
}

TEST_F(Vault, KeyDurability) {
    // Generated while the store refuses writes: usable for nothing that must outlive the run.
    store->fail_writes = true;
    const auto generated = vault.backup_key();
    EXPECT_FALSE(generated.durable);
    EXPECT_EQ(vault.backup_key().key, generated.key);  // the same key for the rest of the run

    // The user's own key counts as durable even when only memory holds it.
    const QString own = QString::fromLatin1(Fernet::generate_key());
    EXPECT_FALSE(vault.set_backup_encryption_key(own));
    EXPECT_EQ(vault.backup_key().key, own);
    EXPECT_TRUE(vault.backup_key().durable);

    // So does a key given through the environment.
    SecurityVault fresh(std::make_shared<test::FakeCredentialStore>());
    const QString from_env = QString::fromLatin1(Fernet::generate_key());
    env.set("VAULT_GDRIVE_BACKUP_ENCRYPTION_KEY", from_env.toStdString());
    EXPECT_EQ(fresh.backup_key().key, from_env);
    EXPECT_TRUE(fresh.backup_key().durable);
}

TEST_F(Vault, UnreadableStoreIsNeverOverwrittenWithANewKey) {
    const QString existing = QString::fromLatin1(Fernet::generate_key());
    store->put(KEY_NAME, existing);
    store->fail_reads = true;  // the store has a key but cannot give it just now
    const auto key = vault.backup_key();
    EXPECT_FALSE(key.durable);
    EXPECT_NE(key.key, existing);
    EXPECT_EQ(store->entry(KEY_NAME), existing);
    EXPECT_EQ(store->writes, 0);
}

TEST_F(Vault, ImportChecksTheKeyStrictly) {
    const QByteArray valid = Fernet::generate_key();
    struct Case {
        QString input;
        bool accepted;
    };
    const Case cases[] = {
        {QString::fromLatin1(valid), true},
        {"  " + QString::fromLatin1(valid) + "\n\t", true},   // trimmed before use
        {QString::fromLatin1(valid.left(43)), false},         // 43 characters
        {QString::fromLatin1(valid.left(42)) + "==", false},  // wrong padding
        {QString::fromLatin1(QByteArray(31, 'k').toBase64(QByteArray::Base64UrlEncoding)), false},
        {QString::fromLatin1(QByteArray(33, 'k').toBase64(QByteArray::Base64UrlEncoding)), false},
        {"", false},
        {QString(44, QChar(0x00e9)), false},
    };
    for (const auto& c : cases) {
        const auto before = store->entry(KEY_NAME);
        EXPECT_EQ(vault.set_backup_encryption_key(c.input), c.accepted) << c.input.toStdString();
        if (c.accepted) {
            EXPECT_EQ(store->entry(KEY_NAME), c.input.trimmed());
        } else {
            EXPECT_EQ(store->entry(KEY_NAME), before);  // a refused key changes nothing
        }
    }
}

TEST_F(Vault, CustomKeyForACipherMustBeValid) {
    EXPECT_THROW(vault.get_backup_fernet("not-a-key"), std::invalid_argument);
    const QString key = QString::fromLatin1(Fernet::generate_key());
    const QByteArray token = vault.get_backup_fernet(key).encrypt("x");
    EXPECT_EQ(Fernet(key.toLatin1()).decrypt(token), QByteArray("x"));
}

TEST_F(Vault, FirstKeyIsOneKeyUnderManyThreads) {
    store->delay = std::chrono::milliseconds(5);
    std::vector<QString> keys(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < keys.size(); ++i) {
        threads.emplace_back([&, i] { keys[i] = vault.get_backup_encryption_key(); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()).size(), 1u);
    EXPECT_EQ(store->writes, 1);
}

// Two vaults on one store stand for two programs sharing the user's keyring:
// the lock file beside the database makes their first generation exclusive.
TEST_F(Vault, FirstKeyIsOneKeyAcrossProcesses) {
    store->delay = std::chrono::milliseconds(5);
    const auto db = get_settings().DATA_DIR() / "vault_lock_probe.db";
    SecurityVault a(store, db), b(store, db);
    QString ka, kb;
    std::thread ta([&] { ka = a.get_backup_encryption_key(); });
    std::thread tb([&] { kb = b.get_backup_encryption_key(); });
    ta.join();
    tb.join();
    EXPECT_EQ(ka, kb);
    EXPECT_EQ(store->writes, 1);
}

// Without a reachable store (no D-Bus here) the system store fails quickly
// instead of hanging; with one it simply has no such entry.
TEST(KeychainStore, AnswersWithinItsTimeout) {
    KeychainCredentialStore store(std::chrono::seconds(5));
    const auto start = std::chrono::steady_clock::now();
    const auto reply = store.read("Orvessa_ERP_test", "no-such-entry");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(reply.status, CredentialStore::Status::OK);
}

// The real store against a real Secret Service: the test runs itself again
// inside a private D-Bus session with a fresh, unlocked gnome-keyring whose
// files live in a temporary home, so no user keyring is ever touched.
TEST(KeychainStore, KeepsReturnsAndRemovesASecretInARealKeyring) {
    if (std::getenv("ORV_INSIDE_KEYRING_SESSION") != nullptr) {
        KeychainCredentialStore store(std::chrono::seconds(20));
        const QString service = "Orvessa_ERP_test";
        ASSERT_TRUE(store.write(service, "probe", "s3cret").ok())
            << store.write(service, "probe", "s3cret").error.toStdString();
        const auto read = store.read(service, "probe");
        EXPECT_TRUE(read.ok());
        EXPECT_EQ(read.value, QString("s3cret"));
        EXPECT_TRUE(store.remove(service, "probe").ok());
        EXPECT_EQ(store.read(service, "probe").status, CredentialStore::Status::NOT_FOUND);

        SecurityVault vault(std::make_shared<KeychainCredentialStore>(std::chrono::seconds(20)));
        const auto key = vault.backup_key();
        EXPECT_TRUE(key.durable);
        EXPECT_EQ(
            SecurityVault(std::make_shared<KeychainCredentialStore>()).get_backup_encryption_key(),
            key.key);
        return;
    }
    const QString session = QStandardPaths::findExecutable("dbus-run-session");
    const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (session.isEmpty() || daemon.isEmpty()) {
        // Only where the packages cannot be installed: tools/install-deps.sh brings both.
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed on this "
                        "machine (packages dbus-bin and gnome-keyring)";
    }
    const auto home = std::filesystem::path(std::getenv("ORV_TEST_BASE_DIR")) / "keyring-home";
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "run").string()));
    env.insert("ORV_INSIDE_KEYRING_SESSION", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(session,
            {"--", "sh", "-c",
             "printf 'orv-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
             "exec \"$0\" --gtest_filter=KeychainStore.KeepsReturnsAndRemovesASecretInARealKeyring",
             QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace
}  // namespace orv
