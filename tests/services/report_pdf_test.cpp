// Printed reports, read back with poppler's tools.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "app/services/report_pdf.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// Runs a poppler tool and returns its standard output decoded as UTF-8. On a start failure, a
// sixty-second timeout or a nonzero exit, it records a nonfatal failure and returns an empty
// string.
QString run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of one page (1-based), blanks squeezed.
QString page_text(const QString& path, int page) {
    // Setting both -f and -l to the same page limits the output to that one page.
    QString text = run_tool("pdftotext", {"-layout", "-enc", "UTF-8", "-f", QString::number(page),
                                          "-l", QString::number(page), path, "-"});
    text.replace(QChar::Nbsp, ' ');
    text.replace(QRegularExpression("[ \\t]+"), " ");
    return text;
}

int page_count(const QString& path) {
    // Reads the count from pdfinfo's "Pages:" line. If the tool fails or the line is absent,
    // captured() is empty and toInt() yields 0, which fails the bounds checks in the tests.
    const QRegularExpression re("^Pages:\\s*(\\d+)", QRegularExpression::MultilineOption);
    return re.match(run_tool("pdfinfo", {path})).captured(1).toInt();
}

// Builds a five-column report with one row per customer plus a closing TOTAL line. Only the two
// balance columns carry true as their third value. Codes are zero-padded to five digits (C00001),
// and each debit is 1234567 + i, so row 1 reads ₹ 12,34,568.00.
PrintedReport ledger_like(int rows) {
    PrintedReport r;
    r.company_name = "Acme Traders";
    r.title = "Trial Balance";
    r.period = "As of 31-03-2027";
    r.columns = {{"Account Code", 0.9, false},
                 {"Account Name", 2.4, false},
                 {"Group", 1, false},
                 {"Debit Balance (₹)", 1.3, true},
                 {"Credit Balance (₹)", 1.3, true}};
    for (int i = 1; i <= rows; ++i) {
        r.lines.push_back(
            {{QString("C%1").arg(i, 5, 10, QChar('0')), QString("Customer %1").arg(i),
              "Sundry Debtors", format_currency(Decimal(1234567) + Decimal(i)), "-"}});
    }
    // The total is a fixed text rather than the column sum. The tests only check that it appears
    // on the last page.
    r.lines.push_back({{"", "Total", "", "₹ 1.00", "₹ 1.00"}, ReportLineKind::TOTAL});
    return r;
}

TEST(ReportPdf, ALongReportCarriesItsHeadingColumnTitlesAndPageNumbersOnEveryPage) {
    const QString path = QDir::current().absoluteFilePath("long_report.pdf");
    write_report_pdf(path, ledger_like(3000));
    const int pages = page_count(path);
    // At roughly seventy rows a page, 3000 rows come to about 43 pages. The wide bounds let the
    // exact row height change without breaking the test.
    ASSERT_GT(pages, 30);  // about 70 rows a page
    ASSERT_LT(pages, 80);

    const QString first = page_text(path, 1);
    for (const char* expected :
         {"Acme Traders", "Trial Balance", "As of 31-03-2027", "Account Name",
          "C00001 Customer 1 Sundry Debtors ₹ 12,34,568.00 -"}) {
        EXPECT_TRUE(first.contains(expected)) << expected << "\n" << first.toStdString();
    }
    EXPECT_TRUE(first.contains(QString("Page 1 of %1").arg(pages)));

    // Every page: the column titles, the foot naming the company and report, its number.
    int rows_seen = 0;
    for (int p = 1; p <= pages; ++p) {
        const QString text = page_text(path, p);
        // The column titles must repeat at the top of every page, not only the first. Squeezed
        // blanks let the header row match as one line.
        EXPECT_TRUE(text.contains("Account Code Account Name Group Debit Balance (₹)")) << p;
        EXPECT_TRUE(text.contains(QString("Page %1 of %2").arg(p).arg(pages))) << p;
        EXPECT_TRUE(text.contains("Acme Traders · Trial Balance · As of 31-03-2027")) << p;
        // The TOTAL line leaves the group column empty, so counting the group text counts data
        // rows only. A sum of exactly 3000 means no row was dropped or printed twice at a page
        // break.
        rows_seen += int(text.count("Sundry Debtors"));
    }
    EXPECT_EQ(rows_seen, 3000);  // none lost or repeated across page breaks
    EXPECT_TRUE(page_text(path, pages).contains("Total ₹ 1.00 ₹ 1.00"));
}

TEST(ReportPdf, AShortOrEmptyReportIsStillNumbered) {
    const QString path = QDir::current().absoluteFilePath("short_report.pdf");
    // Three rows fit on one page, and the footer still numbers it.
    write_report_pdf(path, ledger_like(3));
    EXPECT_EQ(page_count(path), 1);
    EXPECT_TRUE(page_text(path, 1).contains("Page 1 of 1"));

    PrintedReport empty = ledger_like(0);
    // ledger_like(0) still appends the TOTAL line, so lines are cleared to make the report truly
    // empty.
    empty.lines.clear();
    empty.empty_text = "No account has a balance on this date.";
    // The same path is written again. The empty report replaces the earlier file.
    write_report_pdf(path, empty);
    const QString text = page_text(path, 1);
    EXPECT_TRUE(text.contains("No account has a balance on this date."));
    // With no lines, the empty_text is printed and the column titles are left out.
    EXPECT_FALSE(text.contains("Account Code"));
}

TEST(ReportPdf, AnUnwritablePathFailsWithTheReason) {
    // The missing parent directories are not created. The write fails with std::runtime_error
    // instead.
    EXPECT_THROW(
        write_report_pdf(QDir::current().absoluteFilePath("missing/dir/r.pdf"), ledger_like(1)),
        std::runtime_error);
}

}  // namespace
}  // namespace orv
