#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "app/database/database_engine.h"
#include "app/database/database_setup.h"
#include "app/services/accounting_service.h"
#include "app/services/book_check_service.h"
#include "app/services/inventory_service.h"
#include "app/services/payment_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "support/trading_test.h"

namespace orv {
namespace {

class BookCheckTest : public test::TradingTest {
public:
    // A sale of goods or of the service, or a receipt, posted and committed on
    // a connection of its own, as another desk or the command line would.
    void post_elsewhere(int n) {
        Session other(DatabaseEngine::instance());
        if (n % 3 != 1) {
            SalesService(other).create_sales_invoice(
                company_id_, {.financial_year_id = fy_id_,
                              .customer_id = local_customer_,
                              .warehouse_id = warehouse_,
                              .invoice_date = Date(2026, 6, 1 + n % 28),
                              .items = {{.product_id = n % 3 == 0 ? repair_ : pen_,
                                         .quantity = Decimal(1),
                                         .unit_price = Decimal(100 + n)}}});
        } else {
            PaymentService(other).receive_customer_payment(company_id_,
                                                           {.financial_year_id = fy_id_,
                                                            .party_id = local_customer_,
                                                            .payment_date = Date(2026, 7, 1),
                                                            .amount = Decimal(50)});
        }
        other.commit();
    }

protected:
    std::vector<QString> findings() {
        session().rollback();
        return BookCheckService(session()).verify_books(company_id_);
    }
};

// Before each read of the check another connection posts a document and
// commits. The check reads one snapshot: what it compares never mixes the
// books before and after a posting.
TEST_F(BookCheckTest, TheCheckReadsOneSnapshotWhileAnotherConnectionPosts) {
    PurchaseService(session()).create_purchase_invoice(
        company_id_,
        {.financial_year_id = fy_id_,
         .supplier_id = supplier_,
         .warehouse_id = warehouse_,
         .bill_date = Date(2026, 5, 1),
         .items = {{.product_id = pen_, .quantity = Decimal(100), .unit_price = Decimal(90)}}});
    session().commit();
    for (int n = 0; n < 4; ++n) post_elsewhere(n);
    ASSERT_TRUE(findings().empty());

    struct Interleaving {
        BookCheckTest* test;
        std::atomic<bool> active{true};
        int posted = 0;
    };
    // The connection goes back to the pool with the trace still set: the
    // context outlives the test, and stops acting when the check is done.
    static Interleaving* context = nullptr;
    delete context;
    context = new Interleaving{this};
    sqlite3* db = session().connection().handle();
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* stmt, void*) -> int {
            auto* c = static_cast<Interleaving*>(ctx);
            const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
            if (!c->active || !sql.startsWith(QLatin1String("SELECT"))) return 0;
            // Another thread, as the posting's own audit joins the thread's open work.
            std::thread writer([c] { c->test->post_elsewhere(c->posted); });
            writer.join();
            ++c->posted;
            return 0;
        },
        context);
    const auto during = BookCheckService(session()).verify_books(company_id_);
    context->active = false;
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    EXPECT_GT(context->posted, 5);
    for (const auto& f : during) ADD_FAILURE() << f.toStdString();
    EXPECT_FALSE(session().in_transaction());  // the snapshot is over
    // Every posting made meanwhile is there, and consistent.
    EXPECT_EQ(value_as_int(session().scalar(
                  "SELECT count(*) FROM journal_entries WHERE company_id = ?", {company_id_})),
              5 + context->posted);
    EXPECT_TRUE(findings().empty());
}

// Inside an open unit the check reads that unit's view and leaves it open.
TEST_F(BookCheckTest, TheCheckJoinsAnOpenUnit) {
    {
        WriteUnit open(session());
        session().execute(
            "UPDATE accounts SET current_debit = current_debit + 1 WHERE code = 'SALES01' "
            "AND company_id = ?",
            {company_id_});
        const auto inside = BookCheckService(session()).verify_books(company_id_);
        ASSERT_EQ(inside.size(), 1u);
        EXPECT_TRUE(inside[0].startsWith("Account SALES01 keeps running totals"));
        EXPECT_TRUE(session().in_transaction());
    }  // left uncommitted: rolled back
    EXPECT_TRUE(findings().empty());
}

