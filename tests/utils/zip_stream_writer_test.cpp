// The streamed ZIP of one member: read back by libzip (with its consistency
// check of local against central headers, as the earlier restore read ZIPs)
// and by the streaming check, whatever the pieces it is taken in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <QByteArray>

#include <unistd.h>

#include "app/utils/single_file_zip.h"
#include "app/utils/zip_stream_check.h"
#include "app/utils/zip_stream_writer.h"
#include "support/database_test.h"

namespace orv {
namespace {
namespace fs = std::filesystem;

void write_file(const fs::path& p, const QByteArray& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.constData(), data.size());
}

QByteArray streamed_zip(const fs::path& source, bool zip64, std::int64_t piece) {
    ZipStreamWriter writer(source, "accounting.db", 6, zip64);
    QByteArray out;
    std::vector<char> buf(static_cast<std::size_t>(piece));
    for (std::int64_t n; (n = writer.read(buf.data(), piece)) > 0;) out.append(buf.data(), n);
    return out;
}

TEST(ZipStreamWriterTest, OtherReadersTakeWhatItStreams) {
    const fs::path dir =
        fs::temp_directory_path() / ("orv-zipwriter-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    QByteArray text;
    for (int i = 0; i < 60000; ++i) text += QByteArray::number(i * 7919 % 10007) + ",";
    QByteArray noise(700000, '\0');
    std::mt19937 rng(11);
    for (auto& c : noise) c = char(rng());

    struct Case {
        const char* what;
        QByteArray content;
        bool zip64;
    };
    const Case cases[] = {
        {"text", text, false},
        {"incompressible", noise, false},
        {"empty", {}, false},
        {"ZIP64 records", text, true},
    };
    for (const auto& c : cases) {
        for (const std::int64_t piece :
             {std::int64_t(1), std::int64_t(777), std::int64_t(1 << 20)}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const fs::path source = dir / "source.bin";
            write_file(source, c.content);
            const QByteArray zip = streamed_zip(source, c.zip64, piece);

            const fs::path zip_file = dir / "streamed.zip";
            write_file(zip_file, zip);
            const fs::path extracted = dir / "extracted.bin";
            const auto r = SingleFileZip::extract(zip_file, "accounting.db", extracted, {});
            ASSERT_TRUE(r.ok()) << r.detail.toStdString();
            EXPECT_EQ(QByteArray::fromStdString(test::read_file(extracted)), c.content);

            QByteArray inflated;
            ZipStreamCheck check("accounting.db", [&inflated](const char* p, std::int64_t n) {
                inflated.append(p, n);
            });
            for (qsizetype at = 0; at < zip.size(); at += 4096) {
                check.feed(zip.constData() + at, std::min<qsizetype>(4096, zip.size() - at));
            }
            EXPECT_NO_THROW(check.finish());
            EXPECT_EQ(inflated, c.content);
        }
    }
    // A file that grows while it is compressed is not archived half-changed.
    {
        const fs::path source = dir / "growing.bin";
        write_file(source, text);
        ZipStreamWriter writer(source, "accounting.db", 6);
        std::ofstream(source, std::ios::binary | std::ios::app) << "more rows";
        std::vector<char> buf(1 << 16);
        EXPECT_THROW(while (writer.read(buf.data(), std::int64_t(buf.size())) > 0){},
                     std::runtime_error);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orv
