// Receiving and making payments through the real dialog, and the register of
// receipts and payments, headless.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTest>

#include "app/database/models/payment.h"
#include "app/database/record_mapping.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/sales_service.h"
#include "app/ui/dialogs/payment_dialog.h"
#include "app/ui/pages/customers_page.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/pages/payments_page.h"
#include "app/ui/pages/suppliers_page.h"
#include "app/ui/widgets/searchable_combo_box.h"
#include "master_pages_fixture.h"
#include "ui_test_support.h"

namespace orv {
namespace {

class PaymentsUiTest : public test::MasterPagesTest {
protected:
    // Creates a sales invoice with a single line of bag_ at the given unit price and commits it. A
    // customer of 0 falls back to local_customer_.
    std::int64_t sale(const char* amount, Date day, std::int64_t customer = 0) {
        const auto inv = SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = customer ? customer : local_customer_,
                          .warehouse_id = warehouse_,
                          .invoice_date = day,
                          .items = {{.product_id = bag_, .unit_price = Decimal::parse(amount)}}});
        // The invoice is committed at once, so each case starts from stored open invoices.
        session().commit();
        return inv.id;
    }
    SalesInvoice invoice(std::int64_t id) {
        // This re-reads the invoice on every call, so balance_due reflects any payment posted or
        // cancelled since the invoice was created.
        return *SalesService(session()).invoices().get_by_id(id);
    }
    std::optional<Payment> last_payment() {
        // The highest id is the row inserted last, which is the payment just posted.
        return select_first<Payment>(session(), "ORDER BY id DESC");
    }
    // setValue emits valueChanged when the value actually changes, so whatever the dialog connects
    // to it runs as it would on a typed edit.
    static void set_spin(QDoubleSpinBox* spin, double value) { spin->setValue(value); }
};

