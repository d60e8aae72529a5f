// The taxation page's Returns tab: a month's GSTR-1 section by section, its
// warnings, and the JSON and workbook saved through the file dialog; GSTR-3B
// beside it with the tax to pay and its tie-out to the books.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/services/accounting_service.h"
#include "app/services/gst_return_service.h"
#include "app/services/gstr1_export.h"
#include "app/services/party_service.h"
#include "app/services/sales_service.h"
#include "app/ui/pages/taxation_page.h"
#include "app/utils/clock.h"
#include "master_pages_fixture.h"
#include "ui_test_support.h"

namespace orv {
namespace {

class GstReturnTabTest : public test::MasterPagesTest {
protected:
    void sell(std::int64_t customer, const Date& day, const char* pos, const char* price) {
        SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = customer,
                          .warehouse_id = warehouse_,
                          .invoice_date = day,
                          .items = {{.product_id = pen_,
                                     .quantity = Decimal(1),
                                     .unit_price = Decimal::parse(price)}},
                          .is_interstate = QString(pos) != QLatin1String("27"),
                          .place_of_supply = QString(pos)});
        session().commit();
    }
    static QStringList column(const DataTable& table, const QString& name) {
        QStringList out;
        for (const auto& r : table.all_data()) out << r.value(name).toString();
        return out;
    }
};

TEST_F(GstReturnTabTest, TheReturnsTabShowsLastMonthsReturnAndSavesItsFiles) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 12, 5), 6));
    ClockOverride fixed(clock);
    const auto registered =
        PartyService(session())
            .create_customer(company_id_, {.name = "Kaveri Traders",
                                           .tax_number = QStringLiteral("29AAGCK5678F1Z2"),
                                           .state = "Karnataka"})
            .id;
    session().commit();
    sell(registered, Date(2026, 11, 4), "29", "1000");
    sell(local_customer_, Date(2026, 11, 9), "27", "200");
    sell(local_customer_, Date(2026, 12, 1), "27", "300");  // this month: not shown

    test::PromptsScope prompts;
    TaxationPage page(context_for("admin"));
    GstReturnTab& tab = *page.returns;
    EXPECT_FALSE(tab.shown_return()) << "read only when the tab is looked at";
    page.tabs->setCurrentIndex(TaxationPage::RETURNS_TAB);
    ASSERT_TRUE(tab.shown_return());
    EXPECT_EQ(tab.period->currentText(), "November 2026");
    EXPECT_TRUE(tab.summary->text().contains("27AAACA1234A1ZK"))
        << tab.summary->text().toStdString();
    EXPECT_TRUE(tab.not_produced->text().contains("Credit and debit notes (CDNR, CDNUR)"));

    const DataTable& b2b = *tab.tables.at("b2b");
    EXPECT_EQ(column(b2b, "GSTIN/UIN of Recipient"), QStringList{"29AAGCK5678F1Z2"});
    EXPECT_EQ(column(b2b, "Invoice Value"), QStringList{"₹ 1,180.00"});
    EXPECT_EQ(column(b2b, "Place Of Supply"), QStringList{"29-Karnataka"});
    const DataTable& b2cs = *tab.tables.at("b2cs");
    EXPECT_EQ(column(b2cs, "Place Of Supply"), QStringList{"27-Maharashtra"});
    EXPECT_EQ(column(b2cs, "Taxable Value"), QStringList{"₹ 200.00"});
    // Pens have no HSN code in this book: said so.
    ASSERT_EQ(tab.warnings->count(), 1);
    EXPECT_TRUE(tab.warnings->item(0)->text().startsWith("Pen has no HSN/SAC code"));
    QStringList titles;
    for (int i = 0; i < tab.sections->count(); ++i) titles << tab.sections->tabText(i);
    EXPECT_EQ(titles, (QStringList{"B2B Invoices (1)", "B2C Large Invoices (0)",
                                   "B2C Small (summary) (1)", "HSN Summary: B2B (1)",
                                   "HSN Summary: B2C (1)", "Documents Issued (1)"}));

    // The quarter: October to December, this month's sale too.
    tab.kind->setCurrentIndex(1);
    EXPECT_EQ(tab.period->currentText(), "Q3 2026-27 (Oct-Dec 2026)");
    EXPECT_EQ(column(*tab.tables.at("b2cs"), "Taxable Value"), QStringList{"₹ 500.00"});
    tab.kind->setCurrentIndex(0);
    ASSERT_TRUE(tab.choose(ReturnPeriod::month(2026, 11)));
    tab.reload();

    const QString json_path = QDir::current().absoluteFilePath("gstr1-tab.json");
    prompts->save_path = json_path;
    tab.json_button->click();
    EXPECT_EQ(prompts->shown.back().text,
              "GSTR1_27AAACA1234A1ZK_112026.json | JSON Files (*.json)");
    QFile saved(json_path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), Gstr1Export::portal_json(GstReturnService(session()).gstr1(
                                   company_id_, ReturnPeriod::month(2026, 11))));

    const QString xlsx_path = QDir::current().absoluteFilePath("gstr1-tab.xlsx");
    prompts->save_path = xlsx_path;
    tab.xlsx_button->click();
    EXPECT_TRUE(QFile::exists(xlsx_path));
    EXPECT_EQ(prompts->shown.back().kind, "save") << prompts->last_text().toStdString();

    // A cancelled dialog writes nothing.
    prompts->save_path.clear();
    QFile::remove(json_path);
    tab.json_button->click();
    EXPECT_FALSE(QFile::exists(json_path));
}

