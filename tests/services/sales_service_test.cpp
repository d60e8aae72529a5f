/*
 * Checks the sales side of the books: the arithmetic of lines and totals, how an invoice posts to
 * the journal and the stock ledger, refusals and number reuse, the GSTIN rule, numbering across
 * years and across books numbered by another program, quotations and their batch conversion,
 * cancellation, ageing and the book self-check. SalesTest builds on the TradingTest fixture, which
 * supplies the session and the company, year, warehouse, customer and product ids that every test
 * shares. It also supplies the voucher, count and on_hand helpers. Postings are committed right
 * after they are made, so a later rollback that discards a refused attempt undoes only that
 * attempt.
 */
#include <gtest/gtest.h>

#include "app/database/models/audit_log.h"
#include "app/database/models/company.h"
#include "app/database/record_mapping.h"
#include "app/services/book_check_service.h"
#include "app/services/company_service.h"
#include "app/services/document_calculator.h"
#include "app/services/numbering_service.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "support/trading_test.h"

namespace orv {
namespace {

using VoucherLines = std::map<QString, QString>;

// Adds two shorthand builders to the shared fixture, so each case can state an invoice as a
// customer plus a few text-valued lines.
class SalesTest : public test::TradingTest {
protected:
    // Posts an invoice in the fixture's year and warehouse, dated 2026-05-10 and intra-state
    // unless told otherwise, then commits. The commit keeps the invoice and its drawn number
    // through any rollback a test issues later.
    SalesInvoice invoice(std::int64_t customer, std::vector<LineInput> items, bool inter = false,
                         Date day = Date(2026, 5, 10)) {
        SalesService sales(session());
        const SalesInvoice inv =
            sales.create_sales_invoice(company_id_, {.financial_year_id = fy_id_,
                                                     .customer_id = customer,
                                                     .warehouse_id = warehouse_,
                                                     .invoice_date = day,
                                                     .items = items,
                                                     .is_interstate = inter});
        session().commit();
        return inv;
    }
    // Figures come in as text so that Decimal::parse reads them exactly, with no binary rounding.
    // The discount defaults to none.
    static LineInput line(std::int64_t product, const char* qty, const char* price,
                          const char* discount = "0") {
        return {.product_id = product,
                .quantity = Decimal::parse(qty),
                .unit_price = Decimal::parse(price),
                .discount_percent = Decimal::parse(discount)};
    }
};

// Runs compute_line and totals without any database. Taxed cases use an 18% rate, split 9 + 9 into
// CGST and SGST or taken whole as IGST, and untaxed cases pass no rate at all.
TEST(DocumentArithmetic, LinesAndTotals) {
    TaxRate gst18;
    gst18.rate_percent = Decimal(18);
    gst18.cgst_percent = Decimal(9);
    gst18.sgst_percent = Decimal(9);
    gst18.igst_percent = Decimal(18);
    // Expected figures are the four-place text that to_string prints, so they check the scale as
    // well as the value.
    struct Case {
        const char* what;
        const char* qty;
        const char* price;
        const char* discount;
        bool taxed;
        const char* gross;
        const char* discount_amount;
        const char* taxable;
        const char* total;  // document total
        const char* round_off;
    };
    // First case: 2 × 499.99 = 999.98, and 18% adds 179.9964, giving 1179.9764. The total rounds
    // to the whole rupee 1180 with a round-off of +0.0236. Second case: 3 × 33.3333 = 99.9999, and
    // the 10% discount of 9.99999 is held as 10.0000, leaving 89.9999 taxable, which rounds to 90.
    // Rounding goes half up: 100.40 becomes 100 (−0.40) while 100.50 becomes 101 (+0.50).
    const Case cases[] = {
        {"2 x 499.99 at 18%", "2", "499.99", "0", true, "999.9800", "0.0000", "999.9800",
         "1180.0000", "0.0236"},
        {"3 x 33.3333 less 10%", "3", "33.3333", "10", false, "99.9999", "10.0000", "89.9999",
         "90.0000", "0.0001"},
        {"quantity through its text form", "2.00005", "1", "0", false, "2.0001", "0.0000", "2.0001",
         "2.0000", "-0.0001"},
        {"rounds down", "1", "100.40", "0", false, "100.4000", "0.0000", "100.4000", "100.0000",
         "-0.4000"},
        {"half a rupee rounds up", "1", "100.50", "0", false, "100.5000", "0.0000", "100.5000",
         "101.0000", "0.5000"},
        {"already whole", "10", "250", "0", true, "2500.0000", "0.0000", "2500.0000", "2950.0000",
         "0.0000"},
        {"free", "1", "0", "0", true, "0.0000", "0.0000", "0.0000", "0.0000", "0.0000"},
        {"full discount", "1", "80", "100", true, "80.0000", "80.0000", "0.0000", "0.0000",
         "0.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Here the quantity goes through std::stod and Decimal::from_double, not parse. The third
        // case therefore expects the double for 2.00005 to come out as 2.0001 at four places, as
        // its text reads, with a total of 2 and a round-off of −0.0001.
        const auto l = DocumentCalculator::compute_line(
            1, Decimal::from_double(std::stod(c.qty)), Decimal::parse(c.price),
            Decimal::parse(c.discount), c.taxed ? std::optional<TaxRate>(gst18) : std::nullopt,
            false);
        EXPECT_EQ(l.gross.to_string(), c.gross);
        EXPECT_EQ(l.discount_amount.to_string(), c.discount_amount);
        EXPECT_EQ(l.taxable.to_string(), c.taxable);
        const auto t = DocumentCalculator::totals({l});
        EXPECT_EQ(t.total_amount.to_string(), c.total);
        EXPECT_EQ(t.round_off.to_string(), c.round_off);
    }
    const std::tuple<const char*, const char*, const char*, const char*> refused[] = {
        {"0", "10", "0", "Line 3: the quantity must be greater than zero."},
        {"-1", "10", "0", "Line 3: the quantity must be greater than zero."},
        {"1", "-0.01", "0", "Line 3: the unit price cannot be negative."},
        {"1", "10", "100.001", "Line 3: the discount must be between 0 and 100 percent."},
        {"1", "10", "-5", "Line 3: the discount must be between 0 and 100 percent."},
    };
    for (const auto& [q, p, d, message] : refused) {
        try {
            DocumentCalculator::compute_line(3, Decimal::parse(q), Decimal::parse(p),
                                             Decimal::parse(d), std::nullopt, false);
            // Reached only if compute_line returned normally. Any exception other than
            // ValidationError escapes the try and fails the test.
            ADD_FAILURE() << message;
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

// The repair line at price 0 adds nothing, so the totals equal the first arithmetic case. CGST is
// 9% of 999.98, which is 89.9982.
TEST_F(SalesTest, AnInvoicePostsItsVoucherAndMovesItsGoods) {
    const SalesInvoice inv =
        invoice(local_customer_, {line(pen_, "2", "499.99"), line(repair_, "1", "0")});
    EXPECT_EQ(inv.invoice_number, "INV-00001");
    EXPECT_EQ(inv.total_amount.to_string(), "1180.0000");
    EXPECT_EQ(inv.round_off.to_string(), "0.0236");
    EXPECT_EQ(inv.cgst_amount.to_string(), "89.9982");
    EXPECT_EQ(inv.balance_due, inv.total_amount);
    EXPECT_EQ(inv.due_date, Date(2026, 6, 9));  // 30 days of terms
    ASSERT_TRUE(inv.journal_entry_id);
    // Positive amounts are debits and negative amounts are credits, so the lines net to zero: 1180
    // against 999.98 + 2 × 89.9982 + 0.0236. Rounding up leaves the round-off as a credit.
    EXPECT_EQ(voucher(*inv.journal_entry_id), (VoucherLines{{"customer", "1180.0000"},
                                                            {"SALES01", "-999.9800"},
                                                            {"CGST_OUT", "-89.9982"},
                                                            {"SGST_OUT", "-89.9982"},
                                                            {"ROUND01", "-0.0236"}}));
    // The voucher carries the invoice's own number.
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE entry_number = 'INV-00001'"), 1);
    // Goods leave at their cost price; the service moves nothing.
    EXPECT_EQ(on_hand(pen_).to_string(), "-2.0000");
    // There is one stock row because only the pen is goods. The repair is a service, as the
    // self-check case that flips its is_service flag relies on.
    EXPECT_EQ(count("SELECT count(*) FROM stock_ledger WHERE voucher_type = 'Sales Invoice'"), 1);
    EXPECT_EQ(value_as_text(session().scalar(
                  "SELECT unit_rate FROM stock_ledger WHERE voucher_type = 'Sales Invoice'")),
              QString("300"));
    // The audit row under module Sales records the invoice's number and its rounded total.
    const auto audit = select_first<AuditLog>(session(), "WHERE module = 'Sales'");
    EXPECT_EQ(audit->details, QString("Generated Invoice INV-00001 (Total: 1180.0000)"));

    // Invoices number on one by one.
    EXPECT_EQ(invoice(local_customer_, {line(bag_, "1", "100.40")}).invoice_number, "INV-00002");
    // Numbers climb per series whatever the invoice holds, so 100.40 and 100.50 draw INV-00002 and
    // INV-00003.
    EXPECT_EQ(invoice(local_customer_, {line(bag_, "1", "100.50")}).invoice_number, "INV-00003");
}

// Every case posts a fresh invoice through the helper, and each expected voucher is compared as a
// whole map. A line that should be absent, such as round-off on a whole total or tax on an untaxed
// line, is therefore checked as well.
TEST_F(SalesTest, VoucherShapesFollowTheDocument) {
    struct Case {
        const char* what;
        std::int64_t customer;
        std::vector<LineInput> items;
        bool inter;
        VoucherLines expected;
    };
    // Rounded down: 100.40 bills the customer 100, so the 0.40 gap is debited to ROUND01.
    // Inter-state: one IGST line of 18% of 999.98 = 179.9964 replaces the CGST/SGST pair. All
    // free: the untaxed bag at price 0 still posts zero lines for the customer and revenue.
    const std::vector<Case> cases = {
        {"rounded down: round-off debited",
         local_customer_,
         {line(bag_, "1", "100.40")},
         false,
         {{"customer", "100.0000"}, {"SALES01", "-100.4000"}, {"ROUND01", "0.4000"}}},
        {"inter-state: IGST only",
         outstation_customer_,
         {line(pen_, "2", "499.99")},
         true,
         {{"customer", "1180.0000"},
          {"SALES01", "-999.9800"},
          {"IGST_OUT", "-179.9964"},
          {"ROUND01", "-0.0236"}}},
        {"whole total: no round-off line",
         local_customer_,
         {line(pen_, "10", "250")},
         false,
         {{"customer", "2950.0000"},
          {"SALES01", "-2500.0000"},
          {"CGST_OUT", "-225.0000"},
          {"SGST_OUT", "-225.0000"}}},
        {"all free",
         local_customer_,
         {line(bag_, "3", "0")},
         false,
         {{"customer", "0.0000"}, {"SALES01", "0.0000"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto inv = invoice(c.customer, c.items, c.inter);
        EXPECT_EQ(voucher(*inv.journal_entry_id), c.expected);
    }
}

// For the car part, CGST 140 + SGST 140 + cess 120 add 400 to the 1000 taxable, giving a whole
// 1400, so no round-off line appears. The voucher balances only because the cess gets its own
// CESS_OUT line, and exactly one account with that code and name is expected.
TEST_F(SalesTest, CessIsPostedSoTheVoucherBalances) {
    const auto car = make_product("Car part", cess_rate_, false, "1000");
    const auto inv = invoice(local_customer_, {line(car, "1", "1000")});
    EXPECT_EQ(inv.cess_amount.to_string(), "120.0000");
    EXPECT_EQ(inv.total_amount.to_string(), "1400.0000");
    EXPECT_EQ(voucher(*inv.journal_entry_id), (VoucherLines{{"customer", "1400.0000"},
                                                            {"SALES01", "-1000.0000"},
                                                            {"CGST_OUT", "-140.0000"},
                                                            {"SGST_OUT", "-140.0000"},
                                                            {"CESS_OUT", "-120.0000"}}));
    EXPECT_EQ(
        count("SELECT count(*) FROM accounts WHERE code = 'CESS_OUT' AND name = 'Output Cess'"), 1);
}

// One SalesService is reused across all the cases, each followed by a rollback. At the end no
// invoice exists, and the next invoice still draws INV-00001, so a refused attempt keeps no number
// once it is rolled back.
TEST_F(SalesTest, RefusalsLeaveNothingAndGiveTheNumberBack) {
    const auto other = make_other_company();
    const auto their_customer =
        PartyService(session()).create_customer(other, {.name = "Theirs"}).id;
    session().commit();
    SalesService sales(session());
    struct Case {
        const char* what;
        NewSalesInvoice data;
        const char* message;
    };
    const NewSalesInvoice good{.financial_year_id = fy_id_,
                               .customer_id = local_customer_,
                               .warehouse_id = warehouse_,
                               .invoice_date = Date(2026, 5, 1),
                               .items = {line(pen_, "1", "10")}};
    // Copies the accepted template and applies one change, so every case differs from a valid
    // invoice in exactly one field.
    auto with = [&](auto change) {
        NewSalesInvoice d = good;
        change(d);
        return d;
    };
    const std::vector<Case> cases = {
        {"no lines", with([](auto& d) { d.items.clear(); }),
         "Sales invoice must contain at least one line item."},
        {"unknown customer", with([](auto& d) { d.customer_id = 999; }),
         "Customer with ID 999 not found."},
        {"another company's customer", with([&](auto& d) { d.customer_id = their_customer; }),
         nullptr},
        {"unknown product", with([](auto& d) { d.items.push_back({.product_id = 777}); }),
         "Product ID 777 not found."},
        {"zero quantity", with([&](auto& d) { d.items = {line(pen_, "0", "10")}; }),
         "Line 1: the quantity must be greater than zero."},
        {"date outside the year", with([](auto& d) { d.invoice_date = Date(2027, 4, 1); }),
         nullptr},
        {"unknown warehouse", with([](auto& d) { d.warehouse_id = 555; }), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            sales.create_sales_invoice(company_id_, c.data);
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            if (c.message) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        // Discards whatever the refused call may have written before it threw, so the next case
        // and the final counts start clean.
        session().rollback();
    }
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 0);
    EXPECT_EQ(invoice(local_customer_, good.items).invoice_number, "INV-00001");
}

// Each case rewrites the company's tax_identifier and commits it before posting. A GSTIN of blanks
// counts as none. Without one, an invoice of untaxed lines is accepted, but a single taxed line
// among untaxed ones is enough to refuse it.
TEST_F(SalesTest, OnlyACompanyWithAGstinChargesTax) {
    SalesService sales(session());
    struct Case {
        const char* what;
        std::optional<QString> gstin;
        std::vector<LineInput> items;
        bool accepted;
    };
    const Case cases[] = {
        {"no GSTIN, taxed goods", std::nullopt, {line(pen_, "1", "10")}, false},
        {"blank GSTIN, taxed service", QString("   "), {line(repair_, "1", "500")}, false},
        {"no GSTIN, taxed and untaxed lines",
         std::nullopt,
         {line(bag_, "1", "100"), line(pen_, "1", "10")},
         false},
        {"no GSTIN, nothing taxed", std::nullopt, {line(bag_, "2", "100")}, true},
        {"with a GSTIN, taxed", QString("27AAACA1234A1ZK"), {line(pen_, "1", "10")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Company company = *select_first<Company>(session(), "WHERE id = ?", {company_id_});
        company.tax_identifier = c.gstin;
        update_record(session(), company);
        session().commit();
        const auto before = count("SELECT count(*) FROM sales_invoices");
        try {
            invoice(local_customer_, c.items);
            EXPECT_TRUE(c.accepted);
        } catch (const ValidationError& e) {
            // Rolls back first so the failed attempt leaves nothing behind. The message is then
            // checked for naming both the missing GSTIN and Settings.
            session().rollback();
            EXPECT_FALSE(c.accepted);
            // Says what is missing and where to enter it.
            EXPECT_TRUE(e.message().contains("no GSTIN")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("Settings")) << e.message().toStdString();
        }
        // The count grows by one only for accepted cases, which shows that a refusal writes no
        // invoice row.
        EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), before + (c.accepted ? 1 : 0));
    }
    // Refusals drew no number.
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 2);
    // The two accepted cases drew INV-00001 and INV-00002, so the next invoice is INV-00003 and
    // none of the three refusals used up a number.
    EXPECT_EQ(invoice(local_customer_, {line(pen_, "1", "10")}).invoice_number, "INV-00003");

    // A taxed quotation of a company without a GSTIN is not turned into an invoice.
    const Quotation q = sales.create_quotation(company_id_, {.financial_year_id = fy_id_,
                                                             .customer_id = local_customer_,
                                                             .quotation_date = Date(2026, 5, 1),
                                                             .items = {line(pen_, "1", "10")}});
    // The quotation was written while the last case's GSTIN was still set. Clearing it now means
    // conversion must check the GSTIN again rather than trust the quotation. After the refused
    // conversion is rolled back, the quotation is still Draft.
    Company company = *select_first<Company>(session(), "WHERE id = ?", {company_id_});
    company.tax_identifier.reset();
    update_record(session(), company);
    session().commit();
    EXPECT_THROW(
        sales.convert_quotation_to_invoice(company_id_, q.id, warehouse_, Date(2026, 5, 2)),
        ValidationError);
    session().rollback();
    EXPECT_EQ(select_first<Quotation>(session(), "WHERE id = ?", {q.id})->status, "Draft");
}

// The one invoice and its voucher are hand-renumbered to INV-00041. The proposed next number is
// then INV-00042, one above the highest number on record, not the number that follows the single
// one drawn so far.
TEST_F(SalesTest, NumbersSynchroniseAboveHandTypedOnes) {
    invoice(local_customer_, {line(bag_, "1", "5")});
    session().execute("UPDATE sales_invoices SET invoice_number = 'INV-00041'");
    session().execute(
        "UPDATE journal_entries SET entry_number = 'INV-00041' WHERE voucher_type = 'Sales "
        "Invoice'");
    session().commit();
    EXPECT_EQ(NumberingService(session()).peek_next_number(company_id_, "Sales Invoice", fy_id_),
              "INV-00042");
}

// A book written by another program that numbers each document's voucher
// from the document's own series: the invoice INV-00001, its voucher INV-00002.
TEST_F(SalesTest, TheFirstDocumentOfANewYearDrawsPastAnotherProgramsVouchers) {
    // Describes one kind of numbered document: its series name, number prefix, table and number
    // column, and a poster that creates one such document for a given year and date and returns
    // its id.
    struct Kind {
        const char* series;
        const char* prefix;
        const char* table;
        const char* column;
        std::function<std::int64_t(std::int64_t year, Date day)> post;
    };
    // Builds a poster for a receipt from the local customer or a payment to the supplier, both for
    // 10. The two payment kinds then share one shape and one table.
    auto payment = [&](bool receipt) {
        return [this, receipt](std::int64_t year, Date day) {
            const NewPayment p{.financial_year_id = year,
                               .party_id = receipt ? local_customer_ : supplier_,
                               .payment_date = day,
                               .amount = Decimal(10)};
            PaymentService payments(session());
            return receipt ? payments.receive_customer_payment(company_id_, p).id
                           : payments.make_supplier_payment(company_id_, p).id;
        };
    };
    const Kind kinds[] = {
        {"Sales Invoice", "INV-", "sales_invoices", "invoice_number",
         [this](std::int64_t year, Date day) {
             return SalesService(session())
                 .create_sales_invoice(company_id_, {.financial_year_id = year,
                                                     .customer_id = local_customer_,
                                                     .warehouse_id = warehouse_,
                                                     .invoice_date = day,
                                                     .items = {line(bag_, "1", "50")}})
                 .id;
         }},
        {"Purchase Invoice", "PUR-", "purchase_invoices", "bill_number",
         [this](std::int64_t year, Date day) {
             return PurchaseService(session())
                 .create_purchase_invoice(company_id_, {.financial_year_id = year,
                                                        .supplier_id = supplier_,
                                                        .warehouse_id = warehouse_,
                                                        .bill_date = day,
                                                        .items = {line(bag_, "1", "40")}})
                 .id;
         }},
        {"Payment Receipt", "REC-", "payments", "payment_number", payment(true)},
        {"Supplier Payment", "PAY-", "payments", "payment_number", payment(false)},
    };
    // Zero-pads to five digits, so ("INV-", 5) gives "INV-00005".
    auto numbered = [](const char* prefix, int n) {
        return QString("%1%2").arg(prefix).arg(n, 5, 10, QChar('0'));
    };
    // Two documents of each kind last year, renumbered as that program leaves them.
    for (const auto& k : kinds) {
        // Both documents fall in fy_id_, dated before the year created below starts.
        const std::int64_t ids[] = {k.post(fy_id_, Date(2027, 3, 10)),
                                    k.post(fy_id_, Date(2027, 3, 11))};
        // Walks from the second document down to the first. Document 2 gets 00003 and its voucher
        // 00004, then document 1 gets 00001 and its voucher 00002. Going upward would hand
        // document 1's voucher 00002 while document 2's voucher still held it.
        for (int i = 2; i >= 1; --i) {
            session().execute(
                std::string("UPDATE ") + k.table + " SET " + k.column + " = ? WHERE id = ?",
                {numbered(k.prefix, 2 * i - 1), ids[i - 1]});
            session().execute(
                "UPDATE journal_entries SET entry_number = ? WHERE id = (SELECT "
                "journal_entry_id FROM " +
                    std::string(k.table) + " WHERE id = ?)",
                {numbered(k.prefix, 2 * i), ids[i - 1]});
        }
        // Sets the old year's counter to 5, one past the highest number now used by a document or
        // voucher, 00004.
        session().execute(
            "UPDATE number_sequences SET next_number = 5 WHERE company_id = ? AND "
            "financial_year_id = ? AND voucher_type = ?",
            {company_id_, fy_id_, QString(k.series)});
        session().commit();
    }
    const auto next_year =
        CompanyService(session())
            .create_financial_year(company_id_, "2027-28", Date(2027, 4, 1), Date(2028, 3, 31))
            .id;
    session().commit();

    // Each kind posts its first document of the new year, dated 2027-04-10, and expects 00005 on
    // both the document and its voucher. The new year must therefore draw past the old vouchers'
    // 00002 and 00004, not just past the documents. The catch rolls back and moves on, so one
    // failing kind does not hide the results of the others.
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.series);
        std::int64_t id = 0;
        try {
            id = k.post(next_year, Date(2027, 4, 10));
            session().commit();
        } catch (const std::exception& e) {
            session().rollback();
            ADD_FAILURE() << e.what();
            continue;
        }
        const auto row = session().query_one(
            std::string("SELECT d.") + k.column + ", j.entry_number FROM " + k.table +
                " d JOIN journal_entries j ON j.id = d.journal_entry_id WHERE d.id = ?",
            {id});
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text_at(0), numbered(k.prefix, 5));
        EXPECT_EQ(row->text_at(1), numbered(k.prefix, 5));
    }
}

// The quotation's validity runs 30 days, from 05-01 to 05-31. It writes no stock rows, so only
// opening stock remains in the ledger. Conversion works out the inter-state flag itself, tags the
// invoice with the quotation's number and refuses a second conversion. After that refusal is
// rolled back there is still just one invoice.
TEST_F(SalesTest, QuotationsAndTheirConversion) {
    SalesService sales(session());
    const Quotation q = sales.create_quotation(company_id_, {.financial_year_id = fy_id_,
                                                             .customer_id = outstation_customer_,
                                                             .quotation_date = Date(2026, 5, 1),
                                                             .items = {line(pen_, "2", "499.99")}});
    session().commit();
    EXPECT_EQ(q.quotation_number, "QTN-00001");
    EXPECT_EQ(q.total_amount.to_string(), "1180.0000");
    EXPECT_EQ(q.valid_until, Date(2026, 5, 31));
    EXPECT_EQ(count("SELECT count(*) FROM stock_ledger WHERE voucher_type <> 'Opening Stock'"), 0);

    const SalesInvoice inv =
        sales.convert_quotation_to_invoice(company_id_, q.id, warehouse_, Date(2026, 5, 2));
    session().commit();
    EXPECT_TRUE(inv.is_interstate);  // Karnataka customer, Maharashtra company
    EXPECT_EQ(inv.reference_number, QString("Quote: QTN-00001"));
    EXPECT_EQ(inv.igst_amount.to_string(), "179.9964");
    try {
        sales.convert_quotation_to_invoice(company_id_, q.id, warehouse_, Date(2026, 5, 2));
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "Quotation QTN-00001 has already been converted to an invoice.");
    }
    session().rollback();
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 1);

    // States that differ only in case and blanks are the same state.
    EXPECT_FALSE(SalesService::is_interstate(QString("Maharashtra"), QString(" maharashtra ")));
    EXPECT_FALSE(SalesService::is_interstate(QString("Maharashtra"), std::nullopt));
    EXPECT_TRUE(SalesService::is_interstate(QString("Maharashtra"), QString("Goa")));

    // A quotation marked Accepted can still be deleted. Deleting it again is refused because it is
    // no longer there.
    sales.update_quotation_status(company_id_, q.id, "Accepted");
    sales.delete_quotation(company_id_, q.id);
    session().commit();
    EXPECT_THROW(sales.delete_quotation(company_id_, q.id), ValidationError);
    session().rollback();
}

// The middle quotation gets an extra item whose product is soft-deleted after the insert, so
// converting it fails with "Product ID n not found." Results come back in input order. The first
// and third quotations become INV-00001 and INV-00002, so the failed conversion's writes and its
// drawn number were undone without touching its neighbours, and only two quotations end up
// Converted.
TEST_F(SalesTest, OneFailingConversionAmongSeveralLeavesNothingOfItself) {
    SalesService sales(session());
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(sales
                          .create_quotation(company_id_, {.financial_year_id = fy_id_,
                                                          .customer_id = local_customer_,
                                                          .quotation_date = Date(2026, 5, 1),
                                                          .items = {line(pen_, "1", "100")}})
                          .id);
    }
    session().commit();
    // The middle one's product has gone in the meantime.
    const auto gone = make_product("Gone", gst18_);
    session().execute(
        "INSERT INTO quotation_items (quotation_id, product_id, quantity, unit_price, "
        "discount_percent, discount_amount, tax_rate_percent, tax_amount, total_amount) "
        "VALUES (?, ?, 1, 5, 0, 0, 0, 0, 5)",
        {ids[1], gone});
    session().execute("UPDATE products SET is_deleted = 1 WHERE id = ?", {gone});
    session().commit();
    const auto results = sales.convert_quotations(company_id_, ids, warehouse_, Date(2026, 5, 3));
    session().commit();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].invoice && results[2].invoice);
    EXPECT_FALSE(results[1].invoice);
    EXPECT_EQ(results[1].error, QString("Product ID %1 not found.").arg(gone));
    EXPECT_EQ(results[0].invoice->invoice_number, "INV-00001");
    EXPECT_EQ(results[2].invoice->invoice_number,
              "INV-00002");  // the failed one's number came back
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM quotations WHERE status = 'Converted'"), 2);
}