// The dialog's cases: each starts on the customer with open invoices of 600
// (older) and 700, changes what the case says, and posts.
TEST_F(PaymentsUiTest, TheDialogPostsWhatItsPreviewShows) {
    struct Case {
        const char* what;
        std::optional<double> amount;                          // typed over the preset
        std::optional<std::pair<double, double>> allocations;  // typed over the presets
        const char* method;
        // Balances are compared as Decimal::to_string output with four decimals, for example
        // "300.0000".
        const char* older_balance;
        const char* newer_balance;
        const char* unallocated;
        const char* money_account;  // the debited account's code
    };
    // Worked numbers for the cases. Lowering the amount to 1000 settles 600 and leaves 700 - 400 =
    // 300. With both allocations zeroed and 500 received, the money goes to the older invoice,
    // leaving 100. UPI 250 leaves 600 - 250 = 350 on the older invoice. In each case unallocated
    // stays zero.
    const Case cases[] = {
        {"as preset", std::nullopt, std::nullopt, "Cash", "0.0000", "0.0000", "0.0000", "CASH01"},
        {"amount lowered to 1000", 1000, std::nullopt, "Cash", "0.0000", "300.0000", "0.0000",
         "CASH01"},
        {"allocations at zero: oldest first", 500, std::pair{0.0, 0.0}, "Cash", "100.0000",
         "700.0000", "0.0000", "CASH01"},
        {"second invoice only", 700, std::pair{0.0, 700.0}, "Cash", "600.0000", "0.0000", "0.0000",
         "CASH01"},
        {"UPI to the bank", 250, std::nullopt, "UPI", "350.0000", "700.0000", "0.0000", "bank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case runs inside one test, so the database is wiped and SetUp is re-run by hand.
        // Each case then gets fresh ids, balances and numbering.
        test::reset_database();
        SetUp();
        // The scope records the titles and texts of the prompts raised while it lives, and the
        // assertions below read them back.
        test::PromptsScope prompts;
        const auto older = sale("600", Date(2026, 5, 2));
        const auto newer = sale("700", Date(2026, 5, 20));
        PaymentDialog d(session(), company_id_, fy_id_, "Receipt", nullptr, local_customer_);
        ASSERT_EQ(d.party_combo->current_id(), local_customer_);
        // The older invoice is row 0. Each row is preset to its full balance, and the amount to
        // their sum, 600 + 700 = 1300.
        ASSERT_EQ(d.document_count(), 2);
        EXPECT_EQ(d.documents_table->item(0, PaymentDialog::NUMBER)->text(),
                  invoice(older).invoice_number);
        EXPECT_EQ(d.documents_table->item(0, PaymentDialog::BALANCE)->text(), "₹ 600.00");
        EXPECT_DOUBLE_EQ(d.allocation_spin(0)->value(), 600);
        EXPECT_DOUBLE_EQ(d.allocation_spin(1)->value(), 700);
        EXPECT_DOUBLE_EQ(d.amount_spin->value(), 1300);
        // The preset method is Cash, which needs no bank account, so the bank choice starts
        // disabled.
        EXPECT_FALSE(d.bank_combo->isEnabled());

        // Allocations are typed before the amount, so in "allocations at zero" the 500 arrives
        // after both rows are already zero.
        if (c.allocations) {
            set_spin(d.allocation_spin(0), c.allocations->first);
            set_spin(d.allocation_spin(1), c.allocations->second);
        }
        if (c.amount) set_spin(d.amount_spin, *c.amount);
        d.method_combo->setCurrentText(c.method);
        // Any method other than Cash enables the bank choice.
        EXPECT_EQ(d.bank_combo->isEnabled(), QString(c.method) != "Cash");
        // What the preview says the invoices keep due is what posting leaves.
        const auto preview = d.preview();
        // Invoices the preview does not settle keep their starting balance in this map, so the
        // comparison with the posted balances still covers them.
        std::map<std::int64_t, QString> previewed{{older, "600.0000"}, {newer, "700.0000"}};
        for (const auto& s : preview.allocation.settlements) {
            // Each settlement's balance_due is the amount the preview says stays open after
            // posting.
            previewed[s.document_id] = QString::fromStdString(s.balance_due.to_string());
        }
        // The keyboard shortcut reaches only an active window, so the dialog is shown and the test
        // waits until it is active before sending Ctrl+Return.
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(d.amount_spin, Qt::Key_Return, Qt::ControlModifier);  // posts
        // On a refusal, the last prompt's text is printed to show why nothing was posted.
        ASSERT_EQ(d.result(), QDialog::Accepted) << prompts->last_text().toStdString();
        const auto p = last_payment();
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(invoice(older).balance_due.to_string(), c.older_balance);
        EXPECT_EQ(invoice(newer).balance_due.to_string(), c.newer_balance);
        EXPECT_EQ(previewed[older], c.older_balance);
        EXPECT_EQ(previewed[newer], c.newer_balance);
        EXPECT_EQ(p->unallocated_amount.to_string(), c.unallocated);
        // The preview's advance must equal the payment's unallocated amount, which is zero in
        // every case here.
        EXPECT_EQ(preview.advance.to_string(), c.unallocated);
        // Only membership is checked: the posting must touch the expected money account's code.
        const auto debited = voucher(*p->journal_entry_id);
        // "bank" means the ledger code is looked up through the bank account the payment recorded.
        if (QString(c.money_account) == "bank") {
            ASSERT_TRUE(p->bank_account_id.has_value());
            const auto bank =
                PaymentService(session()).require_bank_account(company_id_, *p->bank_account_id);
            const auto ledger =
                select_first<Account>(session(), "WHERE id = ?", {bank.ledger_account_id});
            EXPECT_TRUE(debited.count(ledger->code)) << ledger->code.toStdString();
        } else {
            EXPECT_FALSE(p->bank_account_id.has_value());
            EXPECT_TRUE(debited.count("CASH01"));
        }
        // Runs after each case, because each case rebuilds the books.
        expect_books_consistent();
    }
}

TEST_F(PaymentsUiTest, TheDialogRefusesWhatItCannotPostAndPostsNothing) {
    test::PromptsScope prompts;
    // A customer with nothing open: an empty table and nothing to post.
    {
        // Nothing has been sold to this customer yet in this test, so the table is empty and the
        // preset amount is 0.
        PaymentDialog d(session(), company_id_, fy_id_, "Receipt", nullptr, outstation_customer_);
        EXPECT_EQ(d.documents_table->rowCount(), 0);
        EXPECT_DOUBLE_EQ(d.amount_spin->value(), 0);
        // A zero amount is rejected with a validation prompt, and the dialog is not accepted.
        d.post_button->click();
        EXPECT_EQ(prompts->last_title(), "Validation Error");
        EXPECT_EQ(prompts->last_text(), "Please select a party and enter a valid payment amount.");
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
    // A bank method in a company with no bank account: not posted to cash instead.
    session().execute("UPDATE bank_accounts SET is_deleted = 1 WHERE company_id = ?",
                      {company_id_});
    session().commit();
    // The open 600 invoice gives a nonzero preset amount. The check that fails is then the bank
    // one, not the amount one.
    sale("600", Date(2026, 5, 2));
    // Every method other than Cash is tried. Each one must be refused rather than silently posted
    // to cash.
    for (const char* method : {"Bank Transfer", "UPI", "Cheque", "Card", "Other"}) {
        SCOPED_TRACE(method);
        PaymentDialog d(session(), company_id_, fy_id_, "Receipt", nullptr, local_customer_);
        EXPECT_EQ(d.bank_combo->count(), 0);
        d.method_combo->setCurrentText(method);
        d.post_button->click();
        EXPECT_EQ(prompts->last_title(), "No Bank Account");
        EXPECT_TRUE(prompts->last_text().contains(method));
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
    // None of the refused attempts left a payment row.
    EXPECT_EQ(count("SELECT count(*) FROM payments"), 0);
    // A role without sales.create is asked again when posting.
    const PageContext viewer = context_for("viewer");
    // The viewer's access object is passed in, so the rights check runs at posting time.
    PaymentDialog d(session(), company_id_, fy_id_, "Receipt", nullptr, local_customer_,
                    viewer.access.get());
    d.post_button->click();
    EXPECT_EQ(prompts->last_title(), "Access Denied");
    EXPECT_EQ(count("SELECT count(*) FROM payments"), 0);
}

TEST_F(PaymentsUiTest, AnOpeningBalanceStillDueIsItsOwnRow) {
    test::PromptsScope prompts;
    // The 500 opening balance plus the 600 invoice gives the 1100 preset amount checked below.
    const auto debtor =
        PartyService(session())
            .create_customer(company_id_, {.name = "Old debtor", .opening_balance = Decimal(500)})
            .id;
    session().commit();
    sale("600", Date(2026, 5, 2), debtor);
    struct Case {
        const char* what;
        std::optional<double> invoice_allocation;
        double amount;
        const char* invoice_balance;
        const char* opening_due;
    };
    // In "only the opening balance", the invoice allocation is zeroed and 200 is received. The
    // invoice stays at 600 and the opening due drops from 500 to 300.
    const Case cases[] = {
        {"everything", std::nullopt, 1100, "0.0000", "0.0000"},
        {"only the opening balance", 0.0, 200, "600.0000", "300.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PaymentDialog d(session(), company_id_, fy_id_, "Receipt", nullptr, debtor);
        ASSERT_TRUE(d.has_opening_row());
        // The invoice is row 0 and the opening balance follows it as row 1.
        ASSERT_EQ(d.documents_table->rowCount(), 2);
        EXPECT_EQ(d.documents_table->item(1, PaymentDialog::NUMBER)->text(), "Opening balance");
        EXPECT_DOUBLE_EQ(d.amount_spin->value(), 1100);
        if (c.invoice_allocation) set_spin(d.allocation_spin(0), *c.invoice_allocation);
        set_spin(d.amount_spin, c.amount);
        // post() is called directly, without showing the dialog.
        d.post();
        ASSERT_EQ(d.result(), QDialog::Accepted) << prompts->last_text().toStdString();
        // This customer has just the one invoice, so the first match is it.
        const auto inv = select_first<SalesInvoice>(session(), "WHERE customer_id = ?", {debtor});
        EXPECT_EQ(inv->balance_due.to_string(), c.invoice_balance);
        EXPECT_EQ(PartyService(session())
                      .ledger_figures_by_customer(company_id_)
                      .at(debtor)
                      .opening_due.to_string(),
                  c.opening_due);
        // Undone for the next case.
        PaymentService(session()).cancel_payment(company_id_, d.posted()->id);
        session().commit();
    }
    expect_books_consistent();
}

TEST_F(PaymentsUiTest, ThePartyPagesOpenTheDialogOnTheSelectedParty) {
    test::PromptsScope prompts;
    // Declines the offer to print a receipt that follows a successful post.
    prompts->answer_yes = false;  // no receipt printed
    // Gives the outstation customer an open invoice, so the dialog opens with a nonzero amount.
    sale("600", Date(2026, 5, 2), outstation_customer_);
    // The pages are parented to this window, which deletes them when it goes out of scope.
    QWidget window;
    auto* customers = new CustomersPage(context_for("admin"), &window);
    auto* suppliers = new SuppliersPage(context_for("admin"), &window);
    ASSERT_TRUE(show_record_in_table(*customers->directory_table, outstation_customer_));
    std::optional<std::int64_t> chosen;
    // The handler is registered before the click, since the dialog runs modally and the click does
    // not return until it closes.
    test::when_modal<PaymentDialog>([&](PaymentDialog* d) {
        chosen = d->party_combo->current_id();
        EXPECT_EQ(d->windowTitle(), "Receive Customer Payment");
        d->post_button->click();
    });
    customers->payment_button->click();
    EXPECT_EQ(chosen, outstation_customer_);
    EXPECT_EQ(test::last_toast_text(&window), "success: Payment receipt recorded successfully!");
    // The print offer was raised, even though it was answered no.
    EXPECT_EQ(prompts->shown.back().title, "Print Receipt");

    test::when_modal<PaymentDialog>([&](PaymentDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Make Supplier Payment");
        // The supplier payment's amount is set by hand to 75 before posting.
        d->amount_spin->setValue(75);
        d->post_button->click();
    });
    suppliers->payment_button->click();
    EXPECT_EQ(test::last_toast_text(&window), "success: Supplier payment recorded successfully!");
    // Supplier payments are numbered PAY-, separately from the REC- numbering of receipts.
    EXPECT_EQ(last_payment()->payment_number, "PAY-00001");
    EXPECT_EQ(last_payment()->supplier_id, supplier_);
}

TEST_F(PaymentsUiTest, TheRegisterListsFiltersCancelsAndPrints) {
    test::PromptsScope prompts;
    const auto a = sale("600", Date(2026, 5, 2));
    const auto b = sale("700", Date(2026, 5, 20));
    PaymentService payments(session());
    // The 1300 receipt settles both invoices in full, 600 and 700.
    const Payment receipt =
        payments.receive_customer_payment(company_id_, {.financial_year_id = fy_id_,
                                                        .party_id = local_customer_,
                                                        .payment_date = Date(2026, 6, 1),
                                                        .amount = Decimal(1300)});
    payments.make_supplier_payment(company_id_, {.financial_year_id = fy_id_,
                                                 .party_id = supplier_,
                                                 .payment_date = Date(2026, 6, 3),
                                                 .amount = Decimal(90),
                                                 .reference_number = "CHQ 12"});
    session().commit();

    QWidget window;
    auto* page = new PaymentsPage(context_for("admin"), &window);
    const auto& rows = page->register_table->all_data();
    ASSERT_EQ(rows.size(), 2);
    // The supplier payment, dated later, comes first.
    EXPECT_EQ(rows[0].value("Number").toString(), "PAY-00001");  // newest first
    EXPECT_EQ(rows[0].value("Party").toString(), "Mill");
    EXPECT_EQ(rows[0].value("Reference").toString(), "CHQ 12");
    EXPECT_EQ(rows[1].value("Amount (₹)").toString(), "₹ 1,300.00");
    EXPECT_EQ(rows[1].value("Allocated (₹)").toString(), "₹ 1,300.00");
    EXPECT_EQ(rows[1].value("Unallocated (₹)").toString(), "₹ 0.00");

    // Filtering by the "Receipt" kind leaves only the customer receipt.
    page->kind_combo->setCurrentIndex(page->kind_combo->findData("Receipt"));
    EXPECT_EQ(page->register_table->all_data().size(), 1);
    // Index 0 clears the kind filter, so the party filter below is checked alone.
    page->kind_combo->setCurrentIndex(0);
    // Party entries carry data of the form "S<id>" for a supplier.
    page->party_combo->setCurrentIndex(page->party_combo->findData(QString("S%1").arg(supplier_)));
    ASSERT_EQ(page->register_table->all_data().size(), 1);
    EXPECT_EQ(page->register_table->all_data()[0].value("Number").toString(), "PAY-00001");
    page->party_combo->setCurrentIndex(0);

    // The allocations of the receipt.
    page->show_allocations(receipt.id);
    EXPECT_TRUE(prompts->last_text().contains(invoice(a).invoice_number + " of 02-05-2026"));
    EXPECT_TRUE(prompts->last_text().contains("₹ 700.00"));

    // Printing the selected receipt.
    page->register_table->table()->selectRow(1);
    ASSERT_TRUE(page->print_button->isEnabled());
    // This path answers the save dialog, so printing writes the PDF there.
    prompts->save_path = QDir::current().absoluteFilePath("REC.pdf");
    page->print_button->click();
    EXPECT_TRUE(QFileInfo::exists(prompts->save_path)) << prompts->last_text().toStdString();

    // Cancelling it, confirmed.
    ASSERT_TRUE(page->cancel_button->isEnabled());
    // The cancel click raises a confirmation naming REC-00001.
    page->cancel_button->click();
    EXPECT_EQ(prompts->shown.back().title, "Cancel Payment");
    EXPECT_TRUE(prompts->shown.back().text.contains("REC-00001"));
    // Cancelling restores both invoices' full balances.
    EXPECT_EQ(invoice(a).balance_due.to_string(), "600.0000");
    EXPECT_EQ(invoice(b).balance_due.to_string(), "700.0000");
    // Cancelled payments are hidden until show_cancelled is checked.
    EXPECT_EQ(page->register_table->all_data().size(), 1);
    page->show_cancelled->setChecked(true);
    ASSERT_EQ(page->register_table->all_data().size(), 2);
    EXPECT_EQ(page->register_table->all_data()[1].value("State").toString(), "Cancelled");
    page->register_table->table()->selectRow(1);
    // A cancelled payment can be neither cancelled again nor printed.
    EXPECT_FALSE(page->cancel_button->isEnabled());
    EXPECT_FALSE(page->print_button->isEnabled());
    expect_books_consistent();
}

TEST_F(PaymentsUiTest, CancellingNeedsTheDeleteRightOfItsKind) {
    test::PromptsScope prompts;
    PaymentService payments(session());
    payments.receive_customer_payment(company_id_, {.financial_year_id = fy_id_,
                                                    .party_id = local_customer_,
                                                    .payment_date = Date(2026, 6, 1),
                                                    .amount = Decimal(10)});
    session().commit();
    // The accountant sees the register (accounting.view) but may not cancel.
    PaymentsPage page(context_for("accountant"));
    page.register_table->table()->selectRow(0);
    EXPECT_FALSE(page.cancel_button->isEnabled());
    // The slot is called directly, past the disabled button, and must still refuse.
    page.cancel_selected();
    EXPECT_EQ(prompts->last_title(), "Access Denied");
    // No payment was soft-deleted by the refused cancel.
    EXPECT_EQ(count("SELECT count(*) FROM payments WHERE is_deleted = 1"), 0);
}

}  // namespace
}  // namespace orv
