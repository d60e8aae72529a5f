// The streaming check of a ZIP's first member, fed the way a decrypted payload
// arrives: in pieces of any size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <QByteArray>

#include <unistd.h>

#include "app/utils/single_file_zip.h"
#include "app/utils/zip_stream_check.h"
#include "support/database_test.h"

namespace orv {
namespace {
namespace fs = std::filesystem;

QByteArray zip_of(const fs::path& dir, const char* member, const QByteArray& content) {
    const fs::path src = dir / "content.bin";
    {
        std::ofstream out(src, std::ios::binary | std::ios::trunc);
        out.write(content.constData(), content.size());
    }
    const fs::path zip = dir / "archive.zip";
    fs::remove(zip);
    SingleFileZip::create(zip, member, src);
    return QByteArray::fromStdString(test::read_file(zip));
}

// Empty when the bytes pass; else the reason.
std::string check(const QByteArray& zip, qsizetype piece) {
    try {
        ZipStreamCheck c("accounting.db");
        for (qsizetype at = 0; at < zip.size(); at += piece) {
            c.feed(zip.constData() + at, std::min(piece, zip.size() - at));
        }
        c.finish();
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ZipStreamCheckTest, PassesSoundMembersAndCatchesDamage) {
    const fs::path dir = fs::temp_directory_path() / ("orv-zipcheck-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    QByteArray text;
    for (int i = 0; i < 50000; ++i) text += QByteArray::number(i * 7919 % 10007) + ",";
    QByteArray noise(300000, '\0');
    std::mt19937 rng(7);
    for (auto& c : noise) c = char(rng());

    const QByteArray good = zip_of(dir, "accounting.db", text);
    const QByteArray random = zip_of(dir, "accounting.db", noise);
    const QByteArray empty = zip_of(dir, "accounting.db", {});
    const QByteArray other = zip_of(dir, "other.db", text);
    QByteArray flipped = good;
    flipped[good.size() / 3] = char(flipped[good.size() / 3] ^ 0x10);  // in the compressed data

    struct Case {
        const char* what;
        QByteArray zip;
        const char* problem;  // empty: sound
    };
    const Case cases[] = {
        {"text", good, ""},
        {"incompressible", random, ""},
        {"empty member", empty, ""},
        {"another member", other, "the first member is 'other.db'"},
        {"byte flipped", flipped, "the compressed payload is damaged"},
        {"cut in the data", good.left(good.size() / 2), "the member ends early"},
        {"cut in the header", good.left(20), "the member ends early"},
        {"not a zip", QByteArray(5000, 'x'), "no ZIP member header"},
    };
    for (const auto& c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), c.zip.size()}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const std::string r = check(c.zip, std::max<qsizetype>(piece, 1));
            if (*c.problem == '\0') {
                EXPECT_EQ(r, "");
            } else {
                EXPECT_NE(r.find(c.problem), std::string::npos) << r;
            }
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orv