// Every quotation is in fy_id_ and dated 2027-03-20, yet the invoice takes the year of its own
// date. 2027-03-25 stays in fy_id_, 2027-04-05 moves to the new year, and 2028-04-05 falls in no
// year, so it is refused with a message telling the user to create that year first.
TEST_F(SalesTest, AConvertedQuotationsInvoiceTakesTheYearOfItsOwnDate) {
    SalesService sales(session());
    const auto next_year =
        CompanyService(session())
            .create_financial_year(company_id_, "2027-28", Date(2027, 4, 1), Date(2028, 3, 31))
            .id;
    session().commit();
    struct Case {
        const char* what;
        Date invoice_date;
        std::int64_t year;  // 0: refused
    };
    const Case cases[] = {
        {"within the quotation's year", Date(2027, 3, 25), fy_id_},
        {"after the quotation's year ended", Date(2027, 4, 5), next_year},
        {"in no year of the company", Date(2028, 4, 5), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Quotation q =
            sales.create_quotation(company_id_, {.financial_year_id = fy_id_,
                                                 .customer_id = local_customer_,
                                                 .quotation_date = Date(2027, 3, 20),
                                                 .items = {line(pen_, "1", "100")}});
        session().commit();
        const auto invoices_before = count("SELECT count(*) FROM sales_invoices");
        if (c.year == 0) {
            try {
                sales.convert_quotation_to_invoice(company_id_, q.id, warehouse_, c.invoice_date);
                ADD_FAILURE() << "converted into no year";
            } catch (const ValidationError& e) {
                EXPECT_TRUE(e.message().contains("Create that financial year first"))
                    << e.message().toStdString();
            }
            session().rollback();
            EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), invoices_before);
            EXPECT_EQ(count("SELECT count(*) FROM quotations WHERE id = ? AND status = 'Converted'",
                            {q.id}),
                      0);
            continue;
        }
        const SalesInvoice inv =
            sales.convert_quotation_to_invoice(company_id_, q.id, warehouse_, c.invoice_date);
        session().commit();
        EXPECT_EQ(inv.financial_year_id, c.year);
        EXPECT_EQ(inv.invoice_date, c.invoice_date);
        // Its voucher and its stock movement are filed in the same year.
        EXPECT_EQ(count("SELECT financial_year_id FROM journal_entries WHERE id = ?",
                        {*inv.journal_entry_id}),
                  c.year);
        EXPECT_EQ(count("SELECT financial_year_id FROM stock_ledger WHERE voucher_type = "
                        "'Sales Invoice' AND voucher_id = ?",
                        {inv.id}),
                  c.year);
    }
}

