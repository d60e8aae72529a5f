/*
 * Tests the accounting service on a provisioned company, financial year and chart of accounts. It
 * covers building the standard chart, posting journal entries with four-place half-up rounding and
 * an exact debit/credit balance, and refusing bad input before anything is written. It also covers
 * running totals kept on each account, voucher numbers drawn from per-voucher-type series, and a
 * book self-check that reports tampered rows. The fixture builds lines by account code through
 * `dr` and `cr` and counts rows with raw SQL. Tests commit before reading back, and any test that
 * breaks the books restores them before it ends.
 */
#include <gtest/gtest.h>

#include "app/database/record_mapping.h"
#include "app/services/accounting_service.h"
#include "app/services/book_check_service.h"
#include "app/services/company_service.h"
#include "app/services/numbering_service.h"
#include "app/services/unbalanced_journal_error.h"
#include "app/services/validation_error.h"
#include "support/books_test.h"
#include "support/provisioned_book.h"

namespace orv {
namespace {

// Counts the chart's own accounts.
class AccountingTest : public test::BooksTest {
protected:
    // `chart_only` is built before the base `SetUp` runs, so it is in scope while the base
    // provisions the books, and it is destroyed when this method returns.
    void SetUp() override {
        test::CompanyYearChartOnly chart_only;
        BooksTest::SetUp();
    }
    // Builds a debit-only line for the test company's account with this code. The amount is given
    // as text so a value such as "99.99995" reaches `Decimal::parse` digit for digit.
    JournalLineInput dr(const QString& code, const char* amount) {
        return {.account_id = account_id(code), .debit = Decimal::parse(amount)};
    }
    JournalLineInput cr(const QString& code, const char* amount) {
        return {.account_id = account_id(code), .credit = Decimal::parse(amount)};
    }
    // Returns -1 when the scalar yields no integer, so a failed count can never pass for an
    // expected 0.
    std::int64_t count(const std::string& table) {
        return value_as_int(session().scalar("SELECT count(*) FROM " + table)).value_or(-1);
    }
    // Reads the account again on each call, so its running totals reflect postings made since the
    // last read.
    Account account(const QString& code) {
        return *AccountingService(session()).accounts().get_by_code(company_id_, code);
    }
};

// The fixture already provides the chart (other tests post to CASH01 without calling init). The
// exact counts of 20 and 15 therefore also show that init adds no duplicates over it.
TEST_F(AccountingTest, StandardChartIsCreatedOnceInOrder) {
    AccountingService acc(session());
    acc.init_standard_chart_of_accounts(company_id_);
    session().commit();
    EXPECT_EQ(count("account_groups"), 20);
    EXPECT_EQ(count("accounts"), 15);
    // Arguments are offset 0, limit 100, order by "id", ascending. The first and last names
    // confirm the groups were inserted in their set order.
    const auto groups = acc.groups().get_all(company_id_, 0, 100, "id", true);
    EXPECT_EQ(groups.front().name, "Assets");
    EXPECT_EQ(groups.back().name, "Indirect / Operating Expenses");
    const auto debtors = acc.groups().get_by_name(company_id_, "Sundry Debtors (Receivables)");
    const auto current = acc.groups().get_by_name(company_id_, "Current Assets");
    EXPECT_EQ(debtors->parent_id, current->id);
    EXPECT_EQ(debtors->sub_type, QString("Accounts Receivable"));
    // Five groups have no parent; every other group, such as Sundry Debtors under Current Assets,
    // hangs below one of them.
    EXPECT_EQ(acc.groups().get_root_groups(company_id_).size(), 5u);
    const Account cgst_in = account("CGST_IN");
    EXPECT_EQ(cgst_in.name, "Input CGST");
    EXPECT_TRUE(cgst_in.is_system);
    EXPECT_EQ(cgst_in.group_id, acc.groups().get_by_name(company_id_, "Duties & Taxes")->id);
}

// The credit 99.99995 rounds half up at four places to 100.0000, which equals the 100.00 debit, so
// the entry balances and is posted.
TEST_F(AccountingTest, AmountsRoundHalfUpAndMustBalanceExactly) {
    AccountingService acc(session());
    const auto entry =
        acc.post_journal_entry(company_id_, fy_id_, Date(2026, 5, 1), "Journal Entry",
                               {dr("CASH01", "100.00"), cr("CAP01", "99.99995")});
    session().commit();
    EXPECT_EQ(entry.total_credit.to_string(), "100.0000");
    EXPECT_EQ(entry.entry_number, "JV-00001");

    NumberingService numbering(session());
    // Here 99.9999 needs no rounding, so debit 100.0000 minus credit 99.9999 leaves 0.0001, and
    // the post must throw.
    try {
        acc.post_journal_entry(company_id_, fy_id_, Date(2026, 5, 1), "Journal Entry",
                               {dr("CASH01", "100"), cr("CAP01", "99.9999")});
        FAIL();
    } catch (const UnbalancedJournalError& e) {
        EXPECT_EQ(e.message(),
                  "Double-entry accounting error: Total Debit (100.0000) does not equal Total "
                  "Credit (99.9999). Difference: 0.0001");
    }
    // The refusal opened no transaction at all, so there is nothing to roll back.
    EXPECT_FALSE(session().in_transaction()) << "nothing may be written";
    // The refused entry drew no number: the series still stands at JV-00002, right after the one
    // accepted entry.
    EXPECT_EQ(numbering.peek_next_number(company_id_, "Journal Entry", fy_id_), "JV-00002");
    EXPECT_EQ(count("journal_entries"), 1);
}

TEST_F(AccountingTest, RefusalsComeBeforeAnythingIsWritten) {
    // A second company with its own year gives a year and an account id that are valid rows but
    // belong to someone else.
    const auto other = make_other_company();
    const auto other_fy = value_as_int(
        session().scalar("SELECT id FROM financial_years WHERE company_id = ?", {other}));
    // DISC_ALL is made inactive and DISC_REC soft-deleted, and both are committed before the
    // service reads them.
    session().execute(
        "UPDATE accounts SET is_active = 0 WHERE code = 'DISC_ALL' AND company_id = ?",
        {company_id_});
    session().execute(
        "UPDATE accounts SET is_deleted = 1 WHERE code = 'DISC_REC' AND company_id = ?",
        {company_id_});
    session().commit();
    AccountingService acc(session());
    // CASH01 of the other company, not the test company's CASH01.
    const JournalLineInput foreign{.account_id = account_id("CASH01", other), .credit = Decimal(5)};
    struct Case {
        const char* what;
        std::int64_t fy;
        Date date;
        std::vector<JournalLineInput> lines;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no lines",
         fy_id_,
         Date(2026, 5, 1),
         {},
         "A journal entry must contain at least two lines."},
        {"one line",
         fy_id_,
         Date(2026, 5, 1),
         {dr("CASH01", "5")},
         "A journal entry must contain at least two lines."},
        {"date before the year",
         fy_id_,
         Date(2026, 3, 31),
         {dr("CASH01", "5"), cr("CAP01", "5")},
         "The date 31-03-2026 is outside the financial year '2026-27' (01-04-2026 to 31-03-2027)."},
        {"another company's year",
         *other_fy,
         Date(2026, 5, 1),
         {dr("CASH01", "5"), cr("CAP01", "5")},
         "The financial year does not belong to this company."},
        {"another company's account",
         fy_id_,
         Date(2026, 5, 1),
         {dr("CASH01", "5"), foreign},
         nullptr},
        {"inactive account",
         fy_id_,
         Date(2026, 5, 1),
         {dr("DISC_ALL", "5"), cr("CAP01", "5")},
         "Account 'DISC_ALL' is inactive."},
        {"deleted account",
         fy_id_,
         Date(2026, 5, 1),
         {dr("DISC_REC", "5"), cr("CAP01", "5")},
         "Account 'DISC_REC' has been deleted."},
    };
    // Any exception other than a `ValidationError` escapes the loop and fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            acc.post_journal_entry(company_id_, c.fy, c.date, "Journal Entry", c.lines);
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            if (c.message) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        // Checked after every case: no refusal may leave a transaction open.
        EXPECT_FALSE(session().in_transaction());
    }
    // After all seven refusals, neither an entry nor a voucher number has been used.
    EXPECT_EQ(count("journal_entries"), 0);
    EXPECT_EQ(NumberingService(session()).peek_next_number(company_id_, "Journal Entry", fy_id_),
              "JV-00001");
}

