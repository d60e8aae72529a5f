// The taxation, reports and audit pages through their widgets.
#include <gtest/gtest.h>

#include <zip.h>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "app/database/models/audit_log.h"
#include "app/database/record_mapping.h"
#include "app/services/audit_trail.h"
#include "app/services/sales_service.h"
#include "app/ui/dialogs/new_tax_rate_dialog.h"
#include "app/ui/pages/audit_page.h"
#include "app/ui/pages/reports_page.h"
#include "app/ui/pages/taxation_page.h"
#include "app/utils/clock.h"
#include "master_pages_fixture.h"
#include "ui_test_support.h"

namespace orv {
namespace {

// One member of an XLSX (a ZIP archive), as text; "" when missing.
std::string xlsx_member(const QString& file, const char* member) {
    // Opens the file read-only with libzip and returns an empty string when the archive cannot be
    // opened.
    int err = 0;
    zip_t* archive = zip_open(file.toLocal8Bit().constData(), ZIP_RDONLY, &err);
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

// The texts of a worksheet's cells row by row, shared strings resolved.
std::vector<QStringList> sheet_rows(const QString& file) {
    // Each shared string joins all of its <t> runs, so rich text with several runs reads as one
    // string. Only the &amp;, &lt; and &gt; entities are unescaped.
    const QString shared = QString::fromStdString(xlsx_member(file, "xl/sharedStrings.xml"));
    QStringList strings;
    const QRegularExpression si("<si>(.*?)</si>", QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression t("<t[^>]*>(.*?)</t>", QRegularExpression::DotMatchesEverythingOption);
    for (auto it = si.globalMatch(shared); it.hasNext();) {
        QString text;
        const QString item = it.next().captured(1);
        for (auto parts = t.globalMatch(item); parts.hasNext();) text += parts.next().captured(1);
        text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">");
        strings << text;
    }
    // Only the first worksheet is read.
    const QString sheet = QString::fromStdString(xlsx_member(file, "xl/worksheets/sheet1.xml"));
    std::vector<QStringList> rows;
    const QRegularExpression row("<row[^>]*>(.*?)</row>",
                                 QRegularExpression::DotMatchesEverythingOption);
    // The pattern also matches self-closing cells, so an empty cell that is written out still
    // takes its place in the row.
    const QRegularExpression cell("<c ([^>]*?)(?:/>|>(.*?)</c>)",
                                  QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression value("<v>(.*?)</v>");
    for (auto r = row.globalMatch(sheet); r.hasNext();) {
        QStringList cells;
        const QString body = r.next().captured(1);
        for (auto c = cell.globalMatch(body); c.hasNext();) {
            const auto m = c.next();
            const QString v = value.match(m.captured(2)).captured(1);
            // A cell marked t="s" holds an index into the shared strings, and an index outside the
            // list gives "". Any other cell keeps the raw text of its <v>, which is "" when the
            // cell has no <v>.
            cells << (m.captured(1).contains("t=\"s\"") ? strings.value(v.toInt()) : v);
        }
        rows.push_back(cells);
    }
    return rows;
}

QString pdf_text(const QString& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
    // Returns "" if pdftotext does not finish within 60 seconds or exits with an error.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Non-breaking spaces and runs of spaces or tabs become single spaces, so contains() checks do
    // not depend on the layout's padding.
    text.replace(QChar::Nbsp, ' ');
    text.replace(QRegularExpression("[ \\t]+"), " ");
    return text;
}

QStringList column(const DataTable& table, const QString& header) {
    QStringList out;
    for (const auto& r : table.all_data()) out << r.value(header).toString();
    return out;
}

class ReportPagesTest : public test::MasterPagesTest {
protected:
    // The remembered period is static, so it is cleared both before and after each test to keep
    // one test from affecting another.
    void SetUp() override {
        MasterPagesTest::SetUp();
        ReportsPage::remembered_period().reset();
    }
    void TearDown() override {
        ReportsPage::remembered_period().reset();
        MasterPagesTest::TearDown();
    }
    // Sells one pen at the given price to the local customer and commits the sale.
    void sell(const Date& day, const char* price) {
        SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = local_customer_,
                          .warehouse_id = warehouse_,
                          .invoice_date = day,
                          .items = {{.product_id = pen_,
                                     .quantity = Decimal(1),
                                     .unit_price = Decimal::parse(price)}}});
        session().commit();
    }
    // Resolves the name against the current working directory.
    static QString scratch(const QString& name) { return QDir::current().absoluteFilePath(name); }
};

TEST_F(ReportPagesTest, TheTotalRateFillsTheComponentsWhichStayEditable) {
    test::PromptsScope prompts;
    NewTaxRateDialog dialog(session(), company_id_);
    struct Case {
        double total;
        double cgst, sgst, igst;
    };
    const Case cases[] = {
        {28, 14, 14, 28}, {5, 2.5, 2.5, 5}, {0.25, 0.13, 0.13, 0.25}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        dialog.rate_spin->setValue(c.total);
        EXPECT_DOUBLE_EQ(dialog.cgst_spin->value(), c.cgst) << c.total;
        EXPECT_DOUBLE_EQ(dialog.sgst_spin->value(), c.sgst) << c.total;
        EXPECT_DOUBLE_EQ(dialog.igst_spin->value(), c.igst) << c.total;
    }
    dialog.rate_spin->setValue(28);
    dialog.igst_spin->setValue(12);  // the user's own figure stands
    // The surrounding spaces are trimmed away before saving, which is why the lookup below uses
    // "GST 28%".
    dialog.name_edit->setText("  GST 28% ");
    dialog.save();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto rate = select_first<TaxRate>(session(), "WHERE name = ?", {QString("GST 28%")});
    ASSERT_TRUE(rate.has_value());
    // Rates are stored with three decimals.
    EXPECT_EQ(rate->cgst_percent.to_qstring(), "14.000");
    EXPECT_EQ(rate->sgst_percent.to_qstring(), "14.000");
    EXPECT_EQ(rate->igst_percent.to_qstring(), "12.000");
    EXPECT_EQ(rate->rate_percent.to_qstring(), "28.000");
}

TEST_F(ReportPagesTest, ABlankOrTakenSlabNameKeepsTheDialogOpen) {
    test::PromptsScope prompts;
    NewTaxRateDialog dialog(session(), company_id_);
    // A name made only of spaces counts as blank and is refused before anything is saved.
    dialog.name_edit->setText("   ");
    dialog.save();
    EXPECT_EQ(prompts->last_title(), "Validation Error");
    EXPECT_EQ(prompts->last_text(), "Please enter a tax slab name.");
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    dialog.name_edit->setText("GST 18%");  // the fixture's
    dialog.rate_spin->setValue(18);
    dialog.save();
    // The repeated name gets past the dialog's own check and fails at save. Only the prefix of
    // that message is checked here.
    EXPECT_EQ(prompts->last_title(), "Error");
    EXPECT_TRUE(prompts->last_text().startsWith("Failed to save tax slab: "))
        << prompts->last_text().toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(ReportPagesTest, TaxationPageListsTheSlabsAndThisMonthsLiability) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 5, 20), 6));
    ClockOverride fixed(clock);
    // With the clock on 20 May, the summary covers the whole of May.
    sell(Date(2026, 5, 10), "1000");
    sell(Date(2026, 4, 10), "500");  // last month: not in the summary
    TaxationPage page(context_for("admin"));
    const QStringList names = column(*page.slabs_table, "Tax Slab Name");
    ASSERT_TRUE(names.contains("GST 18%"));
    const auto gst18 = page.slabs_table->all_data()[int(names.indexOf("GST 18%"))];
    EXPECT_EQ(gst18.value("Total Rate %").toString(), "18.000%");
    EXPECT_EQ(gst18.value("CGST %").toString(), "9.000%");

    EXPECT_EQ(page.period->period(), (DatePeriod{Date(2026, 5, 1), Date(2026, 5, 31)}));
    const DataTable& summary = *page.summary->table;
    EXPECT_EQ(column(summary, "Category"),
              QStringList({"Outward Supplies (Output GST)", "Inward Supplies (Input Tax Credit)",
                           "NET GST PAYABLE / (REFUNDABLE)"}));
    EXPECT_EQ(column(summary, "Taxable Turnover (₹)"),
              QStringList({"₹ 1,000.00", "₹ 0.00", "₹ 1,000.00"}));
    // 18% of 1000 is 180. With no purchases in the period, the net row equals the outward row.
    EXPECT_EQ(column(summary, "Total Tax (₹)"), QStringList({"₹ 180.00", "₹ 0.00", "₹ 180.00"}));

    page.period->choose(PeriodPreset::LAST_MONTH);
    page.refresh_data();
    // Last month's sale of 500 gives CGST at 9%, which is 45.
    EXPECT_EQ(column(summary, "CGST (₹)"), QStringList({"₹ 45.00", "₹ 0.00", "₹ 45.00"}));

    // Only those who manage settings create slabs.
    TaxationPage viewer(context_for("viewer"));
    EXPECT_FALSE(viewer.new_button->isEnabled());
    EXPECT_TRUE(page.new_button->isEnabled());
}