// Rows dated outside their year are named one by one up to ten per table; the
// rest are counted in one finding.
TEST_F(BookCheckTest, MisdatedRowsAreNamedUpToTenAndTheRestCounted) {
    std::vector<QString> numbers;
    for (int n = 0; n < 12; ++n) {
        numbers.push_back(
            AccountingService(session())
                .post_journal_entry(company_id_, fy_id_, Date(2026, 5, 1), "Journal",
                                    {{.account_id = account_id("CASH01"), .debit = Decimal(5)},
                                     {.account_id = account_id("CAP01"), .credit = Decimal(5)}})
                .entry_number);
    }
    session().commit();
    ASSERT_TRUE(findings().empty());
    auto misdate = [&](int first, int last) {
        for (int n = first; n < last; ++n) {
            session().execute(
                "UPDATE journal_entries SET entry_date = '2027-04-01' WHERE entry_number = ? "
                "AND company_id = ?",
                {numbers[n], company_id_});
        }
        session().commit();
    };
    auto named = [&](int n) {
        return QString(
                   "Journal entry %1 is dated 2027-04-01, outside its financial year 2026-27 "
                   "(2026-04-01 to 2027-03-31).")
            .arg(numbers[n]);
    };
    std::vector<QString> expected;
    for (int n = 0; n < 10; ++n) expected.push_back(named(n));

    misdate(0, 10);  // exactly as many as are named
    EXPECT_EQ(findings(), expected);

    misdate(10, 12);
    expected.push_back("2 more journal_entries rows are dated outside their financial year.");
    EXPECT_EQ(findings(), expected);
    // Put right, the books are consistent again.
    session().execute(
        "UPDATE journal_entries SET entry_date = '2026-05-01' WHERE entry_date = '2027-04-01' "
        "AND company_id = ?",
        {company_id_});
    session().commit();
}

// The monthly ledger summary is derived data. A program that replaces a line
// (INSERT OR REPLACE fires no delete trigger) makes it drift: the start-up
// compares its totals with the lines and rebuilds it; a drift the totals do not
// show is left to "books verify --repair", which rebuilds every kept summary.
TEST_F(BookCheckTest, KeptSummariesAreRebuiltAtStartUpOrOnRequest) {
    PurchaseService(session()).create_purchase_invoice(
        company_id_,
        {.financial_year_id = fy_id_,
         .supplier_id = supplier_,
         .warehouse_id = warehouse_,
         .bill_date = Date(2026, 5, 1),
         .items = {{.product_id = pen_, .quantity = Decimal(10), .unit_price = Decimal(100)}}});
    session().commit();
    post_elsewhere(0);
    ASSERT_TRUE(findings().empty());
    const QString drift =
        "The monthly ledger summary differs from the journal lines; \"books "
        "verify --repair\" rebuilds it.";

    // Replaced by another program: counted twice.
    session().execute(
        "INSERT OR REPLACE INTO journal_lines SELECT * FROM journal_lines WHERE id = "
        "(SELECT min(id) FROM journal_lines WHERE debit > 0)");
    session().commit();
    EXPECT_EQ(findings(), std::vector<QString>{drift});
    session().close();
    init_db();  // the program starts
    EXPECT_TRUE(findings().empty());

    // A month's totals moved to another month: the sums still agree.
    session().execute("UPDATE ledger_month_totals SET month = '2026-11' WHERE month = '2026-05'");
    // And a kept stock valuation that no longer matches the stock ledger.
    session().execute("UPDATE stock_valuation_state SET pool = '1.0000' WHERE product_id = ?",
                      {pen_});
    session().commit();
    session().close();
    init_db();
    const auto left = findings();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], drift);
    EXPECT_EQ(left[1],
              QStringLiteral("The kept stock valuation of product #%1 differs from its stock "
                             "ledger.")
                  .arg(pen_));
    session().rollback();
    BookCheckService(session()).rebuild_summaries();
    session().commit();
    EXPECT_TRUE(findings().empty());
    EXPECT_EQ(InventoryService(session())
                  .calculate_valuation_weighted_average(company_id_, pen_)
                  .total_value.to_string(),
              "1000.0000");
}