// The trigger fires only on the invoice for QTN-00002. RAISE(ROLLBACK) ends the whole transaction,
// which also wipes the first conversion's writes. The service must report all three quotations as
// unconverted, each with the cause, must mark the first and third as lost with the whole batch,
// and must leave no transaction open.
TEST_F(SalesTest, ABatchThatSqliteRolledBackWholeReportsNothingConverted) {
    SalesService sales(session());
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(sales
                          .create_quotation(company_id_, {.financial_year_id = fy_id_,
                                                          .customer_id = local_customer_,
                                                          .quotation_date = Date(2026, 5, 1),
                                                          .items = {line(pen_, "1", "100")}})
                          .id);
    }
    session().commit();
    // The second conversion meets an error after which SQLite undoes the whole
    // transaction, not only the failing statement (as a full disk or an I/O
    // error may).
    session().exec_script(
        "CREATE TRIGGER test_fatal BEFORE INSERT ON sales_invoices "
        "WHEN NEW.reference_number = 'Quote: QTN-00002' "
        "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END");
    const auto results = sales.convert_quotations(company_id_, ids, warehouse_, Date(2026, 5, 3));
    EXPECT_FALSE(session().in_transaction()) << "no new unit may be opened after the loss";
    ASSERT_EQ(results.size(), 3u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].quotation_id, ids[i]);
        EXPECT_FALSE(results[i].invoice);
        EXPECT_TRUE(results[i].error.contains("database or disk is full"))
            << results[i].error.toStdString();
    }
    EXPECT_TRUE(results[0].error.startsWith("Not converted: the whole batch was rolled back"));
    EXPECT_TRUE(results[2].error.startsWith("Not converted: the whole batch was rolled back"));
    // The commit finds nothing to write: no invoices, journals, Sales Invoice stock rows or
    // Converted statuses survived the loss.
    session().commit();  // as a caller would that took some of them for converted
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM stock_ledger WHERE voucher_type = 'Sales Invoice'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM quotations WHERE status = 'Converted'"), 0);

    // Once the fault has passed, the same batch converts whole.
    session().exec_script("DROP TRIGGER test_fatal");
    // With the trigger gone, the same ids convert fully. This is possible because every
    // quotation's status was left unconverted.
    const auto again = sales.convert_quotations(company_id_, ids, warehouse_, Date(2026, 5, 3));
    session().commit();
    for (const auto& r : again) EXPECT_TRUE(r.invoice) << r.error.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM quotations WHERE status = 'Converted'"), 3);
}

