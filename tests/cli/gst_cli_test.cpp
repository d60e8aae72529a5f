// orvessa-cli gst gstr1: the built program on small generated books gives the
// service's return, in each of its formats.
#include <filesystem>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/scoped_session.h"
#include "app/services/gst_return_service.h"
#include "app/services/gstr1_export.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int code = -1;
    QByteArray out;
    QString err;
};

class GstCli : public ::testing::Test {
protected:
    void SetUp() override { base_ = get_settings().BASE_DIR; }
    void TearDown() override {
        ScopedSession::remove();
        DatabaseEngine::instance().dispose();
    }

    static QString path(const fs::path& p) { return QString::fromStdString(p.string()); }

    CliRun cli(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BASE_DIR"), path(base_));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + path(base_ / "no-bus"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path(base_));
        p.start(QStringLiteral(ORV_CLI_PATH), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
    }

    fs::path base_;
};

TEST_F(GstCli, Gstr1GivesTheServicesReturnInEachFormat) {
    const CliRun made = cli({"demo", "generate", "--base-dir", path(base_), "--scale", "0.0005",
                             "--admin-password", "demo-pass"});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();

    // The month of the newest invoice, and the quarter that holds it.
    Session& s = ScopedSession::current();
    const std::int64_t company =
        value_as_int(s.scalar("SELECT id FROM companies ORDER BY id LIMIT 1")).value_or(0);
    const Date newest = *Date::parse_iso(
        value_as_text(s.scalar("SELECT max(invoice_date) FROM sales_invoices")).value_or(""));
    const ReturnPeriod month = ReturnPeriod::month(newest.year(), int(newest.month()));
    const ReturnPeriod quarter = ReturnPeriod::quarter_of(newest);
    const QByteArray month_json =
        Gstr1Export::portal_json(GstReturnService(s).gstr1(company, month));
    const QByteArray quarter_json =
        Gstr1Export::portal_json(GstReturnService(s).gstr1(company, quarter));
    s.close();

    const CliRun json = cli({"gst", "gstr1", "--period", month.code()});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    EXPECT_EQ(json.out, month_json);
    EXPECT_TRUE(json.err.contains("credit and debit notes (CDNR, CDNUR) are not produced"))
        << json.err.toStdString();

    const fs::path file = base_ / "quarter.json";
    const CliRun to_file = cli({"gst", "gstr1", "--period", quarter.code(), "--company",
                                QString::number(company), "--out", path(file)});
    ASSERT_EQ(to_file.code, 0) << to_file.err.toStdString();
    QFile written(path(file));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), quarter_json);

    const fs::path book = base_ / "gstr1.xlsx";
    const CliRun xlsx =
        cli({"gst", "gstr1", "--period", month.code(), "--format", "xlsx", "--out", path(book)});
    ASSERT_EQ(xlsx.code, 0) << xlsx.err.toStdString();
    EXPECT_GT(fs::file_size(book), 0u);

    const fs::path folder = base_ / "csv";
    const CliRun csv =
        cli({"gst", "gstr1", "--period", month.code(), "--format", "csv", "--out", path(folder)});
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    const QStringList files = QDir(path(folder)).entryList({"*.csv"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"b2b.csv", "b2cl.csv", "b2cs.csv", "docs.csv", "hsn_b2b.csv",
                                  "hsn_b2c.csv"}));
    QFile b2b(path(folder / "b2b.csv"));
    ASSERT_TRUE(b2b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(b2b.readLine().startsWith("GSTIN/UIN of Recipient,Receiver Name,Invoice Number"));
}

TEST_F(GstCli, Gstr1MistakesAreUsageErrors) {
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{"gst", "gstr1"}, "give the return's period"},
        {{"gst", "gstr1", "--period", "2026-13"}, "--period 2026-13 is neither a month"},
        {{"gst", "gstr1", "--period", "2026-Q5"}, "--period 2026-Q5 is neither a month"},
        {{"gst", "gstr1", "--period", "2026-11", "--format", "pdf"},
         "--format pdf is not one of json, xlsx, csv"},
        {{"gst", "gstr1", "--period", "2026-11", "--format", "xlsx"},
         "--format xlsx needs --out FILE"},
        {{"gst", "gstr1", "--period", "2026-11", "--format", "csv"},
         "--format csv needs --out FOLDER"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("orvessa-cli: ") + message))
            << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

}  // namespace
}  // namespace orv::test