TEST_F(AccountingTest, RunningTotalsFollowEveryPostingAndNumbersComeFromTheSeries) {
    AccountingService acc(session());
    acc.post_journal_entry(company_id_, fy_id_, Date(2026, 4, 1), "Journal Entry",
                           {dr("CASH01", "1500"), cr("CAP01", "1500")}, QString("REF-1"),
                           QString("Capital brought in"));
    // 1180 debit = 1000 sales + 90 CGST + 90 SGST.
    acc.post_journal_entry(
        company_id_, fy_id_, Date(2026, 4, 2), "Sales Invoice",
        {dr("CASH01", "1180"), cr("SALES01", "1000"), cr("CGST_OUT", "90"), cr("SGST_OUT", "90")});
    // 500 + 45 + 45 = 590 debits against 590 credited to cash.
    acc.post_journal_entry(
        company_id_, fy_id_, Date(2026, 4, 3), "Purchase Invoice",
        {dr("PUR01", "500"), dr("CGST_IN", "45"), dr("SGST_IN", "45"), cr("CASH01", "590")});
    // A line may carry both sides, or neither.
    const auto both = acc.post_journal_entry(
        company_id_, fy_id_, Date(2026, 4, 4), "Journal Entry",
        {{.account_id = account_id("ROUND01"), .debit = Decimal(2), .credit = Decimal(1)},
         cr("CASH01", "1"),
         {.account_id = account_id("CAP01")}},
        std::nullopt, std::nullopt, QString("MANUAL-7"));
    session().commit();
    EXPECT_EQ(both.entry_number, "MANUAL-7");  // given numbers draw nothing
    // Only the first posting drew from the Journal Entry series. MANUAL-7 drew nothing, and the
    // sales invoice drew from its own series.
    EXPECT_EQ(NumberingService(session()).peek_next_number(company_id_, "Journal Entry", fy_id_),
              "JV-00002");
    EXPECT_EQ(acc.entries().get_by_entry_number(company_id_, "INV-00001")->voucher_type,
              "Sales Invoice");

    const Account cash = account("CASH01");
    // Debits 1500 + 1180 = 2680; credits 590 + 1 = 591.
    EXPECT_EQ(cash.current_debit.to_string(), "2680.0000");
    EXPECT_EQ(cash.current_credit.to_string(), "591.0000");
    // For cash the net is debit minus credit: 2680 - 591 = 2089.
    EXPECT_EQ(acc.net_balance(cash).to_string(), "2089.0000");
    // CGST_IN has a 45 debit and no credit, yet nets to -45, so its group counts credit minus
    // debit.
    EXPECT_EQ(acc.net_balance(account("CGST_IN")).to_string(), "-45.0000");  // a liability group
    // SALES01 has only a 1000 credit and nets to +1000, so its group also counts credit minus
    // debit.
    EXPECT_EQ(acc.net_balance(account("SALES01")).to_string(), "1000.0000");
    expect_books_consistent();

    const auto lines = acc.entries().get_lines(both.id);
    ASSERT_EQ(lines.size(), 3u);
    // The stored line keeps both sides as given; they are not netted into one side.
    EXPECT_EQ(lines[0].debit.to_string(), "2.0000");
    EXPECT_EQ(lines[0].credit.to_string(), "1.0000");
}

