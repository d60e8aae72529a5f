// Printed invoices and quotations, read back with poppler's command-line tools.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "app/database/models/company.h"
#include "app/database/models/party.h"
#include "app/database/record_mapping.h"
#include "app/database/repositories/customer_repository.h"
#include "app/database/repositories/product_repository.h"
#include "app/services/document_fonts.h"
#include "app/services/document_pdf.h"
#include "app/services/document_print_data.h"
#include "app/services/export_service.h"
#include "app/services/inventory_service.h"
#include "app/services/payment_service.h"
#include "app/services/sales_service.h"
#include "app/utils/formatters.h"
#include "support/provisioned_book.h"
#include "support/trading_test.h"

namespace orv {
namespace {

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

// The page's text with every run of blanks made one blank, line by line.
QString pdf_text(const QString& path) {
    QString text = run_tool("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
    text.replace(QChar::Nbsp, ' ');
    text.replace(QRegularExpression("[ \\t]+"), " ");
    return text;
}

QString pdf_info(const QString& path, const QString& field) {
    const QRegularExpression re("^" + QRegularExpression::escape(field) + ":\\s*(.*)$",
                                QRegularExpression::MultilineOption);
    return re.match(run_tool("pdfinfo", {path})).captured(1).trimmed();
}

// Pictures placed on the pages (soft masks not counted): width and height in points.
std::vector<std::pair<double, double>> pdf_images(const QString& path) {
    std::vector<std::pair<double, double>> out;
    for (const QString& line : run_tool("pdfimages", {"-list", path}).split('\n').mid(2)) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() < 14 || f[2] != "image") continue;
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
        out.emplace_back(f[3].toDouble() / f[12].toDouble() * 72,
                         f[4].toDouble() / f[13].toDouble() * 72);
    }
    return out;
}

QString write_picture(const QString& name, int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(QColor(0x1e, 0x3a, 0x8a));
    const QString path = QDir::current().absoluteFilePath(name);
    EXPECT_TRUE(picture.save(path));
    return path;
}

// Prints the bank account it sets up, without the provisioned one.
class DocumentPdfTest : public test::TradingTest {
protected:
    void SetUp() override {
        {
            test::CompanyYearChartOnly chart_only;
            TradingTest::SetUp();
        }
        DocumentFontRegistry::use_candidates(DocumentFontRegistry::standard_candidates());
        company_ = *select_first<Company>(session(), "WHERE id = ?", {company_id_});
        company_.tax_identifier = "27AAACA1234A1ZK";
        company_.address_line1 = "12 Market Road";
        company_.city = "Pune";
        company_.postal_code = "411001";
        company_.phone = "020-5550100";
        company_.email = "accounts@acme.example";
        company_.authorized_signatory = "R. Sharma";
        save_company();
        Customer local = *select_first<Customer>(session(), "WHERE id = ?", {local_customer_});
        local.tax_number = "27BBBCB5678B1ZP";
        local.billing_address = "4 Station Lane, Mumbai";
        local.phone = "9820012345";
        update_record(session(), local);
        PaymentService(session()).create_bank_account(company_id_,
                                                      {.account_name = "Current",
                                                       .bank_name = "State Bank of India",
                                                       .account_number = "100012345678",
                                                       .ifsc_swift_code = "SBIN0001234",
                                                       .branch = "Camp, Pune",
                                                       .is_default = true});
        session().commit();
    }
    void TearDown() override {
        DocumentFontRegistry::use_candidates(DocumentFontRegistry::standard_candidates());
        TradingTest::TearDown();
    }

    void save_company() {
        update_record(session(), company_);
        session().commit();
    }

    SalesInvoice invoice(std::int64_t customer, std::vector<LineInput> items, bool inter = false,
                         std::optional<QString> reference = std::nullopt) {
        const SalesInvoice inv = SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = customer,
                          .warehouse_id = warehouse_,
                          .invoice_date = Date(2026, 5, 10),
                          .items = items,
                          .reference_number = reference,
                          .is_interstate = inter});
        session().commit();
        return inv;
    }
    static LineInput line(std::int64_t product, const char* qty, const char* price,
                          const char* discount = "0") {
        return {.product_id = product,
                .quantity = Decimal::parse(qty),
                .unit_price = Decimal::parse(price),
                .discount_percent = Decimal::parse(discount)};
    }
    QString print(const SalesInvoice& inv, const QString& name = "invoice.pdf") {
        return ExportService::generate_sales_invoice_pdf(session(), inv, company_,
                                                         QDir::current().absoluteFilePath(name));
    }
    QString print(const Quotation& q, const QString& name = "quotation.pdf") {
        return ExportService::generate_quotation_pdf(session(), q, company_,
                                                     QDir::current().absoluteFilePath(name));
    }

    Company company_;
};