// The check as the settings page runs it: step by step, and saying whether
// the findings are the kept summaries' (which a rebuild mends, audited).
TEST_F(BookCheckTest, TheReportTellsProgressAndWhetherASummaryRebuildHelps) {
    PurchaseService(session()).create_purchase_invoice(
        company_id_,
        {.financial_year_id = fy_id_,
         .supplier_id = supplier_,
         .warehouse_id = warehouse_,
         .bill_date = Date(2026, 5, 1),
         .items = {{.product_id = pen_, .quantity = Decimal(10), .unit_price = Decimal(100)}}});
    session().commit();
    std::vector<std::pair<int, int>> steps;
    const auto progress = [&steps](int done, int total) { steps.emplace_back(done, total); };
    session().rollback();
    auto report = BookCheckService(session()).check_books(company_id_, progress);
    EXPECT_TRUE(report.findings.empty());
    EXPECT_FALSE(report.summaries_differ);
    ASSERT_FALSE(steps.empty());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].first, int(i) + 1);
        EXPECT_EQ(steps[i].second, steps.back().first);
    }

    session().execute("UPDATE stock_valuation_state SET pool = '1.0000' WHERE product_id = ?",
                      {pen_});
    session().commit();
    report = BookCheckService(session()).check_books(company_id_);
    EXPECT_EQ(report.findings.size(), 1u);
    EXPECT_TRUE(report.summaries_differ);
    EXPECT_EQ(report.findings, findings());

    // A finding of the books themselves is not one a rebuild mends.
    session().execute("UPDATE accounts SET current_debit = current_debit + 1 WHERE code = ?",
                      {QStringLiteral("CASH01")});
    session().commit();
    BookCheckService(session()).rebuild_summaries_for_user(QStringLiteral("owner"));
    EXPECT_FALSE(session().in_transaction());
    report = BookCheckService(session()).check_books(company_id_);
    EXPECT_FALSE(report.findings.empty());
    EXPECT_FALSE(report.summaries_differ);
    EXPECT_EQ(value_as_int(other_session().scalar(
                  "SELECT count(*) FROM audit_logs WHERE module = 'Books' AND action = 'Rebuild' "
                  "AND user_name = 'owner'")),
              1);
    session().execute("UPDATE accounts SET current_debit = current_debit - 1 WHERE code = ?",
                      {QStringLiteral("CASH01")});
    session().commit();
}

