/*
 * Integration tests of the payment service on a book with trading data. They cover receipts and
 * supplier payments: how they are allocated to invoices and bills, the vouchers and bank balances
 * they post, what is refused, how opening balances are settled, cancellation, and what the book
 * check finds after a cancellation is tampered with. The sale, invoice and receive helpers commit
 * each step, so every assertion reads stored data. OtherDesk opens a second engine and session on
 * the same database file. Through an SQLite trace on this session's connection, it posts a
 * competing receipt at the moment this session reads bank_accounts. Looping tests call
 * reset_database and SetUp for each case, so every case starts from the same books.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

#include "app/database/database_engine.h"
#include "app/database/database_error.h"
#include "app/database/models/audit_log.h"
#include "app/database/record_mapping.h"
#include "app/services/book_check_service.h"
#include "app/services/numbering_service.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/purchase_service.h"
#include "app/services/report_service.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "support/trading_test.h"

namespace orv {
namespace {

class PaymentTest : public test::TradingTest {
protected:
    // Posts a one-line sales invoice for the bag product at the given price. A customer of 0 means
    // the local customer. The invoice is committed before its id is returned.
    std::int64_t sale(const char* amount, Date day, std::int64_t customer = 0) {
        const auto inv = SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = customer ? customer : local_customer_,
                          .warehouse_id = warehouse_,
                          .invoice_date = day,
                          .items = {{.product_id = bag_, .unit_price = Decimal::parse(amount)}}});
        session().commit();
        return inv.id;
    }
    SalesInvoice invoice(std::int64_t id) {
        return *SalesService(session()).invoices().get_by_id(id);
    }
    // Receives money from the local customer on one fixed date. Without allocations, the receipt
    // allocates oldest first; without a bank, it is taken in cash.
    Payment receive(const char* amount,
                    std::optional<std::vector<AllocationRequest>> alloc = std::nullopt,
                    std::optional<std::int64_t> bank = std::nullopt) {
        const auto p = PaymentService(session()).receive_customer_payment(
            company_id_, {.financial_year_id = fy_id_,
                          .party_id = local_customer_,
                          .payment_date = Date(2026, 6, 1),
                          .amount = Decimal::parse(amount),
                          .bank_account_id = bank,
                          .allocations = alloc});
        session().commit();
        return p;
    }
};

// The older invoice owes 600 and the newer one 700. Worked cases: 1000 received automatically pays
// the older 600 and puts 400 on the newer, which leaves 300. In the last case, 800 is split by
// requests of 600 and 700: 600 goes to the older, then min(700, 700, 200) = 200 goes to the newer,
// which leaves 500 due.
TEST_F(PaymentTest, AllocationCases) {
    struct Case {
        const char* what;
        const char* amount;
        bool automatic;
        std::vector<const char*> requests;  // for the older and the newer invoice
        const char* unallocated;
        const char* older_balance;
        const char* older_status;
        const char* newer_balance;
        const char* newer_payment_status;
    };
    const Case cases[] = {
        {"oldest first",
         "1000",
         true,
         {},
         "0.0000",
         "0.0000",
         "Paid",
         "300.0000",
         "Partially Paid"},
        {"more than owed", "2000", true, {}, "700.0000", "0.0000", "Paid", "0.0000", "Paid"},
        {"a request above the balance is capped",
         "1000",
         false,
         {"900", "0"},
         "400.0000",
         "0.0000",
         "Paid",
         "700.0000",
         "Unpaid"},
        {"zero requests allocate nothing",
         "500",
         false,
         {"0", "0"},
         "500.0000",
         "600.0000",
         "Confirmed",
         "700.0000",
         "Unpaid"},
        {"requests beyond the amount",
         "800",
         false,
         {"600", "700"},
         "0.0000",
         "0.0000",
         "Paid",
         "500.0000",
         "Partially Paid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs fresh books, because the invoices are paid within the case.
        test::reset_database();
        SetUp();
        // The newer invoice is created first, so automatic allocation is seen to follow invoice
        // dates, not the order of creation.
        const auto newer = sale("700", Date(2026, 5, 20));
        const auto older = sale("600", Date(2026, 5, 2));
        std::optional<std::vector<AllocationRequest>> alloc;
        if (!c.automatic) {
            alloc = std::vector<AllocationRequest>{{older, Decimal::parse(c.requests[0])},
                                                   {newer, Decimal::parse(c.requests[1])}};
        }
        const Payment p = receive(c.amount, alloc);
        EXPECT_EQ(p.unallocated_amount.to_string(), c.unallocated);
        EXPECT_EQ(invoice(older).balance_due.to_string(), c.older_balance);
        EXPECT_EQ(invoice(older).status, c.older_status);
        EXPECT_EQ(invoice(newer).balance_due.to_string(), c.newer_balance);
        EXPECT_EQ(invoice(newer).payment_status, c.newer_payment_status);
        expect_books_consistent();
    }
}

// Receipts and supplier payments draw from separate number series: REC for receipts and PAY for
// payments. In each voucher the cash or bank side carries the amount with a plus sign and the
// party side with a minus sign. The bank's ledger code "BANK-3456" comes from the last four digits
// of its account number.
TEST_F(PaymentTest, CashAndBankSidesAndNumbers) {
    PaymentService payments(session());
    const auto bank = payments.create_bank_account(company_id_, {.account_name = "Main",
                                                                 .bank_name = "HDFC",
                                                                 .account_number = "123456",
                                                                 .opening_balance = Decimal(1000)});
    session().commit();
    sale("600", Date(2026, 5, 2));
    const Payment cash = receive("100");
    const Payment banked = receive("250", std::nullopt, bank.id);
    EXPECT_EQ(cash.payment_number, "REC-00001");
    EXPECT_EQ(banked.payment_number, "REC-00002");
    EXPECT_EQ(voucher(*cash.journal_entry_id),
              (std::map<QString, QString>{{"CASH01", "100.0000"}, {"customer", "-100.0000"}}));
    EXPECT_EQ(voucher(*banked.journal_entry_id),
              (std::map<QString, QString>{{"BANK-3456", "250.0000"}, {"customer", "-250.0000"}}));
    // Bank balance: opening 1000 plus the receipt of 250 gives 1250.
    EXPECT_EQ(payments.require_bank_account(company_id_, bank.id).current_balance.to_string(),
              "1250.0000");

    {
        const auto bill = PurchaseService(session()).create_purchase_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .supplier_id = supplier_,
                          .warehouse_id = warehouse_,
                          .bill_date = Date(2026, 5, 3),
                          .items = {{.product_id = bag_, .unit_price = Decimal(400)}}});
        session().commit();
        // Paying 1500 against a 400 bill leaves 1100 unallocated and takes the bank from 1250 to
        // -250.
        const Payment out =
            payments.make_supplier_payment(company_id_, {.financial_year_id = fy_id_,
                                                         .party_id = supplier_,
                                                         .payment_date = Date(2026, 6, 2),
                                                         .amount = Decimal(1500),
                                                         .bank_account_id = bank.id});
        session().commit();
        EXPECT_EQ(out.payment_number, "PAY-00001");
        EXPECT_EQ(out.unallocated_amount.to_string(), "1100.0000");
        EXPECT_EQ(
            voucher(*out.journal_entry_id),
            (std::map<QString, QString>{{"supplier", "1500.0000"}, {"BANK-3456", "-1500.0000"}}));
        EXPECT_EQ(payments.require_bank_account(company_id_, bank.id).current_balance.to_string(),
                  "-250.0000");
        EXPECT_EQ(PurchaseService(session()).bills().get_by_id(bill.id)->status, "Paid");
        // A paid bill can no longer be cancelled.
        EXPECT_THROW(PurchaseService(session()).cancel_purchase_invoice(company_id_, bill.id),
                     ValidationError);
        // Discards whatever the refused cancellation began.
        session().rollback();
    }
    // The newest Payments audit row belongs to the supplier payment.
    const auto audit =
        select_first<AuditLog>(session(), "WHERE module = 'Payments' ORDER BY id DESC");
    EXPECT_EQ(audit->details, QString("Paid 1500.0000 to Mill (#PAY-00001)"));
}

// Another desk (its own engine and connections on the same file) that tries
// to post a receipt to a bank at the moment this desk's session has just read
// that bank account.
class OtherDesk {
public:
    // engine_ and session_ form a separate connection to the same file. db_ is the raw handle of
    // this desk's session, and the trace hook is set on it.
    OtherDesk(Session& mine, std::function<void(Session&)> post)
        : engine_(DatabaseEngine::instance().path()),
          session_(engine_),
          post_(std::move(post)),
          db_(mine.connection().handle()) {
        // SQLITE_TRACE_PROFILE calls on_statement after each statement on this desk's connection
        // finishes, giving the competing post its moment.
        sqlite3_trace_v2(db_, SQLITE_TRACE_PROFILE, &OtherDesk::on_statement, this);
    }
    // Removes the hook before the object goes, so SQLite is never left calling back into a
    // destroyed desk.
    ~OtherDesk() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }

    // Posts now unless done already (when this desk's unit kept it out).
    void post() {
        if (posted_) return;
        post_(session_);
        session_.commit();
        posted_ = true;
    }
    bool posted() const { return posted_; }
    bool tried() const { return tried_; }
    QString failure;

private:
    // Reacts only once, to the first finished SELECT whose text mentions bank_accounts. tried_ is
    // set before posting, so later statements pass straight through. Returning 0 leaves SQLite's
    // statement handling unchanged.
    static int on_statement(unsigned, void* self, void* stmt, void*) {
        auto* desk = static_cast<OtherDesk*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (desk->tried_ || !sql || !QByteArray(sql).startsWith("SELECT") ||
            !QByteArray(sql).contains("bank_accounts")) {
            return 0;
        }
        desk->tried_ = true;
        try {
            // A real desk would wait for the lock; this one gives up at once
            // and posts once this desk is done.
            desk->session_.exec_script("PRAGMA busy_timeout=20");
            desk->post();
        } catch (const BusyError&) {
            desk->session_.rollback();
        } catch (const std::exception& e) {
            desk->failure = QString::fromUtf8(e.what());
            desk->session_.rollback();
        }
        return 0;
    }

    DatabaseEngine engine_;
    Session session_;
    std::function<void(Session&)> post_;
    sqlite3* db_;
    bool tried_ = false;
    bool posted_ = false;
};

// Both directions are run. This desk moves 250 and the other desk receives 300 into the same bank,
// which opened at 1000. A receipt gives 1000 + 250 + 300 = 1550. A supplier payment gives 1000 -
// 250 + 300 = 1050. Both payment rows must exist.
TEST_F(PaymentTest, APaymentPostedMeanwhileOnTheSameBankIsNotLost) {
    for (const bool receipt : {true, false}) {
        SCOPED_TRACE(receipt ? "receipt" : "supplier payment");
        test::reset_database();
        SetUp();
        PaymentService payments(session());
        const auto bank =
            payments.create_bank_account(company_id_, {.account_name = "Main",
                                                       .bank_name = "HDFC",
                                                       .account_number = "123456",
                                                       .opening_balance = Decimal(1000)});
        session().commit();
        {
            OtherDesk desk(session(), [&](Session& s) {
                PaymentService(s).receive_customer_payment(company_id_,
                                                           {.financial_year_id = fy_id_,
                                                            .party_id = outstation_customer_,
                                                            .payment_date = Date(2026, 6, 1),
                                                            .amount = Decimal(300),
                                                            .bank_account_id = bank.id});
            });
            const NewPayment mine{.financial_year_id = fy_id_,
                                  .party_id = receipt ? local_customer_ : supplier_,
                                  .payment_date = Date(2026, 6, 1),
                                  .amount = Decimal(250),
                                  .bank_account_id = bank.id};
            if (receipt) {
                payments.receive_customer_payment(company_id_, mine);
            } else {
                payments.make_supplier_payment(company_id_, mine);
            }
            session().commit();
            // Shows the hook really fired during this desk's payment, so the interleaving was
            // exercised.
            ASSERT_TRUE(desk.tried());
            EXPECT_TRUE(desk.failure.isEmpty()) << desk.failure.toStdString();
            // Posts the other desk's receipt now if its attempt inside the hook was turned away.
            // Otherwise this does nothing.
            desk.post();
        }
        EXPECT_EQ(count("SELECT count(*) FROM payments"), 2);
        EXPECT_EQ(payments.require_bank_account(company_id_, bank.id).current_balance.to_string(),
                  receipt ? "1550.0000" : "1050.0000");
        expect_books_consistent();
    }
}

// Each bad receipt must throw ValidationError and leave no transaction open. After all of them, no
// payment row exists, the receipt series still offers REC-00001 and the invoice's balance is
// unchanged.
TEST_F(PaymentTest, RefusalsWriteNothingAndDrawNoNumber) {
    const auto other = make_other_company();
    PaymentService payments(session());
    const auto their_bank = payments.create_bank_account(
        other, {.account_name = "B", .bank_name = "B", .account_number = "99"});
    // This customer belongs to the same company as the test's own customer, so its invoice is
    // another customer's invoice, not another company's.
    const auto their_customer =
        PartyService(session()).create_customer(company_id_, {.name = "Someone else"}).id;
    session().commit();
    const auto theirs = sale("50", Date(2026, 5, 2), their_customer);
    const auto mine = sale("50", Date(2026, 5, 2));
    // The other company's bank is also marked deleted.
    session().execute("UPDATE bank_accounts SET is_deleted = 1 WHERE id = ?", {their_bank.id});
    session().commit();
    const NewPayment good{.financial_year_id = fy_id_,
                          .party_id = local_customer_,
                          .payment_date = Date(2026, 6, 1),
                          .amount = Decimal(10)};
    auto with = [&](auto change) {
        NewPayment p = good;
        change(p);
        return p;
    };
    const std::pair<const char*, NewPayment> cases[] = {
        {"zero amount", with([](auto& p) { p.amount = Decimal::parse("0.00004"); })},
        {"unknown customer", with([](auto& p) { p.party_id = 4040; })},
        {"another company's bank", with([&](auto& p) { p.bank_account_id = their_bank.id; })},
        {"no such bank", with([](auto& p) { p.bank_account_id = 77; })},
        {"date outside the year", with([](auto& p) { p.payment_date = Date(2027, 4, 1); })},
        {"another customer's invoice", with([&](auto& p) {
             p.allocations =
                 std::vector<AllocationRequest>{{mine, Decimal(5)}, {theirs, Decimal(5)}};
         })},
    };
    for (const auto& [what, data] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(payments.receive_customer_payment(company_id_, data), ValidationError);
        EXPECT_FALSE(session().in_transaction());
    }
    EXPECT_EQ(count("SELECT count(*) FROM payments"), 0);
    EXPECT_EQ(NumberingService(session()).peek_next_number(company_id_, "Payment Receipt", fy_id_),
              "REC-00001");
    EXPECT_EQ(invoice(mine).balance_due.to_string(), "50.0000");
    // With the cash account removed, a cash receipt is refused with a message naming it. The
    // rollback afterwards brings the account back.
    session().execute("DELETE FROM accounts WHERE code = 'CASH01' AND company_id = ?",
                      {company_id_});
    try {
        payments.receive_customer_payment(company_id_, good);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "The account CASH01 is missing from the chart of accounts.");
    }
    session().rollback();
}

// A party created owing money: its opening balance shows beside its open
// documents, is aged from the start of its year, and is settled by whatever a
// receipt or payment does not allocate to documents.
TEST_F(PaymentTest, TheUnallocatedPartSettlesTheOpeningBalance) {
    // The fixed clock makes ageing and due dates repeatable. The opening balance is 12345678 and
    // the invoice is 600, so the ledger starts at 12346278.
    ClockOverride clock(std::make_shared<FixedClock>(DateTime(Date(2026, 7, 15), 6)));
    PartyService parties(session());
    const auto old = parties.create_customer(
        company_id_, {.name = "Old debtor", .opening_balance = Decimal(12345678)});
    const auto mill = parties.create_supplier(
        company_id_, {.name = "Paper Mill", .opening_balance = Decimal(2500)});
    session().commit();
    sale("600", Date(2026, 7, 1), old.id);  // due on 31 July

    struct Step {
        const char* what;
        const char* amount;  // received; nothing for the first row
        std::optional<std::vector<AllocationRequest>> allocations;
        const char* opening_due;
        const char* ledger_balance;
        const char* open_documents;
    };
    // Worked steps: 1000 pays the 600 invoice and 400 of the opening, leaving 12345278. 345278,
    // with only a zero request that matches no document, goes entirely to the opening, leaving
    // 12000000. Then 12000500 clears the opening and leaves a 500 advance, shown as a ledger
    // balance of -500.
    const std::vector<Step> steps = {
        {"as created", nullptr, std::nullopt, "12345678.0000", "12346278.0000", "600.0000"},
        {"the invoice first, the rest to the opening", "1000", std::nullopt, "12345278.0000",
         "12345278.0000", "0.0000"},
        {"nothing asked for documents", "345278", std::vector<AllocationRequest>{{0, Decimal(0)}},
         "12000000.0000", "12000000.0000", "0.0000"},
        {"more than is owed: an advance", "12000500", std::nullopt, "0.0000", "-500.0000",
         "0.0000"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.amount) {
            PaymentService(session()).receive_customer_payment(
                company_id_, {.financial_year_id = fy_id_,
                              .party_id = old.id,
                              .payment_date = Date(2026, 7, 15),
                              .amount = Decimal::parse(step.amount),
                              .allocations = step.allocations});
            session().commit();
        }
        const auto figures = parties.ledger_figures_by_customer(company_id_).at(old.id);
        EXPECT_EQ(figures.opening_balance.to_string(), "12345678.0000");
        EXPECT_EQ(figures.opening_due.to_string(), step.opening_due);
        EXPECT_EQ(figures.ledger_balance.to_string(), step.ledger_balance);
        EXPECT_EQ(parties.calculate_customer_outstanding(company_id_, old.id).to_string(),
                  step.open_documents);
        const auto k = ReportService(session()).get_dashboard_kpis(company_id_);
        EXPECT_EQ(k.outstanding_receivables.to_string(), step.open_documents);
        // Total receivable is the open documents plus the opening balance still due.
        EXPECT_EQ(k.total_receivable,
                  Decimal::parse(step.open_documents) + Decimal::parse(step.opening_due));
        if (step.amount == nullptr) {
            // Ageing on 15 July: the opening balance from 1 April (105 days), the invoice not yet
            // due.
            const auto aging = parties.get_customer_aging(company_id_, Date(2026, 7, 15));
            ASSERT_EQ(aging.size(), 1u);
            EXPECT_EQ(aging[0].customer_id, old.id);
            EXPECT_EQ(aging[0].total_outstanding.to_string(), "12346278.0000");
            EXPECT_EQ(aging[0].opening_due.to_string(), "12345678.0000");
            EXPECT_EQ(aging[0].bucket_0_30.to_string(), "600.0000");
            EXPECT_EQ(aging[0].bucket_90_plus.to_string(), "12345678.0000");
            // On 20 April the same balance is 19 days old.
            EXPECT_EQ(parties.get_customer_aging(company_id_, Date(2026, 4, 20))[0]
                          .bucket_0_30.to_string(),
                      "12346278.0000");
        }
    }
    // Once nothing is owed, the customer drops out of the ageing report.
    EXPECT_TRUE(parties.get_customer_aging(company_id_, Date(2026, 7, 15)).empty());

    // A supplier's opening balance, settled in part by a payment with no bill to take it.
    PaymentService(session()).make_supplier_payment(company_id_, {.financial_year_id = fy_id_,
                                                                  .party_id = mill.id,
                                                                  .payment_date = Date(2026, 7, 15),
                                                                  .amount = Decimal(1000)});
    session().commit();
    // The supplier's 2500 opening balance less a payment of 1000 with no bill to take it leaves
    // 1500 due. The dashboard's total payable exceeds its open bills by exactly that amount.
    const auto supplier = parties.ledger_figures_by_supplier(company_id_).at(mill.id);
    EXPECT_EQ(supplier.opening_due.to_string(), "1500.0000");
    EXPECT_EQ(supplier.ledger_balance.to_string(), "1500.0000");
    const auto k = ReportService(session()).get_dashboard_kpis(company_id_);
    EXPECT_EQ(k.total_payable - k.outstanding_payables, Decimal::parse("1500.0000"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A receipt entered by mistake is taken back whole: the invoices it settled
// are open again, the bank holds what it held, and the books stay clean.
TEST_F(PaymentTest, CancellingAReceiptUndoesItAsOneUnit) {
    // The first receipt puts 100 on the newer invoice. The second, 1500 through the bank, pays the
    // older 600, the remaining 600 of the newer and leaves 300 on account. Cancelling the second
    // must bring back exactly the state after the first.
    ClockOverride clock(std::make_shared<FixedClock>(DateTime(Date(2026, 6, 10), 6)));
    PaymentService payments(session());
    const auto bank = payments.create_bank_account(company_id_, {.account_name = "Main",
                                                                 .bank_name = "HDFC",
                                                                 .account_number = "123456",
                                                                 .opening_balance = Decimal(1000)});
    session().commit();
    const auto older = sale("600", Date(2026, 5, 2));
    const auto newer = sale("700", Date(2026, 5, 20));
    const Payment first = receive("100", std::vector<AllocationRequest>{{newer, Decimal(100)}});
    const Payment p = receive("1500", std::nullopt, bank.id);  // 600 + 600 of 700 + 300 on account
    ASSERT_EQ(invoice(older).status, "Paid");
    ASSERT_EQ(invoice(newer).status, "Paid");
    const Decimal outstanding_before =
        PartyService(session()).calculate_customer_outstanding(company_id_, local_customer_);

    const Payment cancelled = payments.cancel_payment(company_id_, p.id);
    session().commit();
    EXPECT_TRUE(cancelled.is_deleted);
    EXPECT_EQ(cancelled.payment_number, p.payment_number);

    struct Expected {
        std::int64_t id;
        const char* paid;
        const char* balance;
        const char* payment_status;
        const char* status;
    };
    for (const auto& e : {Expected{older, "0.0000", "600.0000", "Unpaid", "Confirmed"},
                          Expected{newer, "100.0000", "600.0000", "Partially Paid", "Confirmed"}}) {
        const SalesInvoice inv = invoice(e.id);
        SCOPED_TRACE(inv.invoice_number.toStdString());
        EXPECT_EQ(inv.paid_amount.to_string(), e.paid);
        EXPECT_EQ(inv.balance_due.to_string(), e.balance);
        EXPECT_EQ(inv.payment_status, e.payment_status);
        EXPECT_EQ(inv.status, e.status);
    }
    EXPECT_EQ(outstanding_before.to_string(), "0.0000");
    // Open balance after cancelling: the older invoice's 600 plus the newer's 600 (700 - 100)
    // gives 1200. The bank returns to its opening 1000.
    EXPECT_EQ(PartyService(session())
                  .calculate_customer_outstanding(company_id_, local_customer_)
                  .to_string(),
              "1200.0000");
    EXPECT_EQ(payments.require_bank_account(company_id_, bank.id).current_balance.to_string(),
              "1000.0000");

    // The row stays, deleted, with its number and its date of cancellation.
    const Payment stored = payments.require_payment(company_id_, p.id);
    EXPECT_TRUE(stored.is_deleted);
    ASSERT_TRUE(stored.deleted_at.has_value());
    EXPECT_EQ(stored.deleted_at->date(), Date(2026, 6, 10));
    EXPECT_EQ(count("SELECT count(*) FROM payment_allocations WHERE payment_id = ?", {p.id}), 0);
    EXPECT_FALSE(payments.payments().get_by_id(p.id).has_value());

    // The reversal: a journal entry of today that undoes the receipt's voucher.
    const auto reversal = select_first<JournalEntry>(
        session(), "WHERE narration = ?", {QStringLiteral("Cancellation of receipt REC-00002")});
    ASSERT_TRUE(reversal.has_value());
    EXPECT_EQ(reversal->voucher_type, "Journal Entry");
    EXPECT_EQ(reversal->entry_date, Date(2026, 6, 10));
    EXPECT_EQ(voucher(reversal->id),
              (std::map<QString, QString>{{"BANK-3456", "-1500.0000"}, {"customer", "1500.0000"}}));
    const auto audit =
        select_first<AuditLog>(session(), "WHERE module = 'Payments' ORDER BY id DESC");
    EXPECT_EQ(audit->action, "Cancel");
    EXPECT_EQ(audit->record_id, QString::number(p.id));
    expect_books_consistent();

    // Twice is refused and changes nothing; the other receipt stays as it is.
    try {
        // A second cancel is refused with the receipt's number, leaves no transaction open and
        // writes no second reversal.
        payments.cancel_payment(company_id_, p.id);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "The receipt REC-00002 is already cancelled.");
    }
    EXPECT_FALSE(session().in_transaction());
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE voucher_type = 'Journal Entry'"),
              1);
    EXPECT_FALSE(payments.payments().get_by_id(first.id)->is_deleted);

    // The register hides it unless asked, and then marks it.
    PaymentQueries::RegisterFilter filter;
    EXPECT_EQ(payments.register_rows(company_id_, filter).size(), 1u);
    filter.include_cancelled = true;
    const auto rows = payments.register_rows(company_id_, filter);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].payment_number, p.payment_number);  // same day, newer first
    EXPECT_TRUE(rows[0].cancelled);
    EXPECT_EQ(rows[0].bank_name, "HDFC");
    EXPECT_EQ(rows[0].account_number, "123456");
}

// Paying the whole 400 from a bank that opened at zero and then cancelling the payment returns the
// bank to 0 and the bill to unpaid.
TEST_F(PaymentTest, CancellingASupplierPaymentReopensTheBillAndRefundsTheBank) {
    ClockOverride clock(std::make_shared<FixedClock>(DateTime(Date(2026, 6, 10), 6)));
    PaymentService payments(session());
    const auto bank = payments.create_bank_account(
        company_id_, {.account_name = "Main", .bank_name = "SBI", .account_number = "7788"});
    session().commit();
    const auto bill = PurchaseService(session()).create_purchase_invoice(
        company_id_, {.financial_year_id = fy_id_,
                      .supplier_id = supplier_,
                      .warehouse_id = warehouse_,
                      .bill_date = Date(2026, 5, 3),
                      .items = {{.product_id = bag_, .unit_price = Decimal(400)}}});
    session().commit();
    const Payment out =
        payments.make_supplier_payment(company_id_, {.financial_year_id = fy_id_,
                                                     .party_id = supplier_,
                                                     .payment_date = Date(2026, 6, 2),
                                                     .amount = Decimal(400),
                                                     .bank_account_id = bank.id});
    session().commit();
    payments.cancel_payment(company_id_, out.id);
    session().commit();
    const auto b = *PurchaseService(session()).bills().get_by_id(bill.id);
    EXPECT_EQ(b.balance_due.to_string(), "400.0000");
    EXPECT_EQ(b.status, "Confirmed");
    EXPECT_EQ(b.payment_status, "Unpaid");
    EXPECT_EQ(payments.require_bank_account(company_id_, bank.id).current_balance.to_string(),
              "0.0000");
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE narration = "
                    "'Cancellation of payment PAY-00001'"),
              1);
    expect_books_consistent();
    // The bill is no longer paid: it can be cancelled now.
    EXPECT_NO_THROW(PurchaseService(session()).cancel_purchase_invoice(company_id_, bill.id));
    session().commit();
    expect_books_consistent();
}

// The books' check finds a cancellation that was only half done.
TEST_F(PaymentTest, TheBooksCheckFindsAHalfDoneCancellation) {
    // A receipt of 600 fully settles the invoice and is then cancelled, so the books start
    // consistent before any tampering.
    ClockOverride clock(std::make_shared<FixedClock>(DateTime(Date(2026, 6, 10), 6)));
    const auto inv = sale("600", Date(2026, 5, 2));
    const Payment p = receive("600");
    PaymentService(session()).cancel_payment(company_id_, p.id);
    session().commit();
    expect_books_consistent();

    struct Tamper {
        const char* what;
        std::string sql;
        DbParams params;
        const char* finding;
    };
    // Each change breaks one rule of a finished cancellation: an allocation is left behind, the
    // reversal cannot be found, or the reversal is doubled. A doubled reversal no longer cancels
    // the voucher, so its 2 accounts keep a balance.
    const Tamper cases[] = {
        {"an allocation left behind",
         "INSERT INTO payment_allocations (payment_id, sales_invoice_id, allocated_amount, "
         "created_at, updated_at) VALUES (?, ?, 0, '2026-06-10 00:00:00.000000', "
         "'2026-06-10 00:00:00.000000')",
         {p.id, inv},
         "Payment REC-00001 is cancelled but still has 1 allocation(s)."},
        {"no reversal",
         "UPDATE journal_entries SET narration = 'Something else' WHERE narration = "
         "'Cancellation of receipt REC-00001'",
         {},
         "Payment REC-00001 is cancelled but has 0 cancellation voucher(s) instead of one."},
        {"a reversal of another amount",
         "UPDATE journal_lines SET debit = debit * 2, credit = credit * 2 WHERE entry_id = "
         "(SELECT id FROM journal_entries WHERE voucher_type = 'Journal Entry')",
         {},
         "Payment REC-00001 is cancelled but its voucher and its cancellation leave 2 "
         "account(s) with a balance."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteUnit unit(session());  // never committed: the tampering goes with it
        session().execute(c.sql, c.params);
        const auto findings = BookCheckService(session()).verify_books(company_id_);
        // Only the expected finding has to be present. The finding count is printed to help when
        // it is missing.
        EXPECT_NE(std::find(findings.begin(), findings.end(), QString(c.finding)), findings.end())
            << findings.size();
    }
    // Passing again after the loop shows every tampering was rolled back with its unit.
    expect_books_consistent();
}

}  // namespace
}  // namespace orv
