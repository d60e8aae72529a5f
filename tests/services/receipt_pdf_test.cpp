// The customer's receipt voucher, read back with poppler's pdftotext.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/receipt_pdf.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "support/trading_test.h"

namespace orv {
namespace {

// The page's text with every run of blanks made one blank.
QString pdf_text(const QString& path) {
    // Runs pdftotext on the whole file. -layout keeps each table row's cells on one text line, so
    // a label and its value can be matched as one string. The trailing dash sends the text to
    // standard output instead of a file.
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
    // If the tool cannot start, runs past sixty seconds or exits nonzero, a nonfatal failure is
    // recorded and an empty string is returned. Every later contains() check then also fails and
    // prints the empty text.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Layout mode pads columns with runs of spaces and may emit no-break spaces. Both become a
    // single plain space, so a line padded as "Payment Mode:" plus several blanks plus "UPI"
    // matches the expectation "Payment Mode: UPI".
    text.replace(QChar::Nbsp, ' ');
    text.replace(QRegularExpression("[ \\t]+"), " ");
    return text;
}

// Adds a sale helper to the trading fixture, which supplies the company, financial year, local
// customer, warehouse and bag product used here.
class ReceiptPdfTest : public test::TradingTest {
protected:
    // Creates and commits one sales invoice with a single bag line at the given unit price,
    // leaving quantity to the input's default, and returns the new invoice's id.
    std::int64_t sale(const char* amount, Date day) {
        const auto inv = SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = local_customer_,
                          .warehouse_id = warehouse_,
                          .invoice_date = day,
                          .items = {{.product_id = bag_, .unit_price = Decimal::parse(amount)}}});
        session().commit();
        return inv.id;
    }
};

TEST_F(ReceiptPdfTest, AReceiptReadsBackWithItsFiguresAndTheInvoicesItSettles) {
    PaymentService payments(session());
    const auto bank = payments.create_bank_account(
        company_id_, {.account_name = "Main", .bank_name = "HDFC Bank", .account_number = "50100"});
    session().commit();
    // Invoice numbers follow creation order, so this 150000 sale is the one expected to print as
    // INV-00001.
    sale("150000", Date(2026, 5, 2));
    sale("2430", Date(2026, 5, 20));
    // 1,52,430 for both invoices and 1,000.50 on account.
    const Payment p =
        payments.receive_customer_payment(company_id_, {.financial_year_id = fy_id_,
                                                        .party_id = local_customer_,
                                                        .payment_date = Date(2026, 6, 1),
                                                        .amount = Decimal::parse("153430.50"),
                                                        .payment_method = "UPI",
                                                        .bank_account_id = bank.id,
                                                        .reference_number = "UTR-778899"});
    session().commit();

    const QString path = QDir::current().absoluteFilePath("receipt.pdf");
    // generate_receipt_pdf returns the path it wrote. Comparing it with the requested path checks
    // that the file went where it was asked to go.
    EXPECT_EQ(generate_receipt_pdf(session(), company_id_, p.id, path), path);
    const QString text = pdf_text(path);
    const QString customer =
        PartyService(session()).require_customer(company_id_, local_customer_).name;
    // Amounts are expected in lakh grouping (153430.50 prints as 1,53,430.50) and the date as
    // day-month-year. The 1,000.50 left over after the two invoices appears beside the on-account
    // label.
    for (const QString& expected :
         {QString("RECEIPT VOUCHER"), QString("Receipt No: REC-00001"), QString("Date: 01-06-2026"),
          QString("Payment Mode: UPI"), QString("Bank: HDFC Bank - 50100"),
          QString("Reference: UTR-778899"), customer, QString("1,53,430.50"), QString("INV-00001"),
          QString("1,50,000.00"), QString("2,430.00"), QString("On account (no invoice)"),
          QString("1,000.50")}) {
        // The whole extracted text is printed with any missing string, so a layout change shows
        // what was produced instead.
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    }
    // The amount in words may wrap in its cell: compare it without line breaks.
    EXPECT_TRUE(text.simplified().contains(
        "Rupees One Lakh Fifty Three Thousand Four Hundred and Thirty and Fifty Paise Only"));
}

// Three refusals share one path: a supplier payment (money paid out), a customer receipt that was
// cancelled, and an id that never existed. Each must throw ValidationError.
TEST_F(ReceiptPdfTest, OnlyALiveCustomerReceiptIsPrinted) {
    PaymentService payments(session());
    const Payment out =
        payments.make_supplier_payment(company_id_, {.financial_year_id = fy_id_,
                                                     .party_id = supplier_,
                                                     .payment_date = Date(2026, 6, 1),
                                                     .amount = Decimal(100)});
    const Payment in =
        payments.receive_customer_payment(company_id_, {.financial_year_id = fy_id_,
                                                        .party_id = local_customer_,
                                                        .payment_date = Date(2026, 6, 1),
                                                        .amount = Decimal(100)});
    session().commit();
    // Cancelled after its commit, so "in" names a receipt that exists but is no longer live,
    // unlike 9999, which names none.
    payments.cancel_payment(company_id_, in.id);
    session().commit();
    const QString path = QDir::current().absoluteFilePath("refused.pdf");
    for (const auto id : {out.id, in.id, std::int64_t(9999)}) {
        EXPECT_THROW(generate_receipt_pdf(session(), company_id_, id, path), ValidationError);
    }
    // All three calls used this one path, so its absence shows that no call left a file behind
    // before refusing.
    EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
}  // namespace orv