TEST_F(DocumentPdfTest, TaxInvoiceReadsBackWithItsFigures) {
    const SalesInvoice inv =
        invoice(local_customer_, {line(pen_, "2", "499.99", "10"), line(repair_, "1", "500")});
    const QString path = print(inv);
    EXPECT_TRUE(pdf_info(path, "Page size").endsWith("pts (A4)"))
        << pdf_info(path, "Page size").toStdString();
    EXPECT_EQ(pdf_info(path, "Pages").toStdString(), "1");
    const QString text = pdf_text(path);
    for (const QString& expected : {
             QString("TAX INVOICE"),
             QString("(Issued Under Section 31 of the CGST / SGST / IGST Act, 2017)"),
             "Invoice No: " + inv.invoice_number,
             QString("Dated: 10-05-2026"),
             "Terms of Payment: Due on " + format_date(inv.due_date),
             QString("Place of Supply: Maharashtra (27)"),
             QString("Reverse charge: No"),
             QString("GSTIN/UIN: 27AAACA1234A1ZK State: Maharashtra (27)"),
             QString("State: maharashtra (27) | Phone: 9820012345"),
             QString("12 Market Road, Pune, Maharashtra 411001"),
             QString("GSTIN/UIN: 27BBBCB5678B1ZP"),
             QString("4 Station Lane, Mumbai"),
             QString("Rate (₹)"),
             QString("10.0%"),
             QString("PCS"),
             "Total Taxable Turnover " + format_currency(inv.taxable_amount, "").trimmed(),
             "Subtotal: " + format_currency(inv.taxable_amount),
             "Total Tax: " + format_currency(inv.total_tax),
             "Round Off: " + format_currency(inv.round_off),
             "Total Invoice Value: " + format_currency(inv.total_amount),
             amount_to_indian_words(inv.total_amount),
             QString("Bank Name: State Bank of India"),
             QString("A/c No.: 100012345678"),
             QString("Branch & IFSC: Camp, Pune & SBIN0001234"),
             QString("for Acme Traders"),
             QString("Authorised Signatory"),
             QString("(R. Sharma)"),
         }) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    }
    // Each line with its GST rate; the product's name is not repeated as the
    // description of a line that has none of its own.
    for (const char* row : {"^ ?1 Pen - 18% 2 499.99 PCS 10.0% 899.98 1,061.98 ?$",
                            "^ ?2 Repair - 18% 1 500.00 PCS - 500.00 590.00 ?$"}) {
        EXPECT_TRUE(text.contains(QRegularExpression(row, QRegularExpression::MultilineOption)))
            << row << "\n"
            << text.toStdString();
    }
    EXPECT_FALSE(text.contains(
        QRegularExpression("^ ?(Pen|Repair) ?$", QRegularExpression::MultilineOption)));
    // The within-state split at its rates, and no page footer on a one-page document.
    const auto amount = [](const Decimal& d) { return format_currency(d, "").trimmed(); };
    const QString tax_row = QString("- %1 9% %2 9% %3 %4")
                                .arg(amount(inv.taxable_amount), amount(inv.cgst_amount),
                                     amount(inv.sgst_amount), amount(inv.total_tax));
    EXPECT_TRUE(text.contains(tax_row)) << tax_row.toStdString();
    EXPECT_TRUE(text.contains(QString("Total %1 %2 %3 %4")
                                  .arg(amount(inv.taxable_amount), amount(inv.cgst_amount),
                                       amount(inv.sgst_amount), amount(inv.total_tax))));
    EXPECT_FALSE(text.contains("IGST Amount"));
    EXPECT_FALSE(text.contains("Page 1 of"));
    EXPECT_FALSE(text.contains("BILL OF SUPPLY"));
}

TEST_F(DocumentPdfTest, CurrencySignFollowsTheFontsThatCouldBeRegistered) {
    const QString dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const QString dejavu_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    const QString armenian = "/usr/share/fonts/truetype/noto/NotoSansArmenian-Regular.ttf";
    const QString armenian_bold = "/usr/share/fonts/truetype/noto/NotoSansArmenian-Bold.ttf";
    QFile not_a_font(QDir::current().absoluteFilePath("broken.ttf"));
    ASSERT_TRUE(not_a_font.open(QIODevice::WriteOnly));
    not_a_font.write("this is not a font");
    not_a_font.close();
    struct Case {
        const char* what;
        std::vector<DocumentFontFiles> fonts;
        QString symbol;
        bool rupee;
        const char* summary_prefix;
    };
    const Case cases[] = {
        {"the standard list", DocumentFontRegistry::standard_candidates(), "₹", true, "₹ "},
        {"no font at all", {}, "₹", false, "Rs. "},
        {"no symbol, no font", {}, "", false, "Rs. "},
        {"another symbol, no font", {}, "INR", false, "INR "},
        {"missing files, then a good pair",
         {{"Gone", "Gone-Bold", "/nowhere/gone.ttf", "/nowhere/gone-bold.ttf"},
          {"DejaVuSans", "DejaVuSans-Bold", dejavu, dejavu_bold}},
         "₹",
         true,
         "₹ "},
        {"a file that is no font, then a good pair",
         {{"Broken", "Broken-Bold", not_a_font.fileName(), not_a_font.fileName()},
          {"DejaVuSans", "DejaVuSans-Bold", dejavu, dejavu_bold}},
         "₹",
         true,
         "₹ "},
        {"a font without the sign",
         {{"Armenian", "Armenian-Bold", armenian, armenian_bold}},
         "₹",
         false,
         "Rs. "},
    };
    const SalesInvoice inv = invoice(local_customer_, {line(pen_, "2", "499.99")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.fonts.empty() && !QFileInfo::exists(c.fonts.back().regular_path)) {
            ADD_FAILURE() << "font missing: " << c.fonts.back().regular_path.toStdString();
            continue;
        }
        DocumentFontRegistry::use_candidates(c.fonts);
        company_.currency_symbol = c.symbol;
        const QString text = pdf_text(print(inv));
        const QString label = c.rupee ? "₹" : "Rs.";
        for (const QString& header :
             {"Rate (" + label + ")", "Amount (" + label + ")", "Total Tax (" + label + ")"}) {
            EXPECT_TRUE(text.contains(header)) << header.toStdString() << "\n"
                                               << text.toStdString();
        }
        EXPECT_TRUE(text.contains(QString("Total Invoice Value: ") + c.summary_prefix + "1,180.00"))
            << text.toStdString();
        if (!c.rupee) {
            EXPECT_FALSE(text.contains("₹")) << text.toStdString();
        }
    }
}