// Fixes the time that code reads through the clock to 2026-06-01 for as long as the override
// lives. The outstanding 1770 is the pen's 1179.9764 plus the repair's 500 + 18% = 590, which
// comes to 1769.9764 and rounds to 1770.
TEST_F(SalesTest, CancellingAnInvoiceReversesLedgerAndStock) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 6, 1), 6));
    ClockOverride fixed(clock);
    const auto inv =
        invoice(local_customer_, {line(pen_, "2", "499.99"), line(repair_, "1", "500")});
    SalesService sales(session());
    PartyService parties(session());
    EXPECT_EQ(parties.calculate_customer_outstanding(company_id_, local_customer_).to_string(),
              "1770.0000");
    // Cancelling posts a reversing voucher numbered CN-00001. It undoes the customer's 1770 and
    // the revenue of 999.98 + 500 = 1499.98, and it returns the pens to stock. The invoice can no
    // longer be fetched by id, so a second cancel is refused.
    sales.cancel_sales_invoice(company_id_, inv.id);
    session().commit();
    EXPECT_EQ(on_hand(pen_).to_string(), "0.0000");
    EXPECT_EQ(parties.calculate_customer_outstanding(company_id_, local_customer_).to_string(),
              "0.0000");
    EXPECT_FALSE(sales.invoices().get_by_id(inv.id));
    const auto note = value_as_int(
        session().scalar("SELECT id FROM journal_entries WHERE entry_number = 'CN-00001'"));
    ASSERT_TRUE(note);
    const auto reversed = voucher(*note);
    EXPECT_EQ(reversed.at("customer"), "-1770.0000");
    EXPECT_EQ(reversed.at("SALES01"), "1499.9800");
    // Every account the invoice touched is back where it was.
    for (const char* code : {"SALES01", "CGST_OUT", "SGST_OUT", "ROUND01"}) {
        SCOPED_TRACE(code);
        const auto row = session().query_one(
            "SELECT current_debit - current_credit FROM accounts WHERE code = ? AND company_id = ?",
            {QString(code), company_id_});
        EXPECT_EQ(decimal_from_db((*row)[0], 4).to_string(), "0.0000");
    }
    EXPECT_THROW(sales.cancel_sales_invoice(company_id_, inv.id), ValidationError);  // gone
    session().rollback();

    // Once anything has been received, the invoice stays.
    const auto paid = invoice(local_customer_, {line(bag_, "1", "100")});
    // Once 10 of the 100 has been paid, cancellation is refused. The payment is then cleared so
    // this invoice can be cancelled below, in the next year.
    session().execute("UPDATE sales_invoices SET paid_amount = 10, balance_due = 90 WHERE id = ?",
                      {paid.id});
    session().commit();
    EXPECT_THROW(sales.cancel_sales_invoice(company_id_, paid.id), ValidationError);
    session().rollback();
    session().execute("UPDATE sales_invoices SET paid_amount = 0, balance_due = 100 WHERE id = ?",
                      {paid.id});
    session().commit();

    // In the next year the credit notes number on.
    CompanyService(session()).create_financial_year(company_id_, "2027-28", Date(2027, 4, 1),
                                                    Date(2028, 3, 31));
    session().commit();
    // The clock moves into the new year, and the second credit note is CN-00002, so that series
    // does not restart with the year.
    clock->set(DateTime(Date(2027, 4, 2), 6));
    sales.cancel_sales_invoice(company_id_, paid.id);
    session().commit();
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE entry_number = 'CN-00002'"), 1);
}