TEST_F(ReportPagesTest, ReportsOpenOnTheFinancialYearToDateAndRememberTheLastPeriod) {
    struct Case {
        Date today;
        Date from;
    };
    for (const Case& c :
         {Case{Date(2027, 2, 10), Date(2026, 4, 1)}, Case{Date(2026, 5, 10), Date(2026, 4, 1)}}) {
        auto clock = std::make_shared<FixedClock>(DateTime(c.today, 6));
        ClockOverride fixed(clock);
        // Cleared in each case so that the page opens on its default period.
        ReportsPage::remembered_period().reset();
        ReportsPage page(context_for("admin"));
        EXPECT_EQ(page.period->period(), (DatePeriod{c.from, c.today})) << c.today.to_iso();
    }

    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 6, 15), 6));
    ClockOverride fixed(clock);
    {
        ReportsPage page(context_for("admin"));
        page.period->choose(PeriodPreset::LAST_MONTH);
        page.generate_button->click();
    }
    ReportsPage again(context_for("admin"));
    EXPECT_EQ(again.period->period(), (DatePeriod{Date(2026, 5, 1), Date(2026, 5, 31)}));
    EXPECT_EQ(again.period->preset_box->currentText(), "Last Month");
}

TEST_F(ReportPagesTest, StatementsListTheLedgerAndExportAndPrintWithOneDialogEach) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 6, 15), 6));
    ClockOverride fixed(clock);
    sell(Date(2026, 5, 10), "1000");
    test::PromptsScope prompts;
    ReportsPage page(context_for("accountant"));
    // Set before the report is generated so that the report is built with it.
    page.without_stock->setChecked(true);
    page.period->set_period({Date(2026, 5, 1), Date(2026, 5, 31)});
    page.generate_button->click();

    const DataTable& tb = *page.trial_balance->table;
    const QStringList names = column(tb, "Account Name");
    ASSERT_TRUE(names.contains("Local Mart (CUST-00001)")) << names.join(" | ").toStdString();
    const int sales_row = int(names.indexOf(QRegularExpression("Sales.*")));
    ASSERT_GE(sales_row, 0);
    // A zero side is shown as "-".
    EXPECT_EQ(tb.all_data()[sales_row].value("Debit Balance (₹)").toString(), "-");
    EXPECT_EQ(tb.all_data()[sales_row].value("Credit Balance (₹)").toString(), "₹ 1,000.00");
    const auto pl = page.profit_and_loss->table->all_data();
    ASSERT_FALSE(pl.isEmpty());
    EXPECT_EQ(pl.back().value("Account Name").toString(), "Net Profit");
    EXPECT_EQ(pl.back().value("Amount (₹)").toString(), "₹ 1,000.00");

    // Excel: the statement's own sheet, through one save dialog.
    prompts->save_path = scratch("tb.xlsx");
    page.trial_balance->table->btn_export_excel->click();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].title, "Export Trial Balance");
    // Each dialog prompt is recorded as "suggested file name | filter".
    EXPECT_EQ(prompts->shown[0].text, "Trial_Balance.xlsx | Excel Files (*.xlsx)");
    EXPECT_NE(xlsx_member(prompts->save_path, "xl/workbook.xml").find("name=\"Trial Balance\""),
              std::string::npos);
    const auto rows = sheet_rows(prompts->save_path);
    // The sheet has a header row plus one row for each row the table shows after filtering.
    ASSERT_EQ(rows.size(), std::size_t(tb.filtered_count()) + 1);
    EXPECT_EQ(rows[0], QStringList({"Code", "Name", "Group", "Debit", "Credit"}));
    // The row index is offset by the header, and column 4 is Credit.
    EXPECT_EQ(rows[std::size_t(sales_row) + 1][4], "₹ 1,000.00");
    EXPECT_EQ(test::last_toast_text(page.window()), "success: Trial Balance exported to Excel!");

    // The search narrows what is exported.
    page.profit_and_loss->table->search_box()->setText("Net Profit");
    prompts->save_path = scratch("pl.xlsx");
    page.profit_and_loss->table->btn_export_excel->click();
    const auto pl_rows = sheet_rows(prompts->save_path);
    // The header plus the single Net Profit row.
    ASSERT_EQ(pl_rows.size(), 2u);
    EXPECT_EQ(pl_rows[0], QStringList({"Section", "Code", "Name", "Group", "Amount"}));
    EXPECT_EQ(pl_rows[1],
              QStringList({"NET PROFIT / LOSS", "TOTAL", "Net Profit", "Summary", "₹ 1,000.00"}));

    // PDF: company, report, period, page number.
    prompts->shown.clear();
    prompts->save_path = scratch("tb.pdf");
    page.trial_balance->print_button->click();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].text, "Trial_Balance.pdf | PDF Files (*.pdf)");
    const QString text = pdf_text(prompts->save_path);
    // Each string must appear somewhere in the extracted text, whatever the layout.
    for (const char* expected : {"Acme Traders", "Trial Balance", "As of 31-05-2026", "Local Mart",
                                 "Page 1 of 1", "Total"}) {
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    }

    // A cancelled dialog writes nothing and says nothing.
    prompts->shown.clear();
    // An empty path acts as a cancelled dialog.
    prompts->save_path.clear();
    page.balance_sheet->print_button->click();
    page.balance_sheet->table->btn_export_excel->click();
    EXPECT_EQ(prompts->shown.size(), 2u);  // the two dialogs, nothing after them
}