// The pages of a PDF's text, as pdftotext separates them.
QStringList pages_of(const QString& text) {
    QStringList pages = text.split('\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

TEST_F(DocumentPdfTest, LongInvoiceContinuesOnFurtherPagesWithItsHeadingsAndEveryLineOnce) {
    InventoryService inventory(session());
    auto with_hsn = [&](const char* name, std::int64_t rate) {
        const auto id = inventory
                            .create_product(company_id_, {.financial_year_id = fy_id_,
                                                          .name = name,
                                                          .unit_id = unit_,
                                                          .tax_rate_id = rate,
                                                          .selling_price = Decimal(100),
                                                          .hsn_code = "3215"})
                            .id;
        session().commit();
        return id;
    };
    const auto ink = with_hsn("Ink", gst5_);
    const auto toner = with_hsn("Toner", gst18_);
    // Four kinds of line, fifteen of each: no HSN at 18% and untaxed, HSN
    // 3215 at 5% and at 18%.
    const std::int64_t products[] = {pen_, bag_, ink, toner};
    std::vector<LineInput> items;
    for (int i = 0; i < 60; ++i) items.push_back(line(products[i % 4], "1", "100"));
    const SalesInvoice inv = invoice(local_customer_, items);
    const QString path = print(inv);
    const int pages = pdf_info(path, "Pages").toInt();
    EXPECT_GE(pages, 2);
    const QString text = pdf_text(path);
    for (int n = 1; n <= 60; ++n) {
        const QRegularExpression row(QString("^\\f? ?%1 (Pen|Bag|Ink|Toner) ").arg(n),
                                     QRegularExpression::MultilineOption);
        int found = 0;
        for (auto it = row.globalMatch(text); it.hasNext(); it.next()) ++found;
        EXPECT_EQ(found, 1) << "line " << n;
    }
    // Every page that carries lines starts them under the headings; every page
    // after the first says it continues the invoice, and each is numbered.
    const QStringList page_texts = pages_of(text);
    ASSERT_EQ(page_texts.size(), pages);
    const QRegularExpression item_row("^ ?\\d+ (Pen|Bag|Ink|Toner) ",
                                      QRegularExpression::MultilineOption);
    int pages_with_lines = 0;
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p + 1);
        const QString& page = page_texts[p];
        if (page.contains(item_row)) {
            ++pages_with_lines;
            EXPECT_TRUE(page.contains("Description of Goods & Services"));
            EXPECT_TRUE(page.contains("Quantity Rate (₹) per"));
        }
        EXPECT_EQ(page.contains("Tax Invoice " + inv.invoice_number + " (Continued)"), p > 0);
        EXPECT_TRUE(page.contains(QString("Tax Invoice %1 · Page %2 of %3")
                                      .arg(inv.invoice_number)
                                      .arg(p + 1)
                                      .arg(pages)));
    }
    EXPECT_GE(pages_with_lines, 2);
    EXPECT_EQ(text.count("Total Taxable Turnover"), 1);
    EXPECT_EQ(text.count("Authorised Signatory"), 1);
    EXPECT_TRUE(text.contains(amount_to_indian_words(inv.total_amount)));

    // One summary row per HSN/SAC code and rate, and the total.
    for (const char* row :
         {"- 1,500.00 0% 0.00 0% 0.00 0.00", "- 1,500.00 9% 135.00 9% 135.00 270.00",
          "3215 1,500.00 2.5% 37.50 2.5% 37.50 75.00", "3215 1,500.00 9% 135.00 9% 135.00 270.00",
          "Total 6,000.00 307.50 307.50 615.00"}) {
        EXPECT_EQ(text.count(row), 1) << row << "\n" << text.toStdString();
    }
}