TEST_F(AccountingTest, ManualVouchersNumberOnAcrossYears) {
    AccountingService acc(session());
    CompanyService companies(session());
    // These seven entries take JV-00001 to JV-00007 in the first year.
    for (int i = 0; i < 7; ++i) {
        acc.post_journal_entry(company_id_, fy_id_, Date(2026, 6, 1), "Journal Entry",
                               {dr("CASH01", "1"), cr("CAP01", "1")});
    }
    const auto next_year = companies.create_financial_year(company_id_, "2027-28", Date(2027, 4, 1),
                                                           Date(2028, 3, 31));
    const auto e = acc.post_journal_entry(company_id_, next_year.id, Date(2027, 4, 1),
                                          "Journal Entry", {dr("CASH01", "1"), cr("CAP01", "1")});
    session().commit();
    // The new year's first journal continues at JV-00008, so this series does not restart with
    // each financial year.
    EXPECT_EQ(e.entry_number, "JV-00008");
}

TEST_F(AccountingTest, NetBalanceOfACustomerAccount) {
    AccountingService acc(session());
    const auto debtors = acc.groups().get_by_name(company_id_, "Sundry Debtors (Receivables)");
    // A customer account placed under the receivables group, the way a party's ledger account
    // would be.
    const Account cust = acc._get_or_create_account(company_id_, "CUST-X", "X (X)", debtors->id);
    acc.post_journal_entry(
        company_id_, fy_id_, Date(2026, 5, 1), "Sales Invoice",
        {{.account_id = cust.id, .debit = Decimal(1180)}, cr("SALES01", "1180")});
    acc.post_journal_entry(company_id_, fy_id_, Date(2026, 5, 2), "Payment Receipt",
                           {dr("CASH01", "500"), {.account_id = cust.id, .credit = Decimal(500)}});
    session().commit();
    // 1180 debited on the sale minus 500 credited on the receipt gives 680. The receivables group
    // nets debit minus credit.
    EXPECT_EQ(acc.net_balance(*acc.accounts().get_by_id(cust.id)).to_string(), "680.0000");
    // The account is reused as it is when asked for again.
    EXPECT_EQ(acc._get_or_create_account(company_id_, "CUST-X", "Other name", 1).id, cust.id);
}

