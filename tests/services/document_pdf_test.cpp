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
#include "app/services/document_fonts.h"
#include "app/services/document_pdf.h"
#include "app/services/export_service.h"
#include "app/services/payment_service.h"
#include "app/services/sales_service.h"
#include "app/utils/formatters.h"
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

class DocumentPdfTest : public test::TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        DocumentFontRegistry::use_candidates(DocumentFontRegistry::standard_candidates());
        company_ = *select_first<Company>(session(), "WHERE id = ?", {company_id_});
        company_.tax_identifier = "27AAACA1234A1Z5";
        company_.address_line1 = "12 Market Road";
        company_.city = "Pune";
        company_.postal_code = "411001";
        company_.phone = "020-5550100";
        company_.email = "accounts@acme.example";
        company_.authorized_signatory = "R. Sharma";
        save_company();
        Customer local = *select_first<Customer>(session(), "WHERE id = ?", {local_customer_});
        local.tax_number = "27BBBCB5678B1Z2";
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
             QString("Place of Supply: maharashtra"),
             QString("GSTIN/UIN: 27AAACA1234A1Z5 State: Maharashtra"),
             QString("12 Market Road, Pune, Maharashtra 411001"),
             QString("GSTIN/UIN: 27BBBCB5678B1Z2"),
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
    // The within-state split, and no page footer on a one-page document.
    EXPECT_TRUE(text.contains(format_currency(inv.cgst_amount, "").trimmed()));
    EXPECT_FALSE(text.contains("Page 1 of"));
}

}  // namespace
}  // namespace orv
