// orvessa-cli gst gstr1 and gstr3b, and books verify --gst: the built program
// on small generated books gives the service's returns, in each of their
// formats, and fails the check when the books disagree with them.
#include <filesystem>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/scoped_session.h"
#include "app/services/accounting_service.h"
#include "app/services/gst_return_service.h"
#include "app/services/gstr1_export.h"
#include "app/services/gstr3b_export.h"
#include "app/utils/formatters.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Result of one child run. code is the exit code, or -1 when the process did not exit normally, so
// a crash can never pass as 0, 1 or 2. out stays raw bytes because the JSON checks compare it byte
// for byte with the service's export. err is decoded from UTF-8 for text searches.
struct CliRun {
    int code = -1;
    QByteArray out;
    QString err;
};

class GstCli : public ::testing::Test {
protected:
    // The base folder comes from this process's settings and is handed to every child as BASE_DIR,
    // so the test's own session and the CLI read the same books.
    void SetUp() override { base_ = get_settings().BASE_DIR; }
    // The scoped session is removed and then the database engine disposed after every test,
    // including one that a failed ASSERT ended early.
    void TearDown() override {
        ScopedSession::remove();
        DatabaseEngine::instance().dispose();
    }

    static QString path(const fs::path& p) { return QString::fromStdString(p.string()); }

    // Runs the CLI at ORV_CLI_PATH with the base folder as both BASE_DIR and working directory. A
    // failure to start within 10 s or to finish within 120 s is recorded, but whatever output the
    // run produced is still returned.
    CliRun cli(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BASE_DIR"), path(base_));
        // The session bus address names a socket under the base folder that the test never
        // creates.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + path(base_ / "no-bus"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path(base_));
        p.start(QStringLiteral(ORV_CLI_PATH), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        // Closing stdin at once gives the child end of input instead of leaving it waiting on a
        // read.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
    }

    fs::path base_;
};

TEST_F(GstCli, Gstr1GivesTheServicesReturnInEachFormat) {
    // Scale 0.0005 keeps the generated demo books small, and --base-dir puts them under the folder
    // every later child uses.
    const CliRun made = cli({"demo", "generate", "--base-dir", path(base_), "--scale", "0.0005",
                             "--admin-password", "demo-pass"});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();

    // The month of the newest invoice, and the quarter that holds it.
    Session& s = ScopedSession::current();
    // The expected returns are computed in this process from the same books. The first company by
    // id must be the one the CLI picks when --company is left out, which the first run below
    // relies on.
    const std::int64_t company =
        value_as_int(s.scalar("SELECT id FROM companies ORDER BY id LIMIT 1")).value_or(0);
    const Date newest = *Date::parse_iso(
        value_as_text(s.scalar("SELECT max(invoice_date) FROM sales_invoices")).value_or(""));
    // For a newest invoice dated 2026-11-14 this gives month 2026-11, the code passed to --period.
    // quarter_of gives whichever quarter period holds that date.
    const ReturnPeriod month = ReturnPeriod::month(newest.year(), int(newest.month()));
    const ReturnPeriod quarter = ReturnPeriod::quarter_of(newest);
    const QByteArray month_json =
        Gstr1Export::portal_json(GstReturnService(s).gstr1(company, month));
    const QByteArray quarter_json =
        Gstr1Export::portal_json(GstReturnService(s).gstr1(company, quarter));
    // The test's session is closed before any child process opens the same database.
    s.close();

    // Without --out the JSON goes to stdout and must equal the service's export exactly. The CLI
    // must also warn on stderr that credit and debit notes are left out.
    const CliRun json = cli({"gst", "gstr1", "--period", month.code()});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    EXPECT_EQ(json.out, month_json);
    EXPECT_TRUE(json.err.contains("credit and debit notes (CDNR, CDNUR) are not produced"))
        << json.err.toStdString();

    const fs::path file = base_ / "quarter.json";
    // The quarter run names the company explicitly and writes to a file, whose bytes must match
    // the quarter export.
    const CliRun to_file = cli({"gst", "gstr1", "--period", quarter.code(), "--company",
                                QString::number(company), "--out", path(file)});
    ASSERT_EQ(to_file.code, 0) << to_file.err.toStdString();
    QFile written(path(file));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), quarter_json);

    const fs::path book = base_ / "gstr1.xlsx";
    // Only the workbook's size is checked; its contents are not compared.
    const CliRun xlsx =
        cli({"gst", "gstr1", "--period", month.code(), "--format", "xlsx", "--out", path(book)});
    ASSERT_EQ(xlsx.code, 0) << xlsx.err.toStdString();
    EXPECT_GT(fs::file_size(book), 0u);

    const fs::path folder = base_ / "csv";
    // For csv, --out is a folder that must end up holding exactly these six files, listed in name
    // order. b2b.csv must also start with the expected header columns.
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
    // Each bad invocation must exit with code 2 and start stderr with the program name and the
    // message. No books are generated first, so these must fail as usage errors without any demo
    // data.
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

