/*
 * Drives the accounting, banking and customers pages through their widgets on a test company, with
 * the clock fixed on 15 June 2026. Each test checks both what the screens show and what reaches
 * the database. Dialogs are handled by callbacks that test::when_modal registers before the call
 * that opens them. Message boxes are caught by a PromptsScope so their kind, title and text can be
 * compared. The journal test runs its cases in order on one page, so the voucher count and numbers
 * it checks depend on which earlier cases posted. The role name given to context_for decides which
 * actions a page enables.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/services/accounting_service.h"
#include "app/ui/dialogs/account_ledger_dialog.h"
#include "app/ui/dialogs/journal_dialog.h"
#include "app/ui/dialogs/new_bank_dialog.h"
#include "app/ui/dialogs/voucher_view_dialog.h"
#include "app/ui/pages/accounting_page.h"
#include "app/ui/pages/banking_page.h"
#include "app/ui/pages/customers_page.h"
#include "app/ui/widgets/searchable_combo_box.h"
#include "app/utils/clock.h"
#include "master_pages_fixture.h"
#include "ui_test_support.h"

namespace orv {
namespace {

// Adds a fixed clock on top of the master-page fixture, so anything a page takes from the clock is
// the same on every run.
class BooksPagesTest : public test::MasterPagesTest {
protected:
    // The base fixture runs first so the session and company exist before the clock override is
    // installed.
    void SetUp() override {
        MasterPagesTest::SetUp();
        clock_ = std::make_unique<ClockOverride>(
            std::make_shared<FixedClock>(DateTime(Date(2026, 6, 15), 10)));
    }
    // Undoes SetUp in reverse order: the clock override goes before the base fixture tears down.
    void TearDown() override {
        clock_.reset();
        MasterPagesTest::TearDown();
    }
    // Walks every item of the chart tree depth first and matches column 0 against the "📄 " prefix
    // that account rows carry, unlike the "📁 " groups. It returns the first match or nullptr, so
    // callers assert before dereferencing.
    QTreeWidgetItem* leaf(AccountingPage& page, const QString& name) {
        for (QTreeWidgetItemIterator it(page.chart_tree); *it; ++it) {
            if ((*it)->text(0) == "📄 " + name) return *it;
        }
        return nullptr;
    }
    // Held for the whole test and released in TearDown.
    std::unique_ptr<ClockOverride> clock_;
};

// One row the journal test types into the dialog. The code is turned into an id with account_id. A
// null code leaves the row's account box untouched.
struct Line {
    const char* code;  // nullptr: no account chosen
    double debit;
    double credit;
};

// One journal case. balance_line is the label text once every row is filled in. A null box_title
// means the entry must post and show the success toast; otherwise the message box with this title
// and text is expected and nothing is written.
struct JournalCase {
    const char* name;
    std::vector<Line> lines;
    const char* balance_line;  // as shown before posting
    const char* box_title;     // the box posting shows; nullptr when it posts
    const char* box_text;
};

// Posted cases so far: two lines, three lines, the empty third line and exact decimals. The third
// of these is JV-00003, which is why that voucher is checked for two stored lines. The last case
// shows as balanced but fails when posting, because its second row has no account and goes in with
// id 0.
TEST_F(BooksPagesTest, JournalVoucherDialogBalancesAndPostsOnlyWhatBalances) {
    const JournalCase cases[] = {
        {"two lines",
         {{"CASH01", 500, 0}, {"CAP01", 0, 500}},
         "Total Debit: ₹ 500.00 | Total Credit: ₹ 500.00 | Balanced ✓",
         nullptr,
         nullptr},
        {"three lines",
         {{"CASH01", 300, 0}, {"SALES01", 0, 200}, {"CAP01", 0, 100}},
         "Total Debit: ₹ 300.00 | Total Credit: ₹ 300.00 | Balanced ✓",
         nullptr,
         nullptr},
        {"an empty third line is ignored",
         {{"CASH01", 0.1, 0}, {"CAP01", 0, 0.1}, {"SALES01", 0, 0}},
         "Total Debit: ₹ 0.10 | Total Credit: ₹ 0.10 | Balanced ✓",
         nullptr,
         nullptr},
        {"unbalanced",
         {{"CASH01", 300, 0}, {"CAP01", 0, 250}},
         "Total Debit: ₹ 300.00 | Total Credit: ₹ 250.00 | Unbalanced (Diff: ₹ 50.00) ✕",
         "Unbalanced Entry",
         "Double-entry error: Total Debit (₹ 300.00) does not equal Total Credit (₹ 250.00). "
         "Difference: ₹ 50.00"},
        {"one active line",
         {{"CASH01", 100, 0}, {"CAP01", 0, 0}},
         "Total Debit: ₹ 100.00 | Total Credit: ₹ 0.00 | Unbalanced (Diff: ₹ 100.00) ✕",
         "Validation Error",
         "Journal entry must contain at least 2 active line items."},
        // Amounts whose binary sums drift (0.1 + 0.2) still balance to the paisa.
        {"exact decimals",
         {{"CASH01", 0.1, 0}, {"CASH01", 0.2, 0}, {"CAP01", 0, 0.3}},
         "Total Debit: ₹ 0.30 | Total Credit: ₹ 0.30 | Balanced ✓",
         nullptr,
         nullptr},
        {"an amount without an account",
         {{"CASH01", 10, 0}, {nullptr, 0, 10}},
         "Total Debit: ₹ 10.00 | Total Credit: ₹ 10.00 | Balanced ✓",
         "Error",
         "Failed to post journal entry: Account #0 does not exist in this company."},
    };
    // An admin page, so nothing is refused on rights.
    AccountingPage page(context_for("admin"));
    // Counts the cases expected to post, so the database count can be compared after every case
    // and not only at the end.
    int posted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scope per case, so last_title and last_text belong to this case's box.
        test::PromptsScope prompts;
        QString initial, shown;
        // Registered before open_new_journal, whose modal loop would otherwise block. The callback
        // fills the dialog, posts it and makes sure it closes.
        test::when_modal<JournalDialog>([&](JournalDialog* d) {
            initial = d->balance_label->text();
            while (d->lines_table->rowCount() < int(c.lines.size())) d->add_line_button->click();
            for (int row = 0; row < int(c.lines.size()); ++row) {
                const auto& l = c.lines[row];
                // A null code skips the selection, which is how the last case gets a line with an
                // amount and no account.
                if (l.code) d->account_box(row)->select_id(account_id(l.code));
                d->debit_spin(row)->setValue(l.debit);
                d->credit_spin(row)->setValue(l.credit);
            }
            shown = d->balance_label->text();
            // Ctrl+Return is delivered as a shortcut, and Qt only fires shortcuts in the active
            // window, so the dialog is made active first.
            d->activateWindow();
            QApplication::setActiveWindow(d);
            QTest::keyClick(d->reference_edit, Qt::Key_Return, Qt::ControlModifier);  // posts
            // A refused post leaves the dialog open. Cancelling it lets open_new_journal return so
            // the next case starts clean.
            if (d->isVisible()) d->cancel_button->click();
        });
        page.open_new_journal();
        // Every new dialog opens at zero on both sides, which counts as balanced.
        EXPECT_EQ(initial, "Total Debit: ₹ 0.00 | Total Credit: ₹ 0.00 | Balanced ✓");
        EXPECT_EQ(shown, c.balance_line);
        if (c.box_title) {
            EXPECT_EQ(prompts->last_title(), c.box_title);
            EXPECT_EQ(prompts->last_text(), c.box_text);
        } else {
            ++posted;
            EXPECT_EQ(test::last_toast_text(&page), "success: Journal Entry posted successfully!");
        }
        // Refused cases must leave the count where it was: for example, after "unbalanced" it
        // stays at 3.
        EXPECT_EQ(
            count("SELECT count(*) FROM journal_entries WHERE voucher_type = 'Journal Entry'"),
            posted);
    }
    // The first voucher is JV-00001 of 500.00 with its two lines; the ignored line left nothing.
    const auto first = session().query_one(
        "SELECT entry_number, total_debit, (SELECT count(*) FROM journal_lines WHERE entry_id = "
        "e.id) FROM journal_entries e ORDER BY id LIMIT 1");
    // JV-00001 comes from the first case, 500 on each side.
    EXPECT_EQ(first->text_at(0), "JV-00001");
    EXPECT_EQ(first->text_at(1), "500");
    EXPECT_EQ(first->int_at(2), 2);
    // JV-00003 came from the case with an all-zero SALES01 row. Two stored lines, not three, show
    // that the zero row was dropped.
    EXPECT_EQ(count("SELECT count(*) FROM journal_lines l JOIN journal_entries e ON e.id = "
                    "l.entry_id WHERE e.entry_number = 'JV-00003'"),
              2);
    // Ends with the fixture's own consistency check over everything posted above.
    expect_books_consistent();
}

// Removing never takes the table below two rows, whichever row is current. Removing a filled row
// recalculates the totals from the rows that are left.
TEST_F(BooksPagesTest, RemovingALineKeepsTwoAndTheBalanceFollows) {
    JournalDialog d(session(), company_id_, fy_id_, false);
    d.remove_line_button->click();
    d.lines_table->setCurrentCell(1, 0);
    d.remove_line_button->click();
    EXPECT_EQ(d.lines_table->rowCount(), 2);
    d.add_line_button->click();
    // Only the added third row has an amount, so the totals are 75.50 against 0.00.
    d.debit_spin(2)->setValue(75.5);
    EXPECT_EQ(d.balance_label->text(),
              "Total Debit: ₹ 75.50 | Total Credit: ₹ 0.00 | Unbalanced (Diff: ₹ 75.50) ✕");
    // The label also carries a "balanced" dynamic property that follows its text.
    EXPECT_FALSE(d.balance_label->property("balanced").toBool());
    d.lines_table->setCurrentCell(2, 0);
    d.remove_line_button->click();
    EXPECT_EQ(d.lines_table->rowCount(), 2);
    // With the 75.50 row gone, both totals fall back to zero and the entry counts as balanced
    // again.
    EXPECT_EQ(d.balance_label->text(), "Total Debit: ₹ 0.00 | Total Credit: ₹ 0.00 | Balanced ✓");
    EXPECT_TRUE(d.balance_label->property("balanced").toBool());
    // Accounts are offered by name with their codes.
    EXPECT_EQ(d.account_box(0)->itemText(0), "Cash (CASH01)");
}

// Posts one voucher straight through AccountingService, then checks the chart tree, voucher list,
// day book, ledger and voucher view for it.
TEST_F(BooksPagesTest, TreeShowsBalancesAndALedgerOpensFromIt) {
    {
        // Committed before the page is built, so the page reads the entry when it loads.
        WriteUnit unit(session());
        AccountingService(session()).post_journal_entry(
            company_id_, fy_id_, Date(2026, 5, 10), "Journal Entry",
            {{.account_id = account_id("CASH01"), .debit = Decimal::parse("500")},
             {.account_id = account_id("CAP01"), .credit = Decimal::parse("500")}},
            QString("R-1"), QString("Owner's money"));
        unit.commit();
    }
    test::PromptsScope prompts;
    AccountingPage page(context_for("accountant"));
    // leaf returns nullptr when no account row matches, so this assertion stops the test before
    // the dereferences below.
    ASSERT_NE(leaf(page, "Cash"), nullptr);
    // Cash was debited and Capital credited. Each leaf shows its 500.00 in the balance column
    // without a sign.
    EXPECT_EQ(leaf(page, "Cash")->text(2), "₹ 500.00");
    EXPECT_EQ(leaf(page, "Shareholder / Owner Capital")->text(2), "₹ 500.00");
    EXPECT_EQ(leaf(page, "Cash")->text(1), "CASH01");
    // Root groups by name, each shown with its nature.
    QStringList roots;
    for (int i = 0; i < page.chart_tree->topLevelItemCount(); ++i)
        roots << page.chart_tree->topLevelItem(i)->text(0);
    // Top-level groups are named with their nature in brackets. Assets come first and Liabilities
    // last.
    EXPECT_EQ(roots.first(), "📁 Assets (Asset)");
    EXPECT_EQ(roots.last(), "📁 Liabilities (Liability)");
    // The voucher list and the day book of its date.
    ASSERT_EQ(page.journal_table->all_data().size(), 1);
    EXPECT_EQ(page.journal_table->all_data()[0].value("Ref #").toString(), "R-1");
    // Limits the day book to the voucher's own date, 10 May 2026, so exactly one voucher is
    // listed.
    page.day_from_edit->setDate(QDate(2026, 5, 10));
    page.day_to_edit->setDate(QDate(2026, 5, 10));
    page.day_show_button->click();
    ASSERT_EQ(page.day_book_tree->topLevelItemCount(), 1);
    auto* voucher = page.day_book_tree->topLevelItem(0);
    EXPECT_EQ(voucher->text(1), "JV-00001");
    // A voucher's lines are only added when it is expanded: no children before setExpanded, two
    // after.
    EXPECT_EQ(voucher->childCount(), 0);
    voucher->setExpanded(true);
    ASSERT_EQ(voucher->childCount(), 2);
    // The second line of the voucher is the capital account, named with its code and showing
    // 500.00.
    EXPECT_EQ(voucher->child(1)->text(3), "Shareholder / Owner Capital (CAP01)");
    EXPECT_EQ(voucher->child(1)->text(5), "₹ 500.00");

    QStringList ledger_rows, voucher_lines;
    // The voucher-view callback is registered inside the ledger's, before the double-click that
    // opens it from the ledger. Cells are joined with '|', so empty columns show as adjacent bars.
    test::when_modal<AccountLedgerDialog>([&](AccountLedgerDialog* d) {
        for (int r = 0; r < d->lines_table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < d->lines_table->columnCount(); ++c)
                cells << d->lines_table->item(r, c)->text();
            ledger_rows << cells.join('|');
        }
        test::when_modal<VoucherViewDialog>([&](VoucherViewDialog* v) {
            for (int r = 0; r < v->lines_table->rowCount(); ++r)
                voucher_lines << v->lines_table->item(r, 0)->text();
            v->reject();
        });
        // Row 1 is the JV-00001 line, since row 0 is the opening balance.
        emit d->lines_table->cellDoubleClicked(1, 2);
        d->reject();
    });
    // Double-clicking the Cash leaf opens its ledger, which runs both callbacks above.
    emit page.chart_tree->itemDoubleClicked(leaf(page, "Cash"), 0);
    // The ledger opens on the first day of the financial year and closes on its last. The running
    // balance goes from 0.00 to 500.00 Dr after the one debit.
    EXPECT_EQ(ledger_rows,
              (QStringList{"01-04-2026|||Opening Balance||||₹ 0.00",
                           "10-05-2026|JV-00001|Journal Entry|Owner's money|Shareholder / Owner "
                           "Capital|₹ 500.00||₹ 500.00 Dr",
                           "31-03-2027|||Closing Balance||₹ 500.00|₹ 0.00|₹ 500.00 Dr"}));
    // The voucher view lists each account by name and then a Total row.
    EXPECT_EQ(voucher_lines, (QStringList{"Cash", "Shareholder / Owner Capital", "Total"}));
}

// Each page disables the actions its role may not use. The viewer's journal handler also refuses
// when called directly, so no entry is written.
TEST_F(BooksPagesTest, RightsGateTheActions) {
    test::PromptsScope prompts;
    AccountingPage viewer_page(context_for("viewer"));
    EXPECT_FALSE(viewer_page.new_journal_button->isEnabled());
    // Calls the handler despite the disabled button, to show the refusal does not rest on the
    // button alone.
    viewer_page.open_new_journal();  // refused in the handler as well
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), 0);
    BankingPage viewer_bank(context_for("viewer"));
    EXPECT_FALSE(viewer_bank.new_bank_button->isEnabled());
    CustomersPage cashier_customers(context_for("cashier"));
    EXPECT_FALSE(cashier_customers.ledger_button->isEnabled());
    BankingPage accountant_bank(context_for("accountant"));
    EXPECT_TRUE(accountant_bank.new_bank_button->isEnabled());
}

// A name of only spaces counts as empty and is refused with a prompt. The retried name is trimmed,
// blank branch and IFSC show as "-", and a negative opening balance is shown with a leading minus.
TEST_F(BooksPagesTest, BankAccountsAreAddedAndListedWithDashesForBlanks) {
    test::PromptsScope prompts;
    BankingPage page(context_for("accountant"));
    const int before = int(page.bank_table->all_data().size());
    test::when_modal<NewBankDialog>([&](NewBankDialog* d) {
        d->name_edit->setText("  ");
        d->bank_edit->setText("HDFC Bank");
        d->number_edit->setText("5550001234");
        d->save_button->click();  // refused: no name
        d->name_edit->setText(" HDFC Current ");
        d->opening_spin->setValue(-5000);
        d->save_button->click();
    });
    page.open_new_bank();
    // front() is the first prompt of the scope, the refusal for the blank name.
    EXPECT_EQ(prompts->shown.front().text,
              "Please fill in Account Name, Bank Name, and Account Number.");
    EXPECT_EQ(test::last_toast_text(&page), "success: Bank account created successfully!");
    ASSERT_EQ(int(page.bank_table->all_data().size()), before + 1);
    const auto added = page.bank_table->all_data().back();
    EXPECT_EQ(added.value("Account Name").toString(), "HDFC Current");
    EXPECT_EQ(added.value("Branch").toString(), "-");
    EXPECT_EQ(added.value("IFSC / Swift").toString(), "-");
    EXPECT_EQ(added.value("Current Balance (₹)").toString(), "-₹ 5,000.00");

    // The same number again fails on the unique key and the dialog stays open.
    test::when_modal<NewBankDialog>([&](NewBankDialog* d) {
        d->name_edit->setText("Again");
        d->bank_edit->setText("HDFC Bank");
        d->number_edit->setText("5550001234");
        d->save_button->click();
        EXPECT_TRUE(d->isVisible());
        d->cancel_button->click();
    });
    page.open_new_bank();
    EXPECT_EQ(prompts->last_title(), "Error");
    EXPECT_TRUE(prompts->last_text().startsWith("Failed to save bank account: "));
    // The failed save added no row to the bank table.
    EXPECT_EQ(int(page.bank_table->all_data().size()), before + 1);
}

// With nothing selected the ledger button only prompts. After row 0 is selected, the ledger opens
// with that customer's name in its title.
TEST_F(BooksPagesTest, LedgerButtonOpensTheSelectedPartysAccount) {
    test::PromptsScope prompts;
    CustomersPage page(context_for("accountant"));
    page.ledger_button->click();
    EXPECT_EQ(prompts->last_text(), "Select a customer first.");
    page.directory_table->table()->selectRow(0);
    const QString name =
        page.directory_table->get_selected_item()->value("Customer Name").toString();
    QString title;
    test::when_modal<AccountLedgerDialog>([&](AccountLedgerDialog* d) {
        title = d->windowTitle();
        d->reject();
    });
    page.ledger_button->click();
    EXPECT_TRUE(title.startsWith("Ledger: " + name)) << title.toStdString();
}

}  // namespace
}  // namespace orv