TEST_F(DocumentPdfTest, PathThatCannotBeWrittenIsAnErrorAndLeavesNoFile) {
    const SalesInvoice inv = invoice(local_customer_, {line(pen_, "1", "10")});
    QDir().mkpath("write-check");
    const QString folder = QDir::current().absoluteFilePath("write-check");
    for (const QString& path : {folder + "/no-such-folder/invoice.pdf", folder, QString()}) {
        SCOPED_TRACE(path.toStdString());
        try {
            ExportService::generate_sales_invoice_pdf(session(), inv, company_, path);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(QString(e.what()).isEmpty());
        }
    }
    EXPECT_TRUE(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // An existing document is replaced whole.
    QFile old(QDir::current().absoluteFilePath("invoice.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(200000, 'x'));
    old.close();
    const QString path = print(inv);
    EXPECT_EQ(pdf_info(path, "Pages").toStdString(), "1");
}

TEST_F(DocumentPdfTest, RecordTextsArePrintedLiterally) {
    company_.name = "Tools & Spares <b>Co</b>";
    company_.trade_name = "A&amp;B <br/>";
    save_company();
    Customer buyer = *select_first<Customer>(session(), "WHERE id = ?", {local_customer_});
    buyer.name = "<i>Rao</i> & Sons <font color='red'>";
    buyer.billing_address = "Line one\nLine two & <u>three</u>";
    update_record(session(), buyer);
    session().commit();
    const QString text = pdf_text(print(invoice(local_customer_, {line(pen_, "1", "10")})));
    for (const QString& expected :
         {QString("Tools & Spares <b>Co</b>"), QString("(A&amp;B <br/>)"),
          QString("<i>Rao</i> & Sons <font color='red'>"), QString("Line one"),
          QString("Line two & <u>three</u>"), QString("for Tools & Spares <b>Co</b>")}) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    }
}

TEST(DocumentImageFit, PicturesKeepTheirProportionsInsideTheirBox) {
    struct Case {
        const char* what;
        int w, h;
        double box_w, box_h;
        double width, height;
    };
    const Case cases[] = {
        {"wide logo", 1200, 600, 60, 55, 60, 30},
        {"tall logo", 300, 600, 60, 55, 27.5, 55},
        {"signature", 400, 100, 75, 35, 75, 18.75},
        {"square stamp", 200, 200, 52, 52, 52, 52},
        {"small picture is enlarged", 10, 5, 60, 55, 60, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fitted =
            fit_document_image(write_picture("fit.png", c.w, c.h), c.box_w, c.box_h);
        ASSERT_TRUE(fitted);
        EXPECT_DOUBLE_EQ(fitted->width, c.width);
        EXPECT_DOUBLE_EQ(fitted->height, c.height);
    }
    QFile junk(QDir::current().absoluteFilePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    for (const std::optional<QString>& path :
         {std::optional<QString>(), std::optional<QString>(""),
          std::optional<QString>("/nowhere/logo.png"), std::optional<QString>(junk.fileName()),
          std::optional<QString>(QDir::currentPath())}) {
        EXPECT_FALSE(fit_document_image(path, 60, 55)) << path.value_or("(none)").toStdString();
    }
}

TEST_F(DocumentPdfTest, CompanyPicturesAreDrawnAtTheirFittedSizes) {
    company_.logo_path = write_picture("logo.png", 1200, 600);
    company_.stamp_path = write_picture("stamp.png", 200, 200);
    company_.signature_path = write_picture("signature.png", 400, 100);
    const SalesInvoice inv = invoice(local_customer_, {line(pen_, "1", "10")});
    auto sizes = pdf_images(print(inv));
    ASSERT_EQ(sizes.size(), 3u);
    const std::vector<std::pair<double, double>> expected{{60, 30}, {52, 52}, {75, 18.75}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(sizes[i].first, expected[i].first, 1.0) << i;
        EXPECT_NEAR(sizes[i].second, expected[i].second, 1.0) << i;
    }
    // A stamp that is not there leaves the signature alone; unreadable pictures are left out.
    company_.stamp_path = "/nowhere/stamp.png";
    sizes = pdf_images(print(inv));
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NEAR(sizes[1].first, 75, 1.0);
    company_.logo_path = company_.signature_path = QDir::current().absoluteFilePath("missing.png");
    EXPECT_TRUE(pdf_images(print(inv)).empty());
    EXPECT_TRUE(pdf_text(print(inv)).contains("Authorised Signatory"));
}

TEST_F(DocumentPdfTest, BankBlockShowsTheDefaultElseTheFirstActiveAccount) {
    const SalesInvoice inv = invoice(local_customer_, {line(pen_, "1", "10")});
    PaymentService payments(session());
    payments.create_bank_account(company_id_, {.account_name = "Savings",
                                               .bank_name = "Union Bank",
                                               .account_number = "555000111",
                                               .branch = "Kothrud"});
    session().commit();
    EXPECT_TRUE(pdf_text(print(inv)).contains("Bank Name: State Bank of India"));

    session().execute("UPDATE bank_accounts SET is_default = 0");
    session().execute(
        "UPDATE bank_accounts SET is_active = 0 WHERE bank_name = 'State Bank of India'");
    session().commit();
    QString text = pdf_text(print(inv));
    EXPECT_TRUE(text.contains("Bank Name: Union Bank"));
    EXPECT_TRUE(text.contains("A/c No.: 555000111"));
    EXPECT_TRUE(text.contains("Branch & IFSC: Kothrud")) << text.toStdString();

    session().execute("UPDATE bank_accounts SET is_deleted = 1");
    session().commit();
    text = pdf_text(print(inv));
    for (const char* row : {"Bank Name: -", "A/c No.: -", "Branch & IFSC: -"}) {
        EXPECT_TRUE(text.contains(row)) << row;
    }
}

TEST_F(DocumentPdfTest, MissingFieldsPrintTheirPlaceholders) {
    Company bare = company_;
    bare.tax_identifier.reset();
    bare.phone.reset();
    bare.email = "  ";
    bare.state.reset();
    bare.authorized_signatory.reset();
    company_ = bare;
    Customer shipping_only =
        *select_first<Customer>(session(), "WHERE id = ?", {outstation_customer_});
    shipping_only.shipping_address = "Dock 9, Mangaluru";
    shipping_only.state.reset();
    update_record(session(), shipping_only);
    session().commit();
    const QString text =
        pdf_text(print(invoice(outstation_customer_, {line(pen_, "1", "10")}, true)));
    EXPECT_TRUE(text.contains("GSTIN/UIN: N/A State: N/A")) << text.toStdString();
    EXPECT_TRUE(text.contains("Phone: N/A Email: N/A"));
    // The invoice's own place of supply: the company's state as the books
    // hold it when the invoice was raised to a customer of no known state.
    EXPECT_TRUE(text.contains("Place of Supply: Maharashtra (27)"));
    EXPECT_EQ(text.count("Dock 9, Mangaluru"), 2);  // buyer and consignee
    EXPECT_EQ(text.count("GSTIN/UIN: Unregistered"), 2);
    EXPECT_TRUE(text.contains("State: - | Phone: -"));
    EXPECT_TRUE(text.contains("Buyer's Order No: -"));
    EXPECT_FALSE(text.contains("(R. Sharma)"));
}

TEST_F(DocumentPdfTest, CustomerAndProductDeletedSinceTheInvoiceStillPrint) {
    const SalesInvoice inv =
        invoice(local_customer_, {line(pen_, "2", "499.99"), line(bag_, "1", "100.40")});
    ASSERT_TRUE(ProductRepository(session()).soft_delete(pen_));
    ASSERT_TRUE(CustomerRepository(session()).soft_delete(local_customer_));
    session().commit();
    const QString text = pdf_text(print(inv));
    EXPECT_EQ(text.count("Local Mart"), 2) << text.toStdString();  // buyer and consignee
    EXPECT_TRUE(text.contains("GSTIN/UIN: 27BBBCB5678B1ZP"));
    for (const char* row : {"^ ?1 Pen .* PCS ", "^ ?2 Bag .* PCS "}) {
        EXPECT_TRUE(text.contains(QRegularExpression(row, QRegularExpression::MultilineOption)))
            << row << "\n"
            << text.toStdString();
    }
}

TEST_F(DocumentPdfTest, TheInvoicePrintsThePlaceOfSupplyItWasRaisedWith) {
    // Goods for a Karnataka customer delivered in Tamil Nadu.
    const SalesInvoice inv = SalesService(session()).create_sales_invoice(
        company_id_, {.financial_year_id = fy_id_,
                      .customer_id = outstation_customer_,
                      .warehouse_id = warehouse_,
                      .invoice_date = Date(2026, 5, 10),
                      .items = {line(pen_, "1", "100")},
                      .place_of_supply = QString("33")});
    session().commit();
    const QString text = pdf_text(print(inv));
    EXPECT_TRUE(text.contains("Place of Supply: Tamil Nadu (33)")) << text.toStdString();
    EXPECT_TRUE(text.contains("State: Karnataka (29)"));
    EXPECT_TRUE(text.contains("IGST Amount"));
}

TEST_F(DocumentPdfTest, InterStateInvoiceWithCessShowsEveryTaxComponent) {
    const auto fancy = make_product("Fancy", cess_rate_, false, "1000");
    const SalesInvoice inv = invoice(outstation_customer_, {line(fancy, "1", "1000")}, true);
    ASSERT_FALSE(inv.cess_amount.is_zero());
    const QString text = pdf_text(print(inv));
    EXPECT_TRUE(text.contains("Cess Amount (₹)"));
    // IGST and cess at their rates; no CGST or SGST between states.
    const auto amount = [](const Decimal& d) { return format_currency(d, "").trimmed(); };
    for (const QString& row : {QString("- %1 28% %2 12% %3 %4")
                                   .arg(amount(inv.taxable_amount), amount(inv.igst_amount),
                                        amount(inv.cess_amount), amount(inv.total_tax)),
                               QString("Total %1 %2 %3 %4")
                                   .arg(amount(inv.taxable_amount), amount(inv.igst_amount),
                                        amount(inv.cess_amount), amount(inv.total_tax)),
                               QString("1 Fancy - 28% + 1 1,000.00 PCS")}) {
        EXPECT_TRUE(text.contains(row)) << row.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains("CGST Amount"));
    EXPECT_TRUE(text.contains("Place of Supply: Karnataka (29)"));
}

TEST_F(DocumentPdfTest, AnInvoiceWithoutTaxIsABillOfSupply) {
    struct Case {
        const char* what;
        std::vector<LineInput> items;
        QString title;
        QString pdf_title;
        std::vector<QString> shown;
        std::vector<QString> not_shown;
    };
    const Case cases[] = {
        {"taxed",
         {line(pen_, "1", "100"), line(bag_, "1", "100")},
         "TAX INVOICE",
         "Tax Invoice",
         {"(Issued Under Section 31 of the CGST / SGST / IGST Act, 2017)", "Total Tax: ₹ 18.00",
          "CGST Amount (₹)", "SGST Amount (₹)"},
         {"BILL OF SUPPLY"}},
        {"untaxed",
         {line(bag_, "2", "100")},
         "BILL OF SUPPLY",
         "Bill of Supply",
         {"Subtotal: ₹ 200.00", "Total Invoice Value: ₹ 200.00"},
         {"TAX INVOICE", "Total Tax:", "Total Tax (", "CGST Amount", "IGST Amount",
          "Section 31 of"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SalesInvoice inv = invoice(local_customer_, c.items);
        const QString path = print(inv);
        const QString text = pdf_text(path);
        EXPECT_TRUE(text.contains(c.title)) << text.toStdString();
        EXPECT_EQ(pdf_info(path, "Title"), c.pdf_title + " " + inv.invoice_number);
        for (const QString& expected : c.shown) {
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
        }
        for (const QString& absent : c.not_shown) {
            EXPECT_FALSE(text.contains(absent)) << absent.toStdString();
        }
    }
}

TEST_F(DocumentPdfTest, QuotationReadsBackWithItsOwnTexts) {
    SalesService sales(session());
    Quotation q = sales.create_quotation(
        company_id_, {.financial_year_id = fy_id_,
                      .customer_id = local_customer_,
                      .quotation_date = Date(2026, 5, 1),
                      .items = {line(pen_, "3", "499.99", "12.5"), line(bag_, "2", "100.40")}});
    session().commit();
    const QString path = print(q);
    EXPECT_TRUE(pdf_info(path, "Page size").endsWith("(A4)"));
    QString text = pdf_text(path);
    // What the lines were taxed on, worked out for the print.
    Decimal taxable;
    for (const auto& item : sales.quotation_items(q.id)) {
        taxable += (item.quantity * item.unit_price).quantize(4) - item.discount_amount;
    }
    for (const QString& expected :
         {QString("QUOTATION / ESTIMATE"), QString("(Commercial Offer & Proforma Price Estimate)"),
          "Quotation No: " + q.quotation_number, QString("Dated: 01-05-2026"),
          QString("Valid Until: 31-05-2026"), QString("Status: Draft"),
          QString("Quote Prepared For:"), QString("Taxable (₹)"), QString("12.5%"),
          "Total Estimated Value " + format_currency(taxable, "").trimmed(),
          "Subtotal (Taxable): " + format_currency(taxable),
          "Total Tax: " + format_currency(q.tax_amount),
          "Total Quotation Amount: " + format_currency(q.total_amount),
          amount_to_indian_words(q.total_amount),
          QString("1. Payment terms: 100% against invoice."),
          QString("2. Goods once sold will not be taken back."),
          QString("3. Offer valid for 30 days."),
          QString("This is a quotation and not a demand for payment."),
          QString("Company Acceptance & Authorization:")}) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    }
    EXPECT_FALSE(text.contains("TAX INVOICE"));
    EXPECT_FALSE(text.contains("CGST"));
    // The whole-rupee total differs from taxable + tax: the difference is shown.
    const Decimal round_off = q.total_amount - taxable - q.tax_amount;
    ASSERT_FALSE(round_off.quantize(2).is_zero());
    EXPECT_TRUE(text.contains("Round Off: " + format_currency(round_off)));

    q.terms_conditions = "Delivery in 7 days.\nFreight extra.";
    q.valid_until.reset();
    text = pdf_text(print(q));
    EXPECT_TRUE(text.contains("Delivery in 7 days."));
    EXPECT_TRUE(text.contains("Freight extra."));
    EXPECT_FALSE(text.contains("3. Offer valid for 30 days."));
    EXPECT_TRUE(text.contains("Valid Until: 30 Days from Date"));
}

TEST_F(DocumentPdfTest, ConvertedQuotationIsNamedAsTheQuotationNotAsTheOrder) {
    SalesService sales(session());
    const Quotation q = sales.create_quotation(company_id_, {.financial_year_id = fy_id_,
                                                             .customer_id = local_customer_,
                                                             .quotation_date = Date(2026, 5, 1),
                                                             .items = {line(pen_, "1", "100")}});
    const SalesInvoice inv =
        sales.convert_quotation_to_invoice(company_id_, q.id, warehouse_, Date(2026, 5, 2));
    session().commit();
    const QString text = pdf_text(print(inv));
    EXPECT_TRUE(text.contains("Buyer's Order No: -")) << text.toStdString();
    EXPECT_TRUE(text.contains("Quotation No: " + q.quotation_number));
    EXPECT_FALSE(text.contains("Quote:"));

    // The customer's own order stays the order, and no quotation is named.
    const QString ordered = pdf_text(
        print(invoice(local_customer_, {line(pen_, "1", "100")}, false, QString("PO-4411"))));
    EXPECT_TRUE(ordered.contains("Buyer's Order No: PO-4411"));
    EXPECT_FALSE(ordered.contains("Quotation No"));
}

TEST_F(DocumentPdfTest, TermsLongerThanAPageContinueOnTheNextPage) {
    SalesService sales(session());
    Quotation q = sales.create_quotation(company_id_, {.financial_year_id = fy_id_,
                                                       .customer_id = local_customer_,
                                                       .quotation_date = Date(2026, 5, 1),
                                                       .items = {line(pen_, "1", "100")}});
    session().commit();
    QStringList terms;
    for (int i = 1; i <= 150; ++i) terms << QString("Clause %1 of the offer.").arg(i);
    q.terms_conditions = terms.join('\n');
    const QString path = print(q);
    EXPECT_GE(pdf_info(path, "Pages").toInt(), 2);
    const QString text = pdf_text(path);
    for (int i = 1; i <= 150; ++i) {
        EXPECT_EQ(text.count(QString("Clause %1 of the offer.").arg(i)), 1) << i;
    }
    EXPECT_EQ(text.count("Authorised Signatory"), 1);
}

// The renderer alone, on print data built here: no database.
class DocumentLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        DocumentFontRegistry::use_candidates(DocumentFontRegistry::standard_candidates());
    }

    static QString render(const DocumentPrintData& data, const QString& name) {
        const QString path = QDir::current().absoluteFilePath(name);
        write_document_file(path, render_document_pdf(data, DocumentFontRegistry::current()));
        return path;
    }

    static PrintedLine item(const char* product, const char* hsn, const char* unit, const char* qty,
                            const char* price, const char* discount, const char* taxable,
                            const char* total) {
        return {.product_name = product,
                .hsn_code = hsn,
                .unit_symbol = unit,
                .quantity = Decimal::parse(qty),
                .unit_price = Decimal::parse(price),
                .discount_percent = Decimal::parse(discount),
                .taxable_amount = Decimal::parse(taxable),
                .total_amount = Decimal::parse(total)};
    }

    // GST at 18% within the state: half of it each as CGST and SGST.
    static void within_state(PrintedLine& line, const char* half) {
        line.tax_rate_percent = Decimal(18);
        line.cgst_percent = line.sgst_percent = Decimal(9);
        line.cgst_amount = line.sgst_amount = Decimal::parse(half);
    }

    // A within-state invoice with every part filled in.
    static DocumentPrintData full_invoice() {
        DocumentPrintData d;
        d.kind = PrintedDocumentKind::TAX_INVOICE;
        d.company = {.name = "Acme Traders",
                     .address_line1 = "12 Market Road",
                     .city = "Pune",
                     .state = "Maharashtra",
                     .postal_code = "411001",
                     .tax_identifier = "27AAACA1234A1ZK",
                     .phone = "020-5550100",
                     .email = "accounts@acme.example",
                     .authorized_signatory = "R. Sharma",
                     .logo_path = write_picture("logo.png", 1200, 600),
                     .stamp_path = write_picture("stamp.png", 200, 200),
                     .signature_path = write_picture("signature.png", 400, 100)};
        d.buyer = {.name = "Mehta Stores",
                   .billing_address = "4 Station Lane, Mumbai",
                   .shipping_address = "Godown 3, Thane",
                   .tax_number = "27BBBCB5678B1ZP",
                   .state = " Maharashtra ",
                   .phone = "9820012345"};
        d.number = "INV-0042";
        d.date = Date(2026, 5, 10);
        d.due_date = Date(2026, 6, 9);
        d.reference_number = "PO-77";
        d.bank = PrintedBank{.bank_name = "State Bank of India",
                             .account_number = "100012345678",
                             .branch = "Camp, Pune",
                             .ifsc_swift_code = "SBIN0001234"};
        d.lines = {item("Pen", "9608", "NOS", "2", "499.99", "10", "899.98", "1061.98"),
                   item("Repair", " 998719 ", " ", "1", "500", "0", "500", "590")};
        d.lines[1].description = "On site, within 48 hours";
        within_state(d.lines[0], "81");
        within_state(d.lines[1], "45");
        d.totals = {.taxable_amount = Decimal::parse("1399.98"),
                    .cgst_amount = Decimal::parse("126"),
                    .sgst_amount = Decimal::parse("126"),
                    .total_tax = Decimal::parse("252"),
                    .round_off = Decimal::parse("0.02"),
                    .total_amount = Decimal::parse("1652")};
        return d;
    }
};

TEST_F(DocumentLayoutTest, PrintDataIsPaintedWithItsTextsAndPlaceholders) {
    DocumentPrintData inter = full_invoice();
    inter.buyer.state = "Karnataka";
    inter.is_interstate = true;
    for (auto& l : inter.lines) {
        l.igst_percent = Decimal(18);
        l.igst_amount = l.cgst_amount + l.sgst_amount;
        l.cgst_percent = l.sgst_percent = l.cgst_amount = l.sgst_amount = Decimal();
    }
    inter.lines[1].cess_percent = Decimal::parse("2.8");
    inter.lines[1].cess_amount = Decimal(14);
    inter.totals = {.taxable_amount = Decimal::parse("1399.98"),
                    .igst_amount = Decimal::parse("252"),
                    .cess_amount = Decimal::parse("14"),
                    .total_tax = Decimal::parse("266"),
                    .round_off = Decimal::parse("0.02"),
                    .total_amount = Decimal::parse("1666")};

    // A customer and a product that are gone, no bank, no pictures, no state.
    DocumentPrintData bare = full_invoice();
    bare.company = {.name = "Acme Traders", .email = " "};
    bare.buyer = {};
    bare.bank.reset();
    bare.reference_number.reset();
    bare.lines = {PrintedLine{.quantity = Decimal::parse("1.5"),
                              .unit_price = Decimal::parse("10"),
                              .taxable_amount = Decimal::parse("15"),
                              .total_amount = Decimal::parse("17.70")}};

    DocumentPrintData quote = full_invoice();
    quote.kind = PrintedDocumentKind::QUOTATION;
    quote.number = "QT-0007";
    quote.bank.reset();
    quote.valid_until = Date(2026, 6, 9);
    quote.status = "Sent";
    quote.terms_conditions = "Delivery in 7 days.";
    quote.totals = {.taxable_amount = Decimal::parse("1399.98"),
                    .total_tax = Decimal::parse("251.9964"),
                    .round_off = Decimal::parse("0.0236"),
                    .total_amount = Decimal::parse("1652")};

    // The round-off is less than a paisa: no row of its own.
    DocumentPrintData quote_even = quote;
    quote_even.valid_until.reset();
    quote_even.terms_conditions = "  ";
    quote_even.totals.round_off = Decimal::parse("0.004");

    struct Case {
        const char* what;
        DocumentPrintData data;
        std::vector<QString> shown;
        std::vector<QString> not_shown;
        std::size_t pictures;
    };
    const Case cases[] = {
        {"within the state",
         full_invoice(),
         {"TAX INVOICE",
          "Invoice No: INV-0042",
          "Dated: 10-05-2026",
          "Buyer's Order No: PO-77",
          "Terms of Payment: Due on 09-06-2026",
          "Place of Supply: Maharashtra (27)",
          "Reverse charge: No",
          "12 Market Road, Pune, Maharashtra 411001",
          "GSTIN/UIN: 27AAACA1234A1ZK",
          "Phone: 020-5550100",
          "4 Station Lane, Mumbai",
          "Godown 3, Thane",
          "State: Maharashtra (27) | Phone: 9820012345",
          "1 Pen 9608 18% 2 499.99 NOS 10.0% 899.98 1,061.98",
          "2 Repair 998719 18% 1 500.00 PCS - 500.00 590.00",
          "On site, within 48 hours",
          "Total Taxable Turnover 1,399.98 1,652.00",
          "9608 899.98 9% 81.00 9% 81.00 162.00",
          "998719 500.00 9% 45.00 9% 45.00 90.00",
          "Total 1,399.98 126.00 126.00 252.00",
          "Subtotal: ₹ 1,399.98",
          "Total Tax: ₹ 252.00",
          "Round Off: ₹ 0.02",
          "Total Invoice Value: ₹ 1,652.00",
          amount_to_indian_words(Decimal::parse("1652")),
          "Bank Name: State Bank of India",
          "A/c No.: 100012345678",
          "Branch & IFSC: Camp, Pune & SBIN0001234",
          "for Acme Traders",
          "(R. Sharma)"},
         {"Cess", "IGST Amount", "Page 1 of", "Quotation No", "BILL OF SUPPLY"},
         3},
        {"between states, with cess",
         inter,
         {"Place of Supply: Karnataka (29)", "State: Karnataka (29) | Phone", "Cess Amount (₹)",
          "9608 899.98 18% 162.00 0% 0.00 162.00", "998719 500.00 18% 90.00 2.8% 14.00 104.00",
          "Total 1,399.98 252.00 14.00 266.00", "Total Invoice Value: ₹ 1,666.00"},
         {"CGST Amount", "SGST Amount"},
         3},
        {"missing parts",
         bare,
         {"GSTIN/UIN: N/A State: N/A", "Phone: N/A Email: N/A", "Place of Supply: Intra-State",
          "Buyer's Order No: -", "State: - | Phone: -", "1 Item - 0% 1.5 10.00 PCS - 15.00 17.70",
          "Bank Name: -", "A/c No.: -", "Branch & IFSC: -", "Authorised Signatory"},
         {"(R. Sharma)", "Mehta Stores"},
         0},
        {"quotation",
         quote,
         {"QUOTATION / ESTIMATE", "Quotation No: QT-0007", "Valid Until: 09-06-2026",
          "Status: Sent", "Quote Prepared For:", "Taxable (₹)",
          "Total Estimated Value 1,399.98 1,652.00", "Subtotal (Taxable): ₹ 1,399.98",
          "Total Tax: ₹ 252.00", "Round Off: ₹ 0.02", "Total Quotation Amount: ₹ 1,652.00",
          "Delivery in 7 days.", "This is a quotation and not a demand for payment."},
         {"TAX INVOICE", "CGST", "Bank Name", "Consignee", "1. Payment terms"},
         3},
        {"quotation without a round-off or terms",
         quote_even,
         {"Valid Until: 30 Days from Date", "1. Payment terms: 100% against invoice.",
          "3. Offer valid for 30 days.", "Total Quotation Amount: ₹ 1,652.00"},
         {"Round Off"},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = render(c.data, "layout.pdf");
        EXPECT_EQ(pdf_info(path, "Pages").toStdString(), "1");
        const QString text = pdf_text(path);
        for (const QString& expected : c.shown) {
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                                 << text.toStdString();
        }
        for (const QString& absent : c.not_shown) {
            EXPECT_FALSE(text.contains(absent)) << absent.toStdString();
        }
        EXPECT_EQ(pdf_images(path).size(), c.pictures);
    }
}

TEST_F(DocumentLayoutTest, ManyLinesSpillOntoFurtherPagesEachOnce) {
    DocumentPrintData d = full_invoice();
    d.lines.clear();
    for (int i = 1; i <= 45; ++i) {
        d.lines.push_back(
            item(i % 2 ? "Pen" : "Bag", "9608", "NOS", "1", "10", "0", "10", "11.80"));
        // Long descriptions make the rows tall, so a row may break over the page end.
        if (i % 5 == 0) d.lines.back().description = QString("Packed in cartons. ").repeated(12);
    }
    const QString path = render(d, "long.pdf");
    const int pages = pdf_info(path, "Pages").toInt();
    EXPECT_GE(pages, 2);
    const QString text = pdf_text(path);
    for (int n = 1; n <= 45; ++n) {
        const QRegularExpression row(QString("^\\f? ?%1 (Pen|Bag) 9608 0% 1 10.00 NOS ").arg(n),
                                     QRegularExpression::MultilineOption);
        int found = 0;
        for (auto it = row.globalMatch(text); it.hasNext(); it.next()) ++found;
        EXPECT_EQ(found, 1) << "line " << n;
    }
    for (const char* once :
         {"Total Taxable Turnover", "Bank Name: State Bank of India", "Authorised Signatory"}) {
        EXPECT_EQ(text.count(once), 1) << once;
    }
    // A row broken over a page end still finds its headings on the next page.
    const QStringList page_texts = pages_of(text);
    ASSERT_EQ(page_texts.size(), pages);
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p + 1);
        if (page_texts[p].contains(QRegularExpression("^ ?\\d+ (Pen|Bag) 9608 ",
                                                      QRegularExpression::MultilineOption))) {
            EXPECT_TRUE(page_texts[p].contains("Description of Goods & Services"));
        }
        EXPECT_EQ(page_texts[p].contains("Tax Invoice INV-0042 (Continued)"), p > 0);
        EXPECT_TRUE(page_texts[p].contains(
            QString("Tax Invoice INV-0042 · Page %1 of %2").arg(p + 1).arg(pages)));
    }
}

// The words pdftotext finds, with the height of their boxes in points.
struct PdfWord {
    QString text;
    double height = 0;
};

std::vector<PdfWord> pdf_words(const QString& path) {
    static const QRegularExpression word(
        "<word xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">"
        "([^<]*)</word>");
    std::vector<PdfWord> out;
    for (auto it = word.globalMatch(run_tool("pdftotext", {"-bbox", path, "-"})); it.hasNext();) {
        const auto m = it.next();
        out.push_back({m.captured(5), m.captured(4).toDouble() - m.captured(2).toDouble()});
    }
    return out;
}

TEST_F(DocumentLayoutTest, LongFiguresKeepTheirTypeSizeAndNamesAreNotRepeated) {
    struct Case {
        const char* what;
        const char* rate;
        const char* taxable;
        const char* total;
        bool whole;  // each figure fits on one line once its column has widened
    };
    const Case cases[] = {
        {"crores", "98765432.10", "88888888.89", "104888888.89", true},
        {"wider than any column", "12345678901234567.89", "11111111111111111.10",
         "13111111111111111.10", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentPrintData d = full_invoice();
        d.lines[0].unit_price = Decimal::parse(c.rate);
        d.lines[0].taxable_amount = Decimal::parse(c.taxable);
        d.lines[0].total_amount = Decimal::parse(c.total);
        d.lines[0].description = " pen ";  // the product's own name, as stored for no description
        d.buyer.state = "Atlantis";
        const QString path = render(d, "figures.pdf");
        const auto words = pdf_words(path);
        double reference = 0;
        for (const auto& w : words) {
            if (w.text == "within") reference = w.height;
        }
        ASSERT_GT(reference, 0);
        // Every figure is in the type of the text around it.
        const QRegularExpression figure("^[\\d,.]+$");
        int figures = 0;
        for (const auto& w : words) {
            if (!figure.match(w.text).hasMatch()) continue;
            ++figures;
            EXPECT_NEAR(w.height, reference, 0.01) << w.text.toStdString();
        }
        EXPECT_GT(figures, 10);
        const QString text = pdf_text(path);
        if (c.whole) {
            for (const char* shown : {"9,87,65,432.10", "8,88,88,888.89", "10,48,88,888.89"}) {
                EXPECT_TRUE(text.contains(QString(shown) + " ") ||
                            text.contains(QString(shown) + "\n"))
                    << shown << "\n"
                    << text.toStdString();
            }
        }
        EXPECT_FALSE(text.contains(QRegularExpression(
            "^ ?pen ?$",
            QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption)))
            << text.toStdString();
        // The line's own description is kept (its column may have narrowed).
        EXPECT_TRUE(text.contains("On site,"));
        // A state whose code is not known prints as it is.
        EXPECT_TRUE(text.contains("State: Atlantis | Phone"));
        EXPECT_TRUE(text.contains("Place of Supply: Atlantis\n") ||
                    text.contains("Place of Supply: Atlantis "));
    }
}

TEST(DocumentTaxSummary, LinesAddUpPerCodeAndRate) {
    auto line = [](const char* hsn, const char* cgst, const char* igst, const char* cess,
                   const char* taxable, const char* tax_each) {
        PrintedLine l;
        if (hsn) l.hsn_code = hsn;
        l.taxable_amount = Decimal::parse(taxable);
        l.cgst_percent = l.sgst_percent = Decimal::parse(cgst);
        l.igst_percent = Decimal::parse(igst);
        l.cess_percent = Decimal::parse(cess);
        if (!l.cgst_percent.is_zero()) l.cgst_amount = l.sgst_amount = Decimal::parse(tax_each);
        if (!l.igst_percent.is_zero()) l.igst_amount = Decimal::parse(tax_each);
        if (!l.cess_percent.is_zero()) l.cess_amount = Decimal::parse(tax_each);
        return l;
    };
    struct Row {
        const char* hsn;
        const char* cgst_percent;
        const char* taxable;
        const char* total_tax;
    };
    struct Case {
        const char* what;
        std::vector<PrintedLine> lines;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"one code, one rate: one row",
         {line("9608", "9", "0", "0", "100", "9"), line(" 9608 ", "9.000", "0", "0", "50", "4.5")},
         {{"9608", "9", "150", "27"}}},
        {"one code, two rates: a row each, lower rate first",
         {line("9608", "9", "0", "0", "100", "9"), line("9608", "2.5", "0", "0", "100", "2.5")},
         {{"9608", "2.5", "100", "5"}, {"9608", "9", "100", "18"}}},
        {"two codes at one rate: a row each, by code",
         {line("998719", "9", "0", "0", "10", "0.9"), line("8467", "9", "0", "0", "20", "1.8")},
         {{"8467", "9", "20", "3.6"}, {"998719", "9", "10", "1.8"}}},
        {"no code, blank code: one row under a dash",
         {line(nullptr, "0", "0", "0", "70", "0"), line("  ", "0", "0", "0", "30", "0")},
         {{"-", "0", "100", "0"}}},
        {"cess makes its own rate",
         {line("8414", "14", "0", "0", "100", "14"), line("8414", "14", "0", "12", "100", "12")},
         {{"8414", "14", "100", "28"}, {"8414", "14", "100", "36"}}},
        {"between states",
         {line("8414", "0", "18", "0", "200", "36")},
         {{"8414", "0", "200", "36"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = tax_summary_rows(c.lines);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].hsn_code, c.rows[i].hsn);
            EXPECT_EQ(rows[i].cgst_percent, Decimal::parse(c.rows[i].cgst_percent));
            EXPECT_EQ(rows[i].taxable_amount, Decimal::parse(c.rows[i].taxable));
            EXPECT_EQ(rows[i].total_tax(), Decimal::parse(c.rows[i].total_tax));
        }
    }
}

}  // namespace
}  // namespace orv
