/*
 * Tests the party service and parts of the payment service. They check how customers and suppliers
 * get their codes and their ledger accounts, and the rules for deleting a party, reaching across
 * companies, searching and marking a default bank. The PartyTest fixture runs BooksTest::SetUp
 * while a CompanyYearChartOnly object is alive. It adds two helpers that read an account row by id
 * and its group's name straight through the session. Each test creates records through the
 * services, commits, and then reads the stored rows back. A rollback after each expected throw
 * discards the refused work before the next step.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/database/database_error.h"
#include "app/database/models/audit_log.h"
#include "app/database/record_mapping.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/validation_error.h"
#include "support/books_test.h"
#include "support/provisioned_book.h"

namespace orv {
namespace {

// Sets up its own bank accounts.
class PartyTest : public test::BooksTest {
protected:
    // chart_only is built before the base setup runs and is destroyed when this method returns, so
    // whatever it arranges applies only while BooksTest::SetUp runs.
    void SetUp() override {
        test::CompanyYearChartOnly chart_only;
        BooksTest::SetUp();
    }
    // An empty id is looked up as 0, and the result is dereferenced without a check. Callers must
    // pass the id of an account that exists.
    Account account_of(std::optional<std::int64_t> id) {
        return *select_first<Account>(session(), "WHERE id = ?", {id.value_or(0)});
    }
    // Gives an empty string when the scalar yields no text, for example when the group row is
    // absent.
    QString group_name(const Account& a) {
        return value_as_text(
                   session().scalar("SELECT name FROM account_groups WHERE id = ?", {a.group_id}))
            .value_or(QString());
    }
};

// A peek only shows the next code and draws no number. Any kind other than "CUSTOMER" falls to the
// supplier series, so "anything else" also peeks "SUPP-00001".
TEST_F(PartyTest, PartiesGetCodesAndTheirOwnLedgerAccounts) {
    PartyService parties(session());
    EXPECT_EQ(parties.peek_customer_code(company_id_), "CUST-00001");
    EXPECT_EQ(parties.peek_party_code(company_id_, "CUSTOMER"), "CUST-00001");
    EXPECT_EQ(parties.peek_party_code(company_id_, "anything else"), "SUPP-00001");
    // The ledger account code is "CUST-" put before the party code, giving "CUST-CUST-00001". The
    // negative opening balance of -2500 is stored on the account as an opening credit of 2500,
    // while the customer keeps the signed -2500.
    const Customer ravi = parties.create_customer(
        company_id_,
        {.name = "Ravi Stores", .state = "Gujarat", .opening_balance = Decimal(-2500)});
    session().commit();
    EXPECT_EQ(ravi.customer_code, "CUST-00001");
    const Account ra = account_of(ravi.account_id);
    EXPECT_EQ(ra.code, "CUST-CUST-00001");
    EXPECT_EQ(ra.name, "Ravi Stores (CUST-00001)");
    EXPECT_EQ(group_name(ra), "Sundry Debtors (Receivables)");
    EXPECT_EQ(ra.opening_credit.to_string(), "2500.0000");
    EXPECT_EQ(ra.opening_debit.to_string(), "0.0000");
    EXPECT_EQ(ravi.opening_balance.to_string(), "-2500.0000");

    // A supplier's positive opening balance of 2500 also lands as an opening credit of 2500, in
    // the payables group.
    const Supplier mill =
        parties.create_supplier(company_id_, {.name = "Mill", .opening_balance = Decimal(2500)});
    session().commit();
    const Account ma = account_of(mill.account_id);
    EXPECT_EQ(ma.code, "SUPP-SUPP-00001");
    EXPECT_EQ(group_name(ma), "Sundry Creditors (Payables)");
    EXPECT_EQ(ma.opening_credit.to_string(), "2500.0000");

    // A peeked code saved by hand moves the series on.
    const QString peeked = parties.peek_customer_code(company_id_);
    // Peeking twice in a row returns the same code, "CUST-00002" at this point.
    EXPECT_EQ(peeked, parties.peek_customer_code(company_id_));
    // The padded code is trimmed before it is saved. Because "CUST-00002" is now taken, the next
    // peek moves on to "CUST-00003".
    const auto asha =
        parties.create_customer(company_id_, {.customer_code = " " + peeked + " ", .name = "Asha"});
    session().commit();
    EXPECT_EQ(parties.peek_customer_code(company_id_), "CUST-00003");
    // The oldest Parties audit row is the one written when the first customer was created.
    const auto audit = select_first<AuditLog>(session(), "WHERE module = 'Parties' ORDER BY id");
    EXPECT_EQ(audit->details, QString("Created Customer 'Ravi Stores'"));

    // Codes are unique per company, deleted parties included (Ravi, with an
    // opening balance, may not be deleted; Asha may).
    EXPECT_THROW(parties.delete_party(company_id_, "Customer", ravi.id), ValidationError);
    // Discards whatever the refused delete began, so the following delete and commit start clean.
    session().rollback();
    parties.delete_party(company_id_, "Customer", asha.id);
    session().commit();
    // Reusing a deleted party's code is rejected by the database as an IntegrityError, not by
    // validation.
    EXPECT_THROW(parties.create_customer(company_id_, {.customer_code = peeked, .name = "Again"}),
                 IntegrityError);
    session().rollback();
}

// A party's account code comes from its party code, and a suffix is added whenever that code
// already belongs to another owner.
TEST_F(PartyTest, TwoOwnersNeverShareALedgerAccount) {
    PartyService parties(session());
    PaymentService payments(session());
    // A customer whose code was later edited keeps its account "CUST-C1"...
    const Customer first =
        parties.create_customer(company_id_, {.customer_code = "C1", .name = "First"});
    // The code is changed with raw SQL, so the first customer's account keeps the code "CUST-C1".
    session().execute("UPDATE customers SET customer_code = 'C2' WHERE id = ?", {first.id});
    // ...so a new customer with code C1 gets an account of its own.
    const Customer second =
        parties.create_customer(company_id_, {.customer_code = "C1", .name = "Second"});
    session().commit();
    EXPECT_NE(first.account_id, second.account_id);
    // "CUST-C1" is still owned by the first customer, so the second customer gets "-2" added.
    EXPECT_EQ(account_of(second.account_id).code, "CUST-C1-2");
    EXPECT_EQ(account_of(second.account_id).name, "Second (C1)");

    // An account with the code that nobody owns is taken over as it is.
    AccountingService acc(session());
    const auto debtors = acc.groups().get_by_name(company_id_, "Sundry Debtors (Receivables)");
    // Creates an account with the code "CUST-C9" that no party owns. The next customer with code
    // C9 adopts it instead of creating another.
    const Account orphan =
        acc._get_or_create_account(company_id_, "CUST-C9", "Old C9", debtors->id);
    const Customer third =
        parties.create_customer(company_id_, {.customer_code = "C9", .name = "Third"});
    EXPECT_EQ(third.account_id, orphan.id);

    // Bank accounts ending in the same four digits do not share a ledger account.
    const BankAccount b1 =
        payments.create_bank_account(company_id_, {.account_name = "Main",
                                                   .bank_name = "HDFC",
                                                   .account_number = "100012345678",
                                                   .opening_balance = Decimal(-5000)});
    const BankAccount b2 =
        payments.create_bank_account(company_id_, {.account_name = "Other",
                                                   .bank_name = "SBI",
                                                   .account_number = "99905678",
                                                   .opening_balance = Decimal(700)});
    const BankAccount b3 = payments.create_bank_account(
        company_id_, {.account_name = "Tiny", .bank_name = "Co-op", .account_number = "987"});
    session().commit();
    const Account l1 = account_of(b1.ledger_account_id);
    const Account l2 = account_of(b2.ledger_account_id);
    EXPECT_EQ(l1.code, "BANK-5678");
    EXPECT_EQ(l1.name, "HDFC - 100012345678");
    // An opening balance of -5000 becomes an opening credit of 5000 on the ledger, while the
    // bank's current balance stays signed. The second bank's +700 becomes a debit.
    EXPECT_EQ(l1.opening_credit.to_string(), "5000.0000");
    EXPECT_EQ(b1.current_balance.to_string(), "-5000.0000");
    EXPECT_EQ(l2.code, "BANK-5678-2");
    EXPECT_EQ(l2.opening_debit.to_string(), "700.0000");
    EXPECT_EQ(account_of(b3.ledger_account_id).code, "BANK-987");
    EXPECT_EQ(group_name(l1), "Bank Accounts");
}

// customer_account creates a ledger account for a customer whose account_id is empty and saves its
// id on the customer.
TEST_F(PartyTest, FirstPostingGivesAPartyWithoutAnAccountOne) {
    PartyService parties(session());
    Customer c = parties.create_customer(company_id_, {.name = "Walk-in"});
    session().execute("UPDATE customers SET account_id = NULL WHERE id = ?", {c.id});
    // Renaming the old account frees the code "CUST-CUST-00001", so the account created on demand
    // can take it.
    session().execute("UPDATE accounts SET code = 'USED-ELSEWHERE' WHERE id = ?", {*c.account_id});
    session().commit();
    c = parties.require_customer(company_id_, c.id);
    const Account a = parties.customer_account(c);
    session().commit();
    EXPECT_EQ(a.code, "CUST-CUST-00001");
    // The stored customer now points at the new account, and asking again returns that same
    // account instead of creating another.
    EXPECT_EQ(parties.require_customer(company_id_, c.id).account_id, a.id);
    EXPECT_EQ(parties.customer_account(parties.require_customer(company_id_, c.id)).id, a.id);
}

// Every lookup takes the company id and refuses ids that belong to another company.
TEST_F(PartyTest, OtherCompaniesPartiesAndBanksAreOutOfReach) {
    const auto other = make_other_company();
    PartyService parties(session());
    PaymentService payments(session());
    const Customer theirs = parties.create_customer(other, {.name = "Theirs"});
    const Supplier their_supplier = parties.create_supplier(other, {.name = "Their supplier"});
    const BankAccount their_bank = payments.create_bank_account(
        other, {.account_name = "B", .bank_name = "B", .account_number = "1234"});
    session().commit();
    EXPECT_THROW(parties.require_customer(company_id_, theirs.id), ValidationError);
    EXPECT_THROW(parties.require_supplier(company_id_, their_supplier.id), ValidationError);
    EXPECT_THROW(payments.require_bank_account(company_id_, their_bank.id), ValidationError);
    // Called with the wrong company, the delete raises nothing and leaves the row in place, as the
    // next check shows.
    parties.delete_party(company_id_, "Customer", theirs.id);  // skipped: not ours
    session().commit();
    EXPECT_TRUE(parties.customers().get_by_id(theirs.id).has_value());
    parties.delete_party(other, "Customer", theirs.id);
    session().commit();
    EXPECT_FALSE(parties.customers().get_by_id(theirs.id).has_value());
    // After the real delete, get_by_id finds nothing and require_customer refuses the id.
    EXPECT_THROW(parties.require_customer(other, theirs.id), ValidationError);  // deleted
}

// Search matches on more than the name: "ab" finds one customer through its name and the other
// through its email.
TEST_F(PartyTest, SearchAndDefaults) {
    PartyService parties(session());
    PaymentService payments(session());
    parties.create_customer(company_id_, {.name = "Cable House", .phone = "98200 11111"});
    parties.create_customer(company_id_, {.name = "Zed", .email = "ORDERS@ab.in"});
    parties.create_customer(company_id_, {.name = "Nobody"});
    session().commit();
    auto names = [](const std::vector<Customer>& cs) {
        QStringList out;
        for (const auto& c : cs) out << c.name;
        return out;
    };
    EXPECT_EQ(names(parties.customers().search(company_id_, "ab")),
              (QStringList{"Cable House", "Zed"}));
    EXPECT_EQ(names(parties.customers().search(company_id_, "98200")), QStringList{"Cable House"});
    // The text is searched as plain data. It matches nobody and the customers table still answers
    // afterwards.
    EXPECT_EQ(names(parties.customers().search(company_id_, "o'; DROP TABLE customers; --")),
              QStringList{});

    const auto a = payments.create_bank_account(
        company_id_,
        {.account_name = "A", .bank_name = "A", .account_number = "1111", .is_default = true});
    // Marking a second bank as default takes the flag from the first, so only the newer one stays
    // default.
    const auto b = payments.create_bank_account(
        company_id_,
        {.account_name = "B", .bank_name = "B", .account_number = "2222", .is_default = true});
    session().commit();
    EXPECT_EQ(payments.banks().get_default_bank(company_id_)->id, b.id);
    EXPECT_FALSE(payments.banks().get_by_id(a.id)->is_default);
}

}  // namespace
}  // namespace orv