TEST_F(ReportPagesTest, ViewersMayReadReportsButNotExportThem) {
    test::PromptsScope prompts;
    ReportsPage page(context_for("viewer"));
    EXPECT_FALSE(page.trial_balance->print_button->isEnabled());
    // The export handler checks permission itself, so calling it directly is refused with a
    // prompt.
    page.trial_balance->export_excel();
    EXPECT_EQ(prompts->last_title(), "Access Denied");
}

TEST_F(ReportPagesTest, TheAuditPageShowsItsCompanyAndNoOtherAndEscapesTheDetail) {
    const auto other = make_company("Other Books");
    const auto add = [&](std::optional<std::int64_t> company, const char* module,
                         const QString& details) {
        log_audit(session(), {.action = "Create",
                              .module = module,
                              .record_id = "7",
                              .details = details,
                              .user = QString("asha"),
                              .company_id = company});
        session().commit();
    };
    // The details contain markup and an ampersand, to test the escaping in the detail view.
    add(company_id_, "Payments", "Receipt REC-00001 <b>bold</b> & more");
    add(company_id_, "Sales", "Invoice INV-00001");
    add(other, "Sales", "Invoice of the other company");
    // Rows with no company are everybody's (a backup of the whole file).
    AuditLog unfiled;
    unfiled.timestamp = Clock::current()->now_utc();
    unfiled.action = "BackupCreated";
    unfiled.module = "Database";
    unfiled.details = QString("backup.orvbackup");
    // Written with SQL so that the row's company_id is NULL.
    session().execute(
        "INSERT INTO audit_logs (company_id, timestamp, action, module, details) VALUES (NULL, ?, "
        "?, ?, ?)",
        {unfiled.timestamp.to_qstring(), unfiled.action, unfiled.module, *unfiled.details});
    session().commit();

    auto context = context_for("admin");
    context.company_id = other;
    AuditPage other_page(context);
    const QStringList others = column(*other_page.table, "Activity Details");
    // The list is newest first; the unfiled backup row was written last and so comes first.
    EXPECT_EQ(others.mid(0, 2), QStringList({"backup.orvbackup", "Invoice of the other company"}));
    for (const QString& text : others) {
        EXPECT_FALSE(text.contains("INV-00001") || text.contains("REC-00001"))
            << text.toStdString();
    }

    test::PromptsScope prompts;
    AuditPage page(context_for("admin"));
    const QStringList own = column(*page.table, "Activity Details");
    EXPECT_TRUE(own.contains("backup.orvbackup"));
    EXPECT_TRUE(own.contains("Invoice INV-00001"));
    EXPECT_FALSE(own.contains("Invoice of the other company"));
    // Choosing a module narrows the list to that module's single row.
    page.module_filter->setCurrentText("Payments");
    ASSERT_EQ(page.table->all_data().size(), 1);
    const Record row = page.table->all_data()[0];
    EXPECT_EQ(row.value("User").toString(), "asha");
    EXPECT_EQ(row.value("Module").toString(), "Payments");
    page.show_detail(row.value("id").toLongLong());
    EXPECT_EQ(prompts->last_title(),
              QString("Audit Log Detail #%1").arg(row.value("id").toLongLong()));
    const QString html = prompts->last_text();
    EXPECT_TRUE(html.contains("Receipt REC-00001 &lt;b&gt;bold&lt;/b&gt; &amp; more"))
        << html.toStdString();
    EXPECT_FALSE(html.contains("<b>bold</b>"));
    // No IP address was given when the row was logged, and the detail shows "Local" in its place.
    EXPECT_TRUE(html.contains("<b>IP Address:</b> Local"));
}

}  // namespace
}  // namespace orv