TEST_F(GstCli, Gstr3bAndTheTieOutOfTheReturnsToTheBooks) {
    const CliRun made = cli({"demo", "generate", "--base-dir", path(base_), "--scale", "0.0005",
                             "--admin-password", "demo-pass"});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();

    Session& s = ScopedSession::current();
    const std::int64_t company =
        value_as_int(s.scalar("SELECT id FROM companies ORDER BY id LIMIT 1")).value_or(0);
    const Date newest = *Date::parse_iso(
        value_as_text(s.scalar("SELECT max(invoice_date) FROM sales_invoices")).value_or(""));
    const ReturnPeriod month = ReturnPeriod::month(newest.year(), int(newest.month()));
    // The expected 3B return for the newest invoice's month, computed before the session is
    // closed.
    const Gstr3bReturn expected = GstReturnService(s).gstr3b(company, month);
    s.close();

    const fs::path book = base_ / "gstr3b.xlsx";
    const fs::path pdf = base_ / "gstr3b.pdf";
    // One run prints the return to stdout and also writes an xlsx and a pdf.
    const CliRun shown =
        cli({"gst", "gstr3b", "--period", month.code(), "--xlsx", path(book), "--pdf", path(pdf)});
    ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
    const QString text = QString::fromUtf8(shown.out);
    // Stdout must begin with the service's own plain-text rendering; the cash row and the tie-out
    // lines are searched for anywhere in the output.
    EXPECT_TRUE(text.startsWith(Gstr3bExport::plain_text(expected))) << text.toStdString();
    // The cash to pay, per head, as the service sets the credit off.
    QString cash_line = QStringLiteral("  Tax to pay in cash").leftJustified(58);
    // The row is the label padded to 58 characters, then one blank 16-wide column, then each tax
    // head's cash amount rounded to 2 places and right-aligned in 16. A head with 1234.5 to pay
    // appears as "1234.50" padded to 16.
    cash_line += QString().rightJustified(16);
    for (TaxHead h : TAX_HEADS) {
        cash_line += expected.set_off.cash[h].quantize(2).to_qstring().rightJustified(16);
    }
    EXPECT_TRUE(text.contains(cash_line)) << text.toStdString();
    EXPECT_TRUE(text.contains("The returns agree with the books.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Not covered: 3.1(d)")) << text.toStdString();
    EXPECT_GT(fs::file_size(book), 0u);
    QFile printed(path(pdf));
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // The first five bytes of the PDF must be the %PDF- header.
    EXPECT_TRUE(printed.read(5) == "%PDF-");

    // books verify --gst with the month's code must exit 0 while the returns and the books agree.
    const CliRun agrees = cli({"books", "verify", "--gst", month.code()});
    EXPECT_EQ(agrees.code, 0) << agrees.out.toStdString() << agrees.err.toStdString();
    EXPECT_TRUE(agrees.out.contains("The returns agree with the books."))
        << agrees.out.toStdString();

    // A voucher posted by hand to output CGST in that month fails the check,
    // named by its number.
    {
        Session& w = ScopedSession::current();
        // The financial year that holds the newest invoice date, taking the lowest id if several
        // match; the journal is posted into it.
        const std::int64_t year =
            value_as_int(w.scalar("SELECT id FROM financial_years WHERE company_id = ? AND "
                                  "start_date <= ? AND end_date >= ? ORDER BY id LIMIT 1",
                                  {company, newest.to_qstring(), newest.to_qstring()}))
                .value_or(0);
        AccountingService accounting(w);
        const auto account = [&](const char* code) {
            return accounting.accounts().get_by_code(company, code)->id;
        };
        // A balanced ₹75 journal dated on the newest invoice debits SALES01 and credits CGST_OUT.
        // This moves the books' output CGST for that month away from what the returns report.
        const JournalEntry entry = accounting.post_journal_entry(
            company, year, newest, "Journal",
            {{.account_id = account("SALES01"), .debit = Decimal(75)},
             {.account_id = account("CGST_OUT"), .credit = Decimal(75)}});
        // The entry is committed before the session closes, so the separate CLI process can see
        // it.
        w.commit();
        w.close();
        const CliRun wrong = cli({"books", "verify", "--gst", month.code()});
        // A disagreement exits 1, not 2. Stdout names the journal by its number and formatted
        // date, and stderr gives the count of errors.
        EXPECT_EQ(wrong.code, 1) << wrong.out.toStdString();
        EXPECT_TRUE(wrong.out.contains(
            QStringLiteral("Error (GSTR-1): Journal %1 of %2 posts ₹ 75.00 to CGST_OUT")
                .arg(entry.entry_number, format_date(newest))
                .toUtf8()))
            << wrong.out.toStdString();
        EXPECT_TRUE(wrong.err.contains("the GST returns disagree with the books: 1 error."))
            << wrong.err.toStdString();
    }

    // Usage mistakes still exit 2 after a disagreement has been found, including --gst combined
    // with --repair.
    const std::vector<std::pair<QStringList, QString>> mistakes = {
        {{"gst", "gstr3b"}, "give the return's period"},
        {{"gst", "gstr3b", "--period", "2026-14"}, "--period 2026-14 is neither a month"},
        {{"books", "verify", "--gst", "2026-Q9"}, "--gst 2026-Q9 is neither a month"},
        {{"books", "verify", "--gst", "2026-11", "--repair"},
         "--gst and --repair cannot be used together"},
    };
    for (const auto& [args, message] : mistakes) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("orvessa-cli: ") + message))
            << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

}  // namespace
}  // namespace orv::test