// Each due date is set to the reference date minus days, so days is how long the invoice is
// overdue on the reference date. −5 (not yet due) and 30 fall in 0–30, 31 and 60 in 31–60, 61 and
// 90 in 61–90, and 91 in 90+. Each untaxed bag invoice is 100, so the buckets hold 200, 200, 200
// and 100, making 700. A customer with a credit limit but no invoices is still listed, at zero.
TEST_F(SalesTest, OutstandingAndAgeing) {
    PartyService parties(session());
    const Date ref(2026, 9, 30);
    const std::pair<int, const char*> due_in_days[] = {{-5, "0_30"},   {30, "0_30"},  {31, "31_60"},
                                                       {60, "31_60"},  {61, "61_90"}, {90, "61_90"},
                                                       {91, "90_plus"}};
    for (const auto& [days, bucket] : due_in_days) {
        const auto inv =
            invoice(local_customer_, {line(bag_, "1", "100")}, false, Date(2026, 5, 1));
        session().execute("UPDATE sales_invoices SET due_date = ? WHERE id = ?",
                          {ref.add_days(-days).to_qstring(), inv.id});
    }
    session().execute("UPDATE customers SET credit_limit = 50000 WHERE id = ?",
                      {outstation_customer_});
    session().commit();
    const auto aging = parties.get_customer_aging(company_id_, ref);
    ASSERT_EQ(aging.size(), 2u);
    EXPECT_EQ(aging[0].customer_name, "Local Mart");
    EXPECT_EQ(aging[0].bucket_0_30.to_string(), "200.0000");
    EXPECT_EQ(aging[0].bucket_31_60.to_string(), "200.0000");
    EXPECT_EQ(aging[0].bucket_61_90.to_string(), "200.0000");
    EXPECT_EQ(aging[0].bucket_90_plus.to_string(), "100.0000");
    EXPECT_EQ(aging[0].total_outstanding.to_string(), "700.0000");
    EXPECT_EQ(aging[1].customer_name, "Far Away");  // no invoices, but a credit limit
    EXPECT_EQ(aging[1].total_outstanding.to_string(), "0.0000");
    EXPECT_EQ(parties.calculate_customer_outstanding(company_id_, local_customer_).to_string(),
              "700.0000");
}