TEST_F(AccountingTest, TheSelfCheckFindsBrokenBooks) {
    AccountingService acc(session());
    const auto e = acc.post_journal_entry(company_id_, fy_id_, Date(2026, 5, 1), "Journal Entry",
                                          {dr("CASH01", "10"), cr("CAP01", "10")});
    session().commit();
    // Untampered books yield no findings.
    EXPECT_TRUE(BookCheckService(session()).verify_books(company_id_).empty());
    // Two faults are planted: the CASH01 running debit is raised by 0.0001, and the entry's credit
    // line is cut from 10 to 9.
    session().execute(
        "UPDATE accounts SET current_debit = 10.0001 WHERE code = 'CASH01' AND company_id = ?",
        {company_id_});
    session().execute("UPDATE journal_lines SET credit = 9 WHERE entry_id = ? AND credit > 0",
                      {e.id});
    session().commit();
    const auto findings = BookCheckService(session()).verify_books(company_id_);
    // The five findings come in a fixed order: entry checks first, then the trial balance, then
    // account checks.
    ASSERT_EQ(findings.size(), 5u);
    EXPECT_EQ(findings[0], "Journal entry JV-00001 is unbalanced: debits 10.0000, credits 9.0000.");
    EXPECT_TRUE(findings[1].startsWith("Journal entry JV-00001 states totals 10.0000 / 10.0000"));
    // The book has no opening balances to explain a difference.
    EXPECT_EQ(findings[2],
              "The trial balance differs by 1.0000, of which the difference in opening "
              "balances explains only 0.0000.");
    EXPECT_EQ(
        findings[3],
        "Account CASH01 keeps running totals 10.0001 / 0.0000 but its lines add up to 10.0000 / "
        "0.0000.");
    // CAP01's running credit of 10 no longer matches its line, which now holds 9.
    EXPECT_TRUE(findings[4].startsWith("Account CAP01"));
    // Put it right so the fixture's own check passes.
    session().execute(
        "UPDATE accounts SET current_debit = 10 WHERE code = 'CASH01' AND company_id = ?",
        {company_id_});
    session().execute("UPDATE journal_lines SET credit = 10 WHERE entry_id = ? AND credit > 0",
                      {e.id});
    session().commit();
}

}  // namespace
}  // namespace orv
