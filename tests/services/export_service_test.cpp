#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <zip.h>
#include <QDir>

#include "app/services/export_service.h"
#include "support/database_test.h"

namespace orv {
namespace {

std::filesystem::path scratch(const std::string& name) {
    const auto dir = std::filesystem::current_path() / "export-tests";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// One member of an XLSX (a ZIP archive), as text; "" when missing.
std::string xlsx_member(const std::filesystem::path& file, const char* member) {
    int err = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &err);
    if (archive == nullptr) return {};
    std::string out;
    if (zip_file_t* f = zip_fopen(archive, member, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
        zip_fclose(f);
    }
    zip_close(archive);
    return out;
}

// The style index ("s" attribute) of a cell of sheet1.
int cell_style(const std::string& sheet, const std::string& ref) {
    std::smatch m;
    const std::regex re("<c r=\"" + ref + "\" s=\"([0-9]+)\"");
    return std::regex_search(sheet, m, re) ? std::stoi(m[1]) : -1;
}

// The <xf> elements of cellXfs, in order.
std::vector<std::string> cell_formats(const std::string& styles) {
    const auto begin = styles.find("<cellXfs");
    const auto end = styles.find("</cellXfs>");
    std::vector<std::string> xfs;
    const std::string block = styles.substr(begin, end - begin);
    const std::regex re("<xf [^>]*?(/>|>.*?</xf>)");
    for (std::sregex_iterator it(block.begin(), block.end(), re), stop; it != stop; ++it) {
        xfs.push_back(it->str());
    }
    return xfs;
}

TEST(ExportService, CsvQuotesOnlyWhatNeedsItWithCrLfAndUtf8WithoutBom) {
    const auto path = scratch("list.csv");
    const QList<ExportRow> rows = {
        {"INV-00012", "₹ 1,18,000.00", 1180.5, 42},
        {"He said \"paid\"", QVariant(), "two\nlines", true},
    };
    ExportService::export_to_csv(QString::fromStdString(path.string()),
                                 {"Invoice #", "Amount", "Raw", "Count"}, rows);
    EXPECT_EQ(test::read_file(path),
              "Invoice #,Amount,Raw,Count\r\n"
              "INV-00012,\"₹ 1,18,000.00\",1180.5,42\r\n"
              "\"He said \"\"paid\"\"\",,\"two\nlines\",True\r\n");
}

TEST(ExportService, CsvTextsThatASpreadsheetWouldRunAsFormulasOpenAsText) {
    const auto path = scratch("formulas.csv");
    const QList<ExportRow> rows = {
        {"=HYPERLINK(\"http://x\",\"pay\")", "+91 98765 43210", "-2+3", "@SUM(A1)"},
        {"\tTabbed", "\rReturn", "-", "Plain =1+1"},
        // Amounts and numbers as the lists show them stay as they are.
        {"-₹ 1,500.00", "+12.5", "-1180.5000", "-₹1,18,000"},
        {-1500.25, -7, QVariant(), "-1e-05"},
    };
    ExportService::export_to_csv(QString::fromStdString(path.string()), {"=cmd", "B", "C", "D"},
                                 rows);
    EXPECT_EQ(test::read_file(path),
              "'=cmd,B,C,D\r\n"
              "\"'=HYPERLINK(\"\"http://x\"\",\"\"pay\"\")\",'+91 98765 43210,'-2+3,'@SUM(A1)\r\n"
              "'\tTabbed,\"'\rReturn\",-,Plain =1+1\r\n"
              "\"-₹ 1,500.00\",+12.5,-1180.5000,\"-₹1,18,000\"\r\n"
              "-1500.25,-7,,-1e-05\r\n");
}

TEST(ExportService, CsvWithHeadersOnlyHoldsOneLineAndOverwrites) {
    const auto path = scratch("empty.csv");
    ExportService::export_to_csv(QString::fromStdString(path.string()), {"A", "B"}, {{"x", "y"}});
    ExportService::export_to_csv(QString::fromStdString(path.string()), {"A", "B"}, {});
    EXPECT_EQ(test::read_file(path), "A,B\r\n");
}

TEST(ExportService, WorkbookHasStyledHeaderWidthsAndRightAlignedNumbersOnly) {
    const auto path = scratch("list.xlsx");
    const QString thirty = QString(30, QLatin1Char('x'));
    const QList<ExportRow> rows = {
        {thirty, 1180.5, "1180.5", "ok"},
        {"short", 7, QVariant(), "₹ 1,18,000.00"},
    };
    ExportService::export_to_excel(QString::fromStdString(path.string()), "Data Export",
                                   {"Name", "Number", "Text", "Amount"}, rows);

    const std::string workbook = xlsx_member(path, "xl/workbook.xml");
    EXPECT_NE(workbook.find("name=\"Data Export\""), std::string::npos);

    const std::string sheet = xlsx_member(path, "xl/worksheets/sheet1.xml");
    // Widths: longest text + 4, at least 12 (libxlsxwriter adds its padding of 0.7).
    EXPECT_NE(sheet.find("<col min=\"1\" max=\"1\" width=\"34.7"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<col min=\"2\" max=\"2\" width=\"12.7"), std::string::npos);
    EXPECT_NE(sheet.find("<col min=\"4\" max=\"4\" width=\"17.7"), std::string::npos);
    EXPECT_NE(sheet.find("<row r=\"1\" spans=\"1:4\" ht=\"28\""), std::string::npos);
    EXPECT_NE(sheet.find("<row r=\"2\" spans=\"1:4\" ht=\"20\""), std::string::npos);
    EXPECT_NE(sheet.find("<c r=\"B2\" s=\"" + std::to_string(cell_style(sheet, "B2")) +
                         "\"><v>1180.5</v>"),
              std::string::npos);

    const std::string styles = xlsx_member(path, "xl/styles.xml");
    EXPECT_NE(styles.find("<name val=\"Segoe UI\"/>"), std::string::npos);
    EXPECT_NE(styles.find("<fgColor rgb=\"FF1E3A8A\"/>"), std::string::npos);
    EXPECT_NE(styles.find("<color rgb=\"FFCBD5E1\"/>"), std::string::npos);
    const auto xfs = cell_formats(styles);
    const auto xf = [&](const char* ref) { return xfs.at(std::size_t(cell_style(sheet, ref))); };
    EXPECT_NE(xf("A1").find("horizontal=\"center\""), std::string::npos);
    EXPECT_NE(xf("A1").find("vertical=\"center\""), std::string::npos);
    EXPECT_NE(xf("B2").find("horizontal=\"right\""), std::string::npos);  // a number
    EXPECT_NE(xf("B3").find("horizontal=\"right\""), std::string::npos);
    EXPECT_EQ(xf("C2").find("horizontal="), std::string::npos);  // the same value as text
    EXPECT_EQ(xf("D3").find("horizontal="), std::string::npos);

    const std::string strings = xlsx_member(path, "xl/sharedStrings.xml");
    EXPECT_NE(strings.find("₹ 1,18,000.00"), std::string::npos);
}

TEST(ExportService, WorkbookWithHeadersOnlyTakesWidthsFromTheHeaders) {
    const auto path = scratch("headers.xlsx");
    ExportService::export_to_excel(QString::fromStdString(path.string()), "Trial Balance",
                                   {"Account", "A header of twenty-two"}, {});
    const std::string sheet = xlsx_member(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<col min=\"1\" max=\"1\" width=\"12.7"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<col min=\"2\" max=\"2\" width=\"26.7"), std::string::npos);
    EXPECT_EQ(sheet.find("<row r=\"2\""), std::string::npos);
}

TEST(ExportService, WritingWhereNoFolderExistsFailsWithTheReason) {
    const QString missing = QDir::current().filePath("no-such-folder/out");
    EXPECT_THROW(ExportService::export_to_csv(missing + ".csv", {"A"}, {{"1"}}),
                 std::runtime_error);
    EXPECT_THROW(ExportService::export_to_excel(missing + ".xlsx", "Data Export", {"A"}, {{"1"}}),
                 std::runtime_error);
}

}  // namespace
}  // namespace orv