TEST_F(GstReturnTabTest, ThoseWhoMayNotExportCannotSaveTheReturn) {
    test::PromptsScope prompts;
    TaxationPage page(context_for("viewer"));
    page.tabs->setCurrentIndex(TaxationPage::RETURNS_TAB);
    EXPECT_FALSE(page.returns->json_button->isEnabled());
    EXPECT_FALSE(page.returns->xlsx_button->isEnabled());
    page.returns->export_json();
    EXPECT_EQ(prompts->last_title(), "Access Denied");
}

TEST_F(GstReturnTabTest, Gstr3bShowsTheTaxToPayAndWhetherTheBooksAgree) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 12, 5), 6));
    ClockOverride fixed(clock);
    sell(outstation_customer_, Date(2026, 11, 4), "29", "1000");  // IGST 180
    sell(local_customer_, Date(2026, 11, 9), "27", "200");        // CGST 18, SGST 18

    test::PromptsScope prompts;
    TaxationPage page(context_for("admin"));
    GstReturnTab& tab = *page.returns;
    page.tabs->setCurrentIndex(TaxationPage::RETURNS_TAB);
    tab.return_kind->setCurrentIndex(1);
    ASSERT_TRUE(tab.shown_summary());
    EXPECT_EQ(tab.views->currentWidget(), tab.summary_view);
    EXPECT_FALSE(tab.json_button->isVisibleTo(&tab));
    EXPECT_TRUE(tab.pdf_button->isVisibleTo(&tab));
    Gstr3bView& view = *tab.summary_view;
    EXPECT_TRUE(view.summary->text().startsWith("GSTR-3B for November 2026"));
    EXPECT_EQ(view.cash->text(),
              "Tax to pay in cash: ₹ 216.00 (IGST ₹ 180.00, CGST ₹ 18.00, SGST ₹ 18.00, "
              "Cess ₹ 0.00)");
    const auto row_of = [&](const QString& label) {
        for (const auto& r : view.figures->all_data()) {
            if (r.value("Details").toString().trimmed() == label) return r;
        }
        return Record{};
    };
    const Record outward =
        row_of("(a) Outward taxable supplies (other than zero rated, nil rated and exempted)");
    EXPECT_EQ(outward.value("Taxable value").toString(), "₹ 1,200.00");
    EXPECT_EQ(outward.value("Integrated tax").toString(), "₹ 180.00");
    EXPECT_EQ(row_of("Place of supply 29-Karnataka").value("Integrated tax").toString(),
              "₹ 180.00");
    EXPECT_EQ(row_of("Tax to pay in cash").value("Central tax").toString(), "₹ 18.00");
    // Central tax credit cannot pay State tax: no figure in that cell.
    EXPECT_EQ(row_of("Paid through CGST credit").value("State/UT tax").toString(), "");
    EXPECT_TRUE(view.verdict->property("agrees").toBool());
    EXPECT_EQ(view.tie_out->all_data().size(), 0);
    EXPECT_TRUE(view.not_covered->text().contains("3.1(d)"));
    EXPECT_TRUE(view.not_covered->toolTip().contains("bills do not record reverse charge"));
    EXPECT_FALSE(view.tie_out->isVisibleTo(&view));

    // A voucher posted by hand to output CGST: the tie-out names it.
    AccountingService accounting(session());
    const JournalEntry entry = accounting.post_journal_entry(
        company_id_, fy_id_, Date(2026, 11, 20), "Journal",
        {{.account_id = accounting.accounts().get_by_code(company_id_, "SALES01")->id,
          .debit = Decimal(40)},
         {.account_id = accounting.accounts().get_by_code(company_id_, "CGST_OUT")->id,
          .credit = Decimal(40)}});
    session().commit();
    tab.reload();
    EXPECT_FALSE(view.verdict->property("agrees").toBool());
    EXPECT_TRUE(view.verdict->text().contains("1 error")) << view.verdict->text().toStdString();
    ASSERT_EQ(view.tie_out->all_data().size(), 1);
    EXPECT_TRUE(view.tie_out->isVisibleTo(&view));
    const Record error = view.tie_out->all_data().front();
    EXPECT_EQ(error.value("Kind").toString(), "Error");
    EXPECT_EQ(error.value("Voucher").toString(), entry.entry_number);
    EXPECT_EQ(error.value("Head").toString(), "CGST");
    EXPECT_EQ(error.value("Amount").toString(), "₹ 40.00");

    const QString pdf_path = QDir::current().absoluteFilePath("gstr3b-tab.pdf");
    prompts->save_path = pdf_path;
    tab.pdf_button->click();
    EXPECT_EQ(prompts->shown.back().text, "GSTR3B_27AAACA1234A1ZK_112026.pdf | PDF Files (*.pdf)");
    QFile pdf(pdf_path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.read(5), "%PDF-");
    const QString xlsx_path = QDir::current().absoluteFilePath("gstr3b-tab.xlsx");
    prompts->save_path = xlsx_path;
    tab.xlsx_button->click();
    EXPECT_EQ(prompts->shown.back().text,
              "GSTR3B_27AAACA1234A1ZK_112026.xlsx | Excel Files (*.xlsx)");
    EXPECT_TRUE(QFile::exists(xlsx_path));

    // Back to GSTR-1: its page and its JSON.
    tab.return_kind->setCurrentIndex(0);
    ASSERT_TRUE(tab.shown_return());
    EXPECT_TRUE(tab.json_button->isVisibleTo(&tab));
    EXPECT_FALSE(tab.pdf_button->isVisibleTo(&tab));
}

}  // namespace
}  // namespace orv
