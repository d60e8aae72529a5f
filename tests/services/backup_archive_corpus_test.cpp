// The fuzz target's committed corpus, run as an ordinary test. Each file's name
// starts with the stage at which a restore must stop it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <QJsonDocument>

#include "app/database/sqlite_connection.h"
#include "app/services/backup_archive_writer.h"
#include "app/utils/fernet.h"
#include "app/utils/single_file_zip.h"
#include "support/backup_archive_fuzz.h"
#include "support/database_test.h"

namespace orv {
namespace {
namespace fs = std::filesystem;

const fs::path CORPUS = fs::path(ORV_TEST_FIXTURES_DIR) / "backup_archive_corpus";

TEST(BackupArchiveCorpus, EveryEntryStopsWhereItsNameSays) {
    const std::map<std::string, test::FuzzStage> stages = {
        {"envelope", test::FuzzStage::ENVELOPE_REFUSED},
        {"token", test::FuzzStage::TOKEN_REFUSED},
        {"zip", test::FuzzStage::ZIP_REFUSED},
        {"database", test::FuzzStage::DATABASE_REFUSED},
        {"accepted", test::FuzzStage::ACCEPTED}};
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(CORPUS)) {
        const std::string name = entry.path().filename().string();
        const auto expected = stages.find(name.substr(0, name.find('-')));
        ASSERT_NE(expected, stages.end()) << name;
        const std::string bytes = test::read_file(entry.path());
        const auto stage = test::fuzz_backup_archive(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(int(stage), int(expected->second)) << name;
        ++seen;
    }
    EXPECT_GE(seen, 10);
}

// Rebuilds the seed corpus in the source tree: run it on purpose with
// --gtest_also_run_disabled_tests --gtest_filter='*WritesTheCorpus'.
TEST(BackupArchiveCorpus, DISABLED_WritesTheCorpus) {
    const fs::path work = fs::temp_directory_path() / "orv-corpus-work";
    fs::create_directories(work);
    fs::create_directories(CORPUS);
    const Fernet fernet(test::fuzz_archive_key());
    auto save = [](const std::string& name, const QByteArray& data) {
        std::ofstream out(CORPUS / name, std::ios::binary | std::ios::trunc);
        out.write(data.constData(), data.size());
    };
    auto database = [&](const char* sql) {
        const fs::path p = work / "member.db";
        fs::remove(p);
        auto conn = SqliteConnection::open(p);
        conn->exec_script(std::string("PRAGMA page_size=512; ") + sql);
        conn.reset();
        return p;
    };
    auto archive = [&](const std::string& name, const char* member, const fs::path& content) {
        const fs::path zip = work / "payload.zip";
        SingleFileZip::create(zip, member, content);
        BackupMetadata meta;
        meta.company_code = "Company-001";
        meta.company_id = 1;
        meta.created_at = DateTime(Date(2026, 1, 1), 10, 0, 0);
        BackupArchiveWriter::write(CORPUS / name, zip, fernet, meta);
        return QByteArray::fromStdString(test::read_file(CORPUS / name));
    };
    const fs::path books = database(
        "CREATE TABLE companies (id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO companies (name) VALUES ('Alpha');");
    const QByteArray valid = archive("accepted-valid.orvbackup", "accounting.db", books);
    archive("zip-no-member.orvbackup", "other.db", books);
    archive("database-no-companies.orvbackup", "accounting.db",
            database("CREATE TABLE notes (x);"));
    {
        std::ofstream(work / "text.bin") << "not a database at all";
        archive("database-not-sqlite.orvbackup", "accounting.db", work / "text.bin");
    }
    const qsizetype n = (uchar(valid[13]) << 8) | uchar(valid[14]);
    save("envelope-bad-magic.bin", QByteArray(valid).replace(10, 1, "\x02"));
    save("envelope-short-length.bin", valid.left(13));
    save("envelope-length-past-end.bin", QByteArray(valid).replace(11, 4, "\x7f\xff\xff\xff"));
    save("envelope-bad-json.bin", QByteArray(valid).replace(15, 1, "["));
    QByteArray flipped = valid;
    flipped[15 + n + 40] = char(flipped[15 + n + 40] ^ 1);
    save("envelope-payload-checksum.bin", flipped);
    // Without a checksum the damaged token reaches the MAC check.
    const QByteArray token = valid.mid(15 + n);
    QByteArray bad_token = token;
    bad_token[40] = bad_token[40] == 'A' ? 'B' : 'A';
    const QByteArray meta = R"({"magic": "ORVBACKUP", "company_code": "Company-001"})";
    QByteArray head("ORVBACKUP\x00\x01\x00\x00\x00", 13);
    head += char(meta.size() >> 8);
    head += char(meta.size());
    save("token-bad-mac.bin", head + meta + bad_token);
    save("token-not-base64.bin", head + meta + "%%%%");
    save("zip-not-a-zip.bin", head + meta + fernet.encrypt("plain text"));
    fs::remove_all(work);
}

}  // namespace
}  // namespace orv
