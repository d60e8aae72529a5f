/*
 * load_settings takes parsed .env pairs, environment pairs and a base folder, and builds Settings
 * in which the environment beats the .env file and both beat built-in defaults. Environment keys
 * match in any case. Values are checked, and a bad one throws SettingsError naming its key. Paths
 * such as DB_PATH and DATABASE_URI are built under BASE_DIR. load_settings_from_process reads the
 * working directory's .env and the real environment, and the enum text helpers are checked
 * alongside.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/config/enums.h"
#include "app/config/settings.h"

namespace orv {
namespace {

TEST(Settings, DefaultsGiveTheDatabaseUnderBaseDir) {
    const auto base = std::filesystem::path(std::getenv("ORV_TEST_BASE_DIR")) / "settings-defaults";
    std::filesystem::remove_all(base);
    // Empty .env and environment maps leave every setting at its default.
    const Settings s = load_settings({}, {}, base);
    EXPECT_EQ(s.DB_PATH(), base / "data" / "enterprise_accounting.db");
    EXPECT_EQ(
        s.DATABASE_URI(),
        "sqlite:///" + QString::fromStdString((base / "data/enterprise_accounting.db").string()));
    EXPECT_EQ(s.SESSION_TIMEOUT_MINUTES, 120);
    EXPECT_EQ(s.DEFAULT_THEME, "dark");
    EXPECT_TRUE(s.AUTO_BACKUP_ON_EXIT);
    EXPECT_EQ(s.DEFAULT_CURRENCY_SYMBOL, "₹");
    std::filesystem::remove_all(base);
}

TEST(Settings, EnvironmentBeatsEnvFileWhichBeatsDefaults) {
    // The parser skips comment and blank lines and trims spaces around '='. It strips double or
    // single quotes, a leading export and a trailing # comment, and ignores unknown keys without
    // error.
    const auto env_file = parse_env_file(
        "# comment line\n"
        "\n"
        "DB_FILENAME=other.db\n"
        "SESSION_TIMEOUT_MINUTES = \"45\"\n"
        "export DEFAULT_THEME='light'\n"
        "SOME_UNKNOWN_KEY=whatever\n"
        "MAX_BACKUP_RETENTION=7 # keep a week\n");
    // DB_FILENAME is set in both sources, and the lowercase environment key wins over other.db
    // from the file.
    const Settings s = load_settings(env_file, {{"db_filename", "test.db"}}, "/srv/books");
    EXPECT_EQ(s.DB_FILENAME, "test.db");  // environment, key in any case
    EXPECT_EQ(s.SESSION_TIMEOUT_MINUTES, 45);
    EXPECT_EQ(s.DEFAULT_THEME, "light");
    EXPECT_EQ(s.MAX_BACKUP_RETENTION, 7);
    EXPECT_EQ(s.BASE_DIR, std::filesystem::path("/srv/books"));
}

TEST(Settings, BooleansAcceptTheUsualWords) {
    // The words are read without regard to case.
    const std::pair<const char*, bool> cases[] = {
        {"true", true},   {"YES", true}, {"On", true},   {"1", true},
        {"false", false}, {"no", false}, {"OFF", false}, {"0", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(load_settings({}, {{"AUTO_BACKUP_ON_EXIT", text}}, "/x").AUTO_BACKUP_ON_EXIT,
                  expected);
    }
}

TEST(Settings, BadValuesStopWithTheKeyNamed) {
    // Each value must be refused: text, a fraction, zero and a negative for the timeout, an
    // unknown boolean word, and a retention larger than a 32-bit int can hold.
    const std::pair<const char*, const char*> cases[] = {
        {"SESSION_TIMEOUT_MINUTES", "two hours"},
        {"SESSION_TIMEOUT_MINUTES", "12.5"},
        // Every session would end at once.
        {"SESSION_TIMEOUT_MINUTES", "0"},
        {"SESSION_TIMEOUT_MINUTES", "-5"},
        {"AUTO_BACKUP_ON_EXIT", "maybe"},
        {"MAX_BACKUP_RETENTION", "99999999999"},
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        try {
            load_settings({}, {{key, value}}, "/x");
            ADD_FAILURE() << "accepted " << value;
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
        }
    }
    // One minute is the smallest timeout accepted.
    EXPECT_EQ(load_settings({}, {{"SESSION_TIMEOUT_MINUTES", "1"}}, "/x").SESSION_TIMEOUT_MINUTES,
              1);
    // A bad value in the .env file is just as fatal.
    EXPECT_THROW(load_settings({{"DEFAULT_DECIMAL_PLACES", "two"}}, {}, "/x"), SettingsError);
}

TEST(Settings, DirectoriesAreCreatedWhenAskedFor) {
    const auto base = std::filesystem::path(std::getenv("ORV_TEST_BASE_DIR")) / "settings-dirs";
    std::filesystem::remove_all(base);
    // BASE_DIR given in the environment replaces the third argument.
    const Settings s = load_settings({}, {{"BASE_DIR", base.string()}}, "/unused");
    // Loading alone creates nothing; the folders appear once their path accessors are called.
    EXPECT_FALSE(std::filesystem::exists(base));
    EXPECT_TRUE(std::filesystem::is_directory(s.ATTACHMENT_DIR()));  // data and attachments
    EXPECT_TRUE(std::filesystem::is_directory(base / "data"));
    EXPECT_TRUE(std::filesystem::is_directory(s.LOG_DIR()));
    EXPECT_TRUE(std::filesystem::is_directory(s.BACKUP_DIR()));
    std::filesystem::remove_all(base);
}

TEST(Settings, DatabaseUriUsesForwardSlashesOnly) {
    // The backslashes in this folder name must not reach the URI, which uses forward slashes only.
    const auto base =
        std::filesystem::path(std::getenv("ORV_TEST_BASE_DIR")) / "orv\\settings\\win";
    const Settings s = load_settings({}, {}, base);
    EXPECT_FALSE(s.DATABASE_URI().contains('\\'));
    EXPECT_TRUE(s.DATABASE_URI().startsWith("sqlite:///"));
    std::filesystem::remove_all(base);
}

TEST(Enumerations, StoredTextsRoundTrip) {
    EXPECT_EQ(to_text(VoucherType::SALES_INVOICE), "Sales Invoice");
    EXPECT_EQ(enum_from_text<GSTType>("CGST+SGST"), GSTType::CGST_SGST);
    EXPECT_FALSE(enum_from_text<InvoiceStatus>("confirmed").has_value());  // exact text only
    // Every StockTransactionType value must read back from its own text.
    for (const auto v : enum_values<StockTransactionType>()) {
        EXPECT_EQ(enum_from_text<StockTransactionType>(to_text(v)), v);
    }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(Settings, ProcessSourcesAreTheWorkingDirectoryEnvFileAndTheEnvironment) {
    // Each test process runs in its own working directory.
    {
        // The .env file is written into the process's working directory, where
        // load_settings_from_process reads it.
        std::ofstream env(".env");
        env << "DB_FILENAME=other.db\nDEFAULT_CURRENCY_CODE=USD\n";
    }
    // A lowercase environment key must beat the .env file here too. setenv and unsetenv are POSIX
    // calls.
    setenv("db_filename", "test.db", 1);
    const Settings s = load_settings_from_process();
    // The variable and the file are removed right after loading, so no later test in this process
    // sees them.
    unsetenv("db_filename");
    std::filesystem::remove(".env");
    EXPECT_EQ(s.DB_FILENAME, "test.db");
    EXPECT_EQ(s.DEFAULT_CURRENCY_CODE, "USD");
    // The process's base folder must equal ORV_TEST_BASE_DIR.
    EXPECT_EQ(s.BASE_DIR, std::filesystem::path(std::getenv("ORV_TEST_BASE_DIR")));
}

}  // namespace
}  // namespace orv