// A book damaged in many places at once: every kind of fault is named, each
// on the document it concerns, and in the same order whatever the size of the
// book (each check reads its rows in id order).
TEST_F(BookCheckTest, EveryKindOfFaultIsNamedInOrder) {
    PurchaseService(session()).create_purchase_invoice(
        company_id_,
        {.financial_year_id = fy_id_,
         .supplier_id = supplier_,
         .warehouse_id = warehouse_,
         .bill_date = Date(2026, 5, 1),
         .items = {{.product_id = pen_, .quantity = Decimal(10), .unit_price = Decimal(100)}}});
    auto sale = [&](int day, std::vector<LineInput> items) {
        return SalesService(session())
            .create_sales_invoice(company_id_, {.financial_year_id = fy_id_,
                                                .customer_id = local_customer_,
                                                .warehouse_id = warehouse_,
                                                .invoice_date = Date(2026, 6, day),
                                                .items = std::move(items)})
            .id;
    };
    const auto first = sale(
        1, {{.product_id = pen_, .quantity = Decimal(2), .unit_price = Decimal::parse("499.99")},
            {.product_id = repair_, .quantity = Decimal(1), .unit_price = Decimal(10)}});
    const auto second =
        sale(2, {{.product_id = pen_, .quantity = Decimal(1), .unit_price = Decimal(200)}});
    const auto third =
        sale(3, {{.product_id = pen_, .quantity = Decimal(1), .unit_price = Decimal(300)},
                 {.product_id = repair_, .quantity = Decimal(1), .unit_price = Decimal(50)}});
    const auto healthy =
        sale(4, {{.product_id = pen_, .quantity = Decimal(1), .unit_price = Decimal(100)}});
    PaymentService payments(session());
    const auto bank = payments.create_bank_account(company_id_, {.account_name = "Current",
                                                                 .bank_name = "State Bank",
                                                                 .account_number = "0042",
                                                                 .opening_balance = Decimal(1000)});
    const auto receipt =
        payments.receive_customer_payment(company_id_, {.financial_year_id = fy_id_,
                                                        .party_id = local_customer_,
                                                        .payment_date = Date(2026, 7, 1),
                                                        .amount = Decimal(100),
                                                        .payment_method = "Bank Transfer",
                                                        .bank_account_id = bank.id});
    const auto journal = AccountingService(session()).post_journal_entry(
        company_id_, fy_id_, Date(2026, 5, 1), "Journal",
        {{.account_id = account_id("CASH01"), .debit = Decimal(5)},
         {.account_id = account_id("CAP01"), .credit = Decimal(5)}});
    session().commit();
    ASSERT_TRUE(findings().empty());

    const char* damages[] = {
        // A journal entry loses its credit line.
        "DELETE FROM journal_lines WHERE entry_id = :journal AND credit > 0",
        // The first invoice's items no longer add up to its header, nor its
        // payment and balance to its total.
        "UPDATE sales_invoice_items SET discount_amount = 1 WHERE invoice_id = :first AND "
        "product_id = :pen",
        "UPDATE sales_invoices SET balance_due = 1 WHERE id = :first",
        // The second invoice loses its items.
        "DELETE FROM sales_invoice_items WHERE invoice_id = :second",
        // The third's voucher posts its service revenue elsewhere, its stock row
        // moves another quantity, and it claims a payment no allocation made.
        "UPDATE journal_lines SET debit = credit, credit = 0 WHERE entry_id = (SELECT "
        "journal_entry_id FROM sales_invoices WHERE id = :third) AND account_id = (SELECT id FROM "
        "accounts WHERE code = 'CGST_OUT' AND company_id = :company)",
        "UPDATE stock_ledger SET quantity_out = 3 WHERE voucher_id = :third AND voucher_type = "
        "'Sales Invoice'",
        "UPDATE sales_invoices SET paid_amount = 7, balance_due = total_amount - 7 WHERE id = "
        ":third",
        // The bill has lost its voucher.
        "UPDATE purchase_invoices SET journal_entry_id = NULL",
        // The receipt and the bank it went to.
        "UPDATE payments SET unallocated_amount = unallocated_amount + 1 WHERE id = :receipt",
        "UPDATE bank_accounts SET current_balance = current_balance + 1 WHERE id = :bank",
    };
    for (const char* damage : damages) {
        QString sql(damage);
        sql.replace(":journal", QString::number(journal.id))
            .replace(":first", QString::number(first))
            .replace(":second", QString::number(second))
            .replace(":third", QString::number(third))
            .replace(":pen", QString::number(pen_))
            .replace(":company", QString::number(company_id_))
            .replace(":receipt", QString::number(receipt.id))
            .replace(":bank", QString::number(bank.id));
        session().execute(sql.toStdString());
    }
    // Checked inside the open unit, which then takes the damage back.
    const std::vector<QString> expected = {
        "Journal entry INV-00003 is unbalanced: debits 444.5000, credits 381.5000.",
        "Journal entry INV-00003 states totals 413.0000 / 413.0000 but its lines add up to "
        "444.5000 / 381.5000.",
        "Journal entry JV-00001 has 1 line(s); a voucher needs at least two.",
        "Journal entry JV-00001 is unbalanced: debits 5.0000, credits 0.0000.",
        "Journal entry JV-00001 states totals 5.0000 / 5.0000 but its lines add up to 5.0000 / "
        "0.0000.",
        "The trial balance differs by 1068.0000, of which the difference in opening balances "
        "explains only 1000.0000.",
        "Account CGST_OUT keeps running totals 0.0000 / 149.3982 but its lines add up to 31.5000 / "
        "117.8982.",
        "Account CAP01 keeps running totals 0.0000 / 5.0000 but its lines add up to 0.0000 / "
        "0.0000.",
        "Invoice INV-00001: its totals differ from the sum of its items.",
        "Invoice INV-00001: paid 100.0000 and balance 1.0000 do not add up to its total 1192.0000.",
        "Invoice INV-00002 has no items.",
        "Invoice INV-00002: its totals differ from the sum of its items.",
        "Invoice INV-00003: its journal voucher does not match the document.",
        "Invoice INV-00002: its stock movements do not match its goods lines.",
        "Invoice INV-00003: its stock movements do not match its goods lines.",
        "Bill PUR-00001 has no journal voucher.",
        "Payment REC-00001: allocations 100.0000 and unallocated 1.0000 do not add up to its "
        "amount 100.0000.",
        "Invoice INV-00003: paid 7.0000 but its allocations add up to 0.0000.",
        "Bank account 0042 shows 1101.0000 but its opening balance, receipts and payments give "
        "1100.0000.",
    };
    EXPECT_EQ(BookCheckService(session()).verify_books(company_id_), expected);
    session().rollback();
    EXPECT_TRUE(findings().empty());
    (void)healthy;
}

// A book from an earlier build has no kept summaries yet (the program builds
// them when it opens the file). Checking such a file, as a restore does before
// it replaces the books, finds nothing to compare instead of failing.
TEST_F(BookCheckTest, ABookWithoutKeptSummariesIsCheckedWithoutThem) {
    PurchaseService(session()).create_purchase_invoice(
        company_id_,
        {.financial_year_id = fy_id_,
         .supplier_id = supplier_,
         .warehouse_id = warehouse_,
         .bill_date = Date(2026, 5, 1),
         .items = {{.product_id = pen_, .quantity = Decimal(10), .unit_price = Decimal(100)}}});
    session().commit();
    for (const char* table : {"ledger_month_totals", "stock_valuation_state"}) {
        session().execute(std::string("DROP TABLE ") + table);
        session().commit();
        EXPECT_TRUE(findings().empty()) << table;
    }
}

}  // namespace
}  // namespace orv