// Each case corrupts one thing and commits. It then expects a finding that names INV-00001 and
// contains the case's phrase. Finally it applies its repair and expects the self-check to find
// nothing. The cases share one invoice in order, so every repair must restore exactly what its
// corruption changed.
TEST_F(SalesTest, TheSelfCheckFindsDocumentFaults) {
    const auto inv =
        invoice(local_customer_, {line(pen_, "2", "499.99"), line(repair_, "1", "10")});
    struct Case {
        const char* what;
        const char* corrupt;
        const char* repair;
        const char* finding;
    };
    // The lost stock row is detached by pointing it at voucher 0. Flipping the repair to goods
    // makes its line expect a stock movement it never had. The misposted voucher moves the revenue
    // line to the CAP01 account.
    const Case cases[] = {
        {"header off its items",
         "UPDATE sales_invoice_items SET discount_amount = 1 WHERE product_id = %2",
         "UPDATE sales_invoice_items SET discount_amount = 0 WHERE product_id = %2",
         "its totals differ from the sum of its items"},
        {"paid and balance", "UPDATE sales_invoices SET balance_due = 1 WHERE id = %1",
         "UPDATE sales_invoices SET balance_due = total_amount WHERE id = %1",
         "do not add up to its total"},
        {"a stock row lost",
         "UPDATE stock_ledger SET voucher_id = 0 WHERE voucher_id = %1 AND voucher_type = 'Sales "
         "Invoice'",
         "UPDATE stock_ledger SET voucher_id = %1 WHERE voucher_id = 0 AND voucher_type = 'Sales "
         "Invoice'",
         "its stock movements do not match its goods lines"},
        {"a service moved stock", "UPDATE products SET is_service = 0 WHERE id = %3",
         "UPDATE products SET is_service = 1 WHERE id = %3",
         "its stock movements do not match its goods lines"},
        {"voucher posted elsewhere",
         "UPDATE journal_lines SET account_id = (SELECT id FROM accounts WHERE code = 'CAP01') "
         "WHERE narration LIKE 'Sales revenue%'",
         "UPDATE journal_lines SET account_id = (SELECT id FROM accounts WHERE code = 'SALES01') "
         "WHERE narration LIKE 'Sales revenue%'",
         "its journal voucher does not match the document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fills the templates with the invoice id (%1), the pen's id (%2) and the repair's id
        // (%3).
        auto sql = [&](const char* t) {
            return QString(t)
                .replace("%1", QString::number(inv.id))
                .replace("%2", QString::number(pen_))
                .replace("%3", QString::number(repair_))
                .toStdString();
        };
        session().execute(sql(c.corrupt));
        session().commit();
        bool found = false;
        for (const auto& f : BookCheckService(session()).verify_books(company_id_)) {
            if (f.contains(c.finding) && f.contains("INV-00001")) found = true;
        }
        EXPECT_TRUE(found);
        session().execute(sql(c.repair));
        session().commit();
        EXPECT_TRUE(BookCheckService(session()).verify_books(company_id_).empty());
    }
}

}  // namespace
}  // namespace orv
