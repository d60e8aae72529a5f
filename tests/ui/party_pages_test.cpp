/*
 * Exercises the customers and suppliers pages and the party dialog on the trading-shop fixture,
 * with real services and database. It covers creating and editing parties with their ledger
 * accounts, validation, duplicate codes, deletion rules, permissions, the ageing tab, record
 * selection, keyboard use and the standard page registry. Modal dialogs are driven by queuing a
 * handler with when_modal before the call that opens them, and PromptsScope captures message boxes
 * so their titles and texts can be checked. Database state is read through count and query_one,
 * page tables through by_first_column.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/database/record_mapping.h"
#include "app/services/party_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/ui/dialogs/party_dialog.h"
#include "app/ui/pages/customers_page.h"
#include "app/ui/pages/inventory_page.h"
#include "app/ui/pages/page_registry.h"
#include "app/ui/pages/suppliers_page.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"
#include "master_pages_fixture.h"
#include "ui_test_support.h"

namespace orv {
namespace {

// The shown values of a table's records, keyed by the record's first column.
std::map<QString, Record> by_first_column(const DataTable& table) {
    // A later record with the same first-column value replaces an earlier one, so this suits
    // columns holding unique codes or names.
    std::map<QString, Record> out;
    for (const auto& r : table.all_data()) out[r.value(table.headers().front()).toString()] = r;
    return out;
}

class PartyPagesTest : public test::MasterPagesTest {
protected:
    // Reloads from the database on each call, so a test sees what was saved rather than a stale
    // copy.
    Customer customer(std::int64_t id) {
        return *PartyService(session()).customers().get_by_id(id);
    }
    Supplier supplier(std::int64_t id) {
        return *PartyService(session()).suppliers().get_by_id(id);
    }
    // Counts by exact name, which tells whether a refused save left no trace.
    std::int64_t customers_named(const QString& name) {
        return count("SELECT count(*) FROM customers WHERE name = ?", {name});
    }
};

// A customer saved from the dialog gets its own ledger account holding the opening balance and
// appears in both tabs of the page.
TEST_F(PartyPagesTest, ANewCustomerIsSavedWithItsAccountAndListed) {
    test::PromptsScope prompts;
    CustomersPage page(context_for("admin"));
    // The fixture starts with two customers, which is why the next proposed code is number 3.
    ASSERT_EQ(page.directory_table->all_data().size(), 2);

    // The proposed code stays the same until a customer is saved with it.
    QString proposed;
    // Cancelling saves nothing, so the next dialog must propose the same code again.
    test::when_modal<PartyDialog>([&](PartyDialog* d) {
        proposed = d->code_edit->text();
        d->cancel_button->click();
    });
    page.open_new_party();
    EXPECT_EQ(proposed, "CUST-00003");

    test::when_modal<PartyDialog>([&](PartyDialog* d) {
        EXPECT_EQ(d->windowTitle(), "New Customer");
        EXPECT_EQ(d->save_button->text(), "Save Customer");
        EXPECT_EQ(d->code_edit->text(), proposed);
        ASSERT_NE(d->opening_balance_spin, nullptr);
        // The surrounding spaces must be trimmed; the stored name is checked without them below.
        d->name_edit->setText("  Sharma Traders  ");
        d->phone_edit->setText("+91 98200 11111");
        d->email_edit->setText("accounts@sharma.example");
        d->tax_edit->setText("27AAACS1234A1Z2");
        d->state_edit->setText("Maharashtra");
        d->address_edit->setPlainText("12 MG Road, Pune 411001");
        d->credit_limit_spin->setValue(50000);
        d->terms_spin->setValue(45);
        // A negative opening balance is an advance from the customer: it must land as an opening
        // credit of 2500.5 with a zero opening debit.
        d->opening_balance_spin->setValue(-2500.5);
        d->save_button->click();
    });
    page.open_new_party();
    EXPECT_EQ(test::last_toast_text(&page), "success: Customer created successfully!");

    const auto row = session().query_one(
        "SELECT c.customer_code, c.name, c.phone, c.email, c.tax_number, c.state, "
        "c.billing_address, c.city, c.credit_limit, c.payment_terms_days, c.opening_balance, "
        "a.code, a.name, a.opening_debit, a.opening_credit FROM customers c JOIN accounts a ON "
        "a.id = c.account_id WHERE c.customer_code = 'CUST-00003'");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text_at(1), "Sharma Traders");
    EXPECT_EQ(row->text_at(2), "+91 98200 11111");
    EXPECT_EQ(row->text_at(3), "accounts@sharma.example");
    EXPECT_EQ(row->text_at(4), "27AAACS1234A1Z2");
    EXPECT_EQ(row->text_at(5), "Maharashtra");
    EXPECT_EQ(row->text_at(6), "12 MG Road, Pune 411001");
    // The dialog has no city field, so the column stays NULL rather than an empty string.
    EXPECT_TRUE(row->null_at(7));  // city is not asked for
    EXPECT_EQ(decimal_from_db((*row)[8], 4).to_qstring(), "50000.0000");
    EXPECT_EQ(row->int_at(9), 45);
    EXPECT_EQ(decimal_from_db((*row)[10], 4).to_qstring(), "-2500.5000");
    // The account code is "CUST-" put in front of the whole customer code, and the account name is
    // the party name followed by the code in brackets.
    EXPECT_EQ(row->text_at(11), "CUST-CUST-00003");
    EXPECT_EQ(row->text_at(12), "Sharma Traders (CUST-00003)");
    EXPECT_EQ(decimal_from_db((*row)[13], 4).to_qstring(), "0.0000");
    EXPECT_EQ(decimal_from_db((*row)[14], 4).to_qstring(), "2500.5000");
    // The save must have committed, so no transaction is left open.
    EXPECT_FALSE(session().in_transaction());

    const auto listed = by_first_column(*page.directory_table);
    ASSERT_TRUE(listed.count("CUST-00003"));
    const Record& r = listed.at("CUST-00003");
    EXPECT_EQ(r.value("Customer Name").toString(), "Sharma Traders");
    EXPECT_EQ(r.value("Credit Limit (₹)").toString(), "₹ 50,000.00");
    EXPECT_EQ(r.value("Outstanding (₹)").toString(), "₹ 0.00");
    // Beside the open invoices, the ledger with its opening balance (an advance here).
    EXPECT_EQ(r.value("Ledger Balance (₹)").toString(), format_currency(Decimal::parse("-2500.5")));
    // Listed in the ageing tab for its credit limit alone.
    ASSERT_EQ(page.aging_table->all_data().size(), 1);
    EXPECT_EQ(page.aging_table->all_data()[0].value("Customer").toString(), "Sharma Traders");
    EXPECT_EQ(page.aging_table->all_data()[0].value("Total Due (₹)").toString(), "₹ 0.00");
    // Blank fields show a dash; the directory is in name order.
    const Record& far = listed.at("CUST-00002");
    EXPECT_EQ(far.value("Phone").toString(), "-");
    EXPECT_EQ(far.value("Email").toString(), "-");
    EXPECT_EQ(far.value("GST / Tax ID").toString(), "-");
    QStringList names;
    for (const auto& rec : page.directory_table->all_data())
        names << rec.value("Customer Name").toString();
    // Name order puts the new customer last even though it was added last, not because of it.
    EXPECT_EQ(names, QStringList({"Far Away", "Local Mart", "Sharma Traders"}));

    PartyDialog next(session(), company_id_, "Customer");
    // Once CUST-00003 is taken, a fresh dialog moves on to the next number.
    EXPECT_EQ(next.code_edit->text(), "CUST-00004");
}

// A supplier dialog has no credit limit field. Its terms go to credit_terms_days, and a positive
// opening balance becomes an opening credit on its account.
TEST_F(PartyPagesTest, ANewSupplierIsSavedWithTermsAndAddress) {
    test::PromptsScope prompts;
    SuppliersPage page(context_for("admin"));
    test::when_modal<PartyDialog>([&](PartyDialog* d) {
        EXPECT_EQ(d->windowTitle(), "New Supplier");
        EXPECT_EQ(d->code_edit->placeholderText(), "e.g., SUPP-001");
        EXPECT_EQ(d->credit_limit_spin, nullptr);  // customers only
        d->name_edit->setText("Paper Mill");
        d->address_edit->setPlainText("Plot 4, MIDC, Nashik");
        d->terms_spin->setValue(15);
        d->opening_balance_spin->setValue(2500);
        d->save_button->click();
    });
    page.open_new_party();
    EXPECT_EQ(test::last_toast_text(&page), "success: Supplier created successfully!");
    const auto row = session().query_one(
        "SELECT s.supplier_code, s.address, s.credit_terms_days, a.opening_credit FROM suppliers "
        "s JOIN accounts a ON a.id = s.account_id WHERE s.name = 'Paper Mill'");
    ASSERT_TRUE(row);
    // One supplier exists in the fixture, so the new one gets number 2.
    EXPECT_EQ(row->text_at(0), "SUPP-00002");
    EXPECT_EQ(row->text_at(1), "Plot 4, MIDC, Nashik");
    EXPECT_EQ(row->int_at(2), 15);
    EXPECT_EQ(decimal_from_db((*row)[3], 4).to_qstring(), "2500.0000");
    const auto listed = by_first_column(*page.directory_table);
    ASSERT_TRUE(listed.count("SUPP-00002"));
    EXPECT_EQ(listed.at("SUPP-00002").value("Terms (Days)").toLongLong(), 15);
    EXPECT_EQ(listed.at("SUPP-00002").value("Outstanding Due (₹)").toString(), "₹ 0.00");
    // A supplier opening of 2500 shows as a positive ledger balance of 2,500.00, while the
    // outstanding due from bills stays 0.
    EXPECT_EQ(listed.at("SUPP-00002").value("Ledger Balance (₹)").toString(), "₹ 2,500.00");
}

// Blank or all-space code or name is refused with one validation prompt; the dialog stays open and
// no row is written.
TEST_F(PartyPagesTest, BlankCodeOrNameIsRefusedAndTheDialogStaysOpen) {
    struct Case {
        const char* code;
        const char* name;
    };
    // Spaces count as blank: the code "  " and the name "   " are refused like empty text.
    for (const Case& c : {Case{"", "Somebody"}, Case{"CUST-00100", "   "}, Case{"  ", ""}}) {
        SCOPED_TRACE(std::string(c.code) + "|" + c.name);
        test::PromptsScope prompts;
        PartyDialog d(session(), company_id_, "Customer");
        d.show();
        d.code_edit->setText(c.code);
        d.name_edit->setText(c.name);
        d.save_button->click();
        // Exactly one prompt, so the check stops at the first problem rather than showing one
        // message per field.
        ASSERT_EQ(prompts->shown.size(), 1u);
        EXPECT_EQ(prompts->last_title(), "Validation Error");
        EXPECT_EQ(prompts->last_text(), "Please fill in Party Code and Name.");
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(count("SELECT count(*) FROM customers"), 2);
    }
}

// The tax field is checked as the user types. A GSTIN-shaped value must pass its checks, a clearly
// foreign ID is accepted as it stands, and a wrong stored value blocks saving until it is
// corrected.
TEST_F(PartyPagesTest, AGstinIsCheckedBesideItsFieldAndAWrongStoredOneMustBeCorrected) {
    test::PromptsScope prompts;
    PartyDialog d(session(), company_id_, "Supplier");
    d.show();
    d.name_edit->setText("Berlin GmbH");
    struct Case {
        const char* typed;
        // An empty problem means no error should show; any non-empty text must appear in the
        // visible label.
        const char* problem;  // "" when accepted
    };
    const Case cases[] = {
        {"27AAPFU0939F1ZW", "check digit"},
        {"45AAPFU0939F1ZX", "(45) are not a GST state code"},
        {"DE 123456789", ""},  // a foreign tax id is not a GSTIN
        {"27aapfu0939f1zv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        d.tax_edit->setText(c.typed);
        EXPECT_TRUE(d.tax_error_label->text().contains(c.problem));
        // Compares the label's visibility with whether the case expects a problem, using the first
        // character of the C string.
        EXPECT_EQ(d.tax_error_label->isVisible(), *c.problem != '\0');
    }
    // The name field holds what its column holds, and says so near the end.
    EXPECT_EQ(d.name_edit->maxLength(), 150);
    // The last typed value was valid, so the save goes through and stores it in upper case.
    d.save_button->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(count("SELECT count(*) FROM suppliers WHERE name = 'Berlin GmbH' AND "
                    "tax_number = '27AAPFU0939F1ZV'"),
              1);

    // A customer stored earlier with a mistyped GSTIN opens as it is.
    Customer wrong = customer(local_customer_);
    wrong.tax_number = "27AAPFU0939F1ZW";
    // Written straight to the database, bypassing the dialog's check, to mimic a bad value saved
    // earlier.
    update_record(session(), wrong);
    session().commit();
    PartyDialog edit(session(), company_id_, customer(local_customer_));
    edit.show();
    // The dialog opens with the stored value unchanged and flags it at once rather than hiding or
    // fixing it.
    EXPECT_EQ(edit.tax_edit->text(), "27AAPFU0939F1ZW");
    EXPECT_TRUE(edit.tax_error_label->text().contains("check digit"));
    edit.save_button->click();
    EXPECT_NE(edit.result(), QDialog::Accepted);
    EXPECT_TRUE(edit.isVisible());
    // The refused save left the stored wrong value in place.
    EXPECT_EQ(customer(local_customer_).tax_number, "27AAPFU0939F1ZW");
    edit.tax_edit->setText("27AAPFU0939F1ZV");
    edit.save_button->click();
    EXPECT_EQ(edit.result(), QDialog::Accepted);
    EXPECT_EQ(customer(local_customer_).tax_number, "27AAPFU0939F1ZV");
}

// Editing updates the party fields, but the linked account's code, name and opening debit, and the
// party's opening balance, stay as first created.
TEST_F(PartyPagesTest, EditingChangesThePartyButNotItsAccountOrOpeningBalance) {
    test::PromptsScope prompts;
    PartyService parties(session());
    const auto id = parties
                        .create_customer(company_id_, {.name = "Old Name",
                                                       .billing_address = "Old street",
                                                       .credit_limit = Decimal(1000),
                                                       .payment_terms_days = 10,
                                                       .opening_balance = Decimal(700)})
                        .id;
    session().commit();
    // The cashier can edit parties; this user's role grants party management.
    CustomersPage page(context_for("cashier"));
    test::when_modal<PartyDialog>([&](PartyDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Edit Customer");
        // The opening balance is only set when a party is created, so the edit dialog has no spin
        // box for it.
        EXPECT_EQ(d->opening_balance_spin, nullptr);  // new parties only
        EXPECT_EQ(d->name_edit->text(), "Old Name");
        EXPECT_EQ(d->address_edit->toPlainText(), "Old street");
        EXPECT_EQ(d->phone_edit->text(), "");
        EXPECT_DOUBLE_EQ(d->credit_limit_spin->value(), 1000.0);
        EXPECT_EQ(d->terms_spin->value(), 10);
        d->code_edit->setText("VIP-1");
        d->name_edit->setText("New Name");
        // Clearing the address must store NULL, not an empty string, as checked below.
        d->address_edit->setPlainText("");
        d->phone_edit->setText("022 1234");
        d->credit_limit_spin->setValue(2000);
        d->terms_spin->setValue(20);
        d->save_button->click();
    });
    page.edit_party(id);
    EXPECT_EQ(test::last_toast_text(&page), "success: Customer updated successfully!");
    const Customer c = customer(id);
    EXPECT_EQ(c.customer_code, "VIP-1");
    EXPECT_EQ(c.name, "New Name");
    EXPECT_EQ(c.phone, "022 1234");
    EXPECT_EQ(c.billing_address, std::nullopt);
    EXPECT_EQ(c.credit_limit.to_qstring(), "2000.0000");
    EXPECT_EQ(c.payment_terms_days, 20);
    EXPECT_EQ(c.opening_balance.to_qstring(), "700.0000");
    const auto account = session().query_one(
        "SELECT code, name, opening_debit FROM accounts WHERE id = ?", {*c.account_id});
    // Still the code and name derived when the customer was created, even though the code and name
    // were both changed.
    EXPECT_EQ(account->text_at(0), "CUST-CUST-00003");
    EXPECT_EQ(account->text_at(1), "Old Name (CUST-00003)");
    EXPECT_EQ(decimal_from_db((*account)[2], 4).to_qstring(), "700.0000");
    EXPECT_TRUE(by_first_column(*page.directory_table).count("VIP-1"));

    // A supplier's address and terms.
    SuppliersPage suppliers(context_for("cashier"));
    test::when_modal<PartyDialog>([&](PartyDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Edit Supplier");
        d->address_edit->setPlainText("Mill Road");
        d->terms_spin->setValue(60);
        d->save_button->click();
    });
    suppliers.edit_party(supplier_);
    EXPECT_EQ(supplier(supplier_).address, "Mill Road");
    EXPECT_EQ(supplier(supplier_).credit_terms_days, 60);
}

// A code already held by another customer is refused even when that customer is deleted, and a
// refused save changes no customer or account.
TEST_F(PartyPagesTest, ACodeHeldByAnotherPartyIsRefusedAndNothingChanges) {
    PartyService parties(session());
    // Created and then deleted, so its code stays taken by a deleted party.
    const auto gone =
        parties.create_customer(company_id_, {.customer_code = "OLD-1", .name = "Gone"}).id;
    parties.delete_party(company_id_, "Customer", gone);
    session().commit();
    struct Case {
        const char* what;
        std::optional<std::int64_t> edited;  // none: a new customer
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"edit to a live code", local_customer_, "CUST-00002",
         "Failed to save Customer: The code 'CUST-00002' is already used by customer 'Far Away'."},
        {"edit to a deleted party's code", local_customer_, " OLD-1 ",
         "Failed to save Customer: The code 'OLD-1' is already used by customer 'Gone' (deleted)."},
        {"new with a live code", std::nullopt, "CUST-00001",
         "Failed to save Customer: The code 'CUST-00001' is already used by customer 'Local "
         "Mart'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::PromptsScope prompts;
        // Taken per case, so a refused save that created an account before failing would show up
        // as a changed count.
        const auto accounts = count("SELECT count(*) FROM accounts");
        std::unique_ptr<PartyDialog> d =
            c.edited ? std::make_unique<PartyDialog>(session(), company_id_, customer(*c.edited))
                     : std::make_unique<PartyDialog>(session(), company_id_, "Customer");
        d->show();
        d->code_edit->setText(c.code);
        d->name_edit->setText("Changed");
        d->save_button->click();
        EXPECT_EQ(prompts->last_title(), "Error");
        EXPECT_EQ(prompts->last_text(), c.message);
        EXPECT_TRUE(d->isVisible());
        // The failed save must have rolled back, leaving no transaction open.
        EXPECT_FALSE(session().in_transaction());
        EXPECT_EQ(customer(local_customer_).customer_code, "CUST-00001");
        EXPECT_EQ(customer(local_customer_).name, "Local Mart");
        EXPECT_EQ(customers_named("Changed"), 0);
        EXPECT_EQ(count("SELECT count(*) FROM accounts"), accounts);
    }
}

// Deleting two selected rows marks both customers deleted and removes them from the directory and
// ageing tabs, but keeps their accounts.
TEST_F(PartyPagesTest, BulkDeleteRemovesTheSelectedPartiesFromBothTabs) {
    test::PromptsScope prompts;
    PartyService parties(session());
    parties.create_customer(company_id_, {.name = "Keeper", .credit_limit = Decimal(100)});
    // Every customer gets a credit limit so all three show in the ageing tab before the delete.
    session().execute("UPDATE customers SET credit_limit = 5000");
    session().commit();
    CustomersPage page(context_for("admin"));
    ASSERT_EQ(page.aging_table->all_data().size(), 3);
    // Select the first two rows (Far Away, Keeper) and confirm the widget's delete.
    page.directory_table->table()->selectRow(0);
    page.directory_table->table()->selectionModel()->select(
        page.directory_table->table()->model()->index(1, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(page.directory_table->bulk_delete_button()->isEnabled());
    page.directory_table->bulk_delete_button()->click();
    EXPECT_EQ(test::last_toast_text(&page), "success: Successfully deleted 2 customer(s)!");
    EXPECT_FALSE(session().in_transaction());
    QStringList left;
    for (const auto& r : page.directory_table->all_data())
        left << r.value("Customer Name").toString();
    EXPECT_EQ(left, QStringList({"Local Mart"}));
    ASSERT_EQ(page.aging_table->all_data().size(), 1);
    EXPECT_EQ(page.aging_table->all_data()[0].value("Customer").toString(), "Local Mart");
    EXPECT_EQ(count("SELECT count(*) FROM customers WHERE is_deleted = 1"), 2);
    // Two fixture customers plus Keeper make 3 customer accounts, and deletion removes none of
    // them.
    EXPECT_EQ(count("SELECT count(*) FROM accounts WHERE code LIKE 'CUST-%'"), 3);  // accounts stay
}

// A customer with an opening balance cannot be deleted; the prompt offers to make it inactive
// instead, and only a yes does so.
TEST_F(PartyPagesTest, APartyInTheBooksIsNotDeletedButMayBeMadeInactive) {
    test::PromptsScope prompts;
    PartyService(session()).create_customer(company_id_,
                                            {.name = "Owes", .opening_balance = Decimal(250)});
    session().commit();
    CustomersPage page(context_for("admin"));
    // Far Away has nothing in the books; Owes has an opening balance.
    QList<Record> chosen;
    // Rows come in name order, so Far Away is before Owes and mid(1) below keeps only Owes.
    for (const auto& r : page.directory_table->all_data()) {
        const QString name = r.value("Customer Name").toString();
        if (name == "Far Away" || name == "Owes") chosen << r;
    }
    ASSERT_EQ(chosen.size(), 2);
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        prompts->answer_yes = yes;
        // First pass: both parties, with the offer declined. Far Away is deleted and Owes is left
        // active. Second pass: Owes alone, and accepting makes it inactive.
        page.delete_parties(yes ? chosen.mid(1) : chosen);
        EXPECT_EQ(prompts->last_title(), "Cannot Delete");
        EXPECT_EQ(prompts->shown.back().text,
                  "Customer 'Owes' cannot be deleted: it has an opening balance of ₹ 250.00.\n\n"
                  "Make it inactive instead? An inactive customer stays in every report and in "
                  "its history but is not offered for new documents.");
        EXPECT_FALSE(session().in_transaction());
    }
    // The last toast comes from the accepted second pass.
    EXPECT_EQ(test::last_toast_text(&page), "success: 1 customer(s) made inactive.");
    // Far Away went on the first try, declined or not.
    EXPECT_EQ(count("SELECT count(*) FROM customers WHERE name = 'Far Away' AND is_deleted = 1"),
              1);
    const auto owes =
        value_as_int(session().scalar("SELECT id FROM customers WHERE name = 'Owes'"));
    EXPECT_FALSE(customer(*owes).is_active);
    // The edit dialog shows it inactive and can bring it back.
    PartyDialog d(session(), company_id_, customer(*owes));
    EXPECT_FALSE(d.active_check->isChecked());
    d.active_check->setChecked(true);
    d.save_button->click();
    EXPECT_TRUE(customer(*owes).is_active);
}

// A failure on one party rolls back the whole bulk delete, and the database's error text appears
// in the toast.
TEST_F(PartyPagesTest, AFailedBulkDeleteRollsBackEveryPartyAndSaysWhy) {
    test::PromptsScope prompts;
    // The trigger aborts any change to is_deleted for the supplier named Second, so the bulk
    // delete fails partway.
    session().exec_script(
        "CREATE TRIGGER refuse_delete BEFORE UPDATE OF is_deleted ON suppliers WHEN "
        "NEW.name = 'Second' BEGIN SELECT RAISE(ABORT, 'supplier is locked'); END;");
    PartyService(session()).create_supplier(company_id_, {.name = "Second"});
    session().commit();
    SuppliersPage page(context_for("admin"));
    page.delete_parties(page.directory_table->all_data());
    EXPECT_EQ(test::last_toast_text(&page),
              "error: Failed to bulk delete suppliers: supplier is locked");
    EXPECT_FALSE(session().in_transaction());
    // Both suppliers are still live, so the delete already done for the first one was rolled back
    // too.
    EXPECT_EQ(count("SELECT count(*) FROM suppliers WHERE is_deleted = 0"), 2);
    EXPECT_EQ(page.directory_table->all_data().size(), 2);
}

// Each button's enabled state follows the user's permissions, and every handler checks again when
// called directly.
TEST_F(PartyPagesTest, EveryActionNeedsPartyManage) {
    struct Case {
        const char* user;
        bool may_manage;
        bool may_export;
        bool may_receive;  // sales.create
        bool may_pay;      // purchase.create
    };
    const Case cases[] = {
        {"admin", true, true, true, true},
        {"cashier", true, false, true, false},     // party.manage and sales.create
        {"viewer", false, false, false, false},    // sees customers through sales.view
        {"accountant", true, true, false, false},  // party.manage and reports.export
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        test::PromptsScope prompts;
        CustomersPage customers(context_for(c.user));
        SuppliersPage suppliers(context_for(c.user));
        // The same checks run on both pages, but the payment button depends on sales.create for
        // customers and on purchase.create for suppliers.
        for (PartyPage* page : std::initializer_list<PartyPage*>{&customers, &suppliers}) {
            EXPECT_EQ(page->new_button->isEnabled(), c.may_manage);
            EXPECT_EQ(page->payment_button->isEnabled(),
                      page == &customers ? c.may_receive : c.may_pay);
            EXPECT_EQ(page->directory_table->btn_export_csv->isEnabled(), c.may_export);
            // Selecting a row would enable bulk delete, so its enabled state depends only on
            // permission.
            page->directory_table->table()->selectRow(0);
            EXPECT_EQ(page->directory_table->bulk_delete_button()->isEnabled(), c.may_manage);
        }
        EXPECT_EQ(customers.aging_table->btn_export_excel->isEnabled(), c.may_export);
        // The rest of the case checks refusals and applies only to users without party management.
        if (c.may_manage) continue;
        // Called directly, each handler still refuses, and no dialog opens.
        customers.open_new_party();
        customers.edit_party(local_customer_);
        customers.delete_parties(customers.directory_table->all_data());
        suppliers.delete_parties(suppliers.directory_table->all_data());
        // One Access Denied prompt for each of the four calls, with no dialog opened and no party
        // deleted.
        ASSERT_EQ(prompts->shown.size(), 4u);
        for (const auto& shown : prompts->shown) EXPECT_EQ(shown.title, "Access Denied");
        EXPECT_EQ(count("SELECT count(*) FROM customers WHERE is_deleted = 0"), 2);
        EXPECT_EQ(count("SELECT count(*) FROM suppliers WHERE is_deleted = 0"), 1);
        // A dialog already open asks again when saving.
        PartyDialog d(session(), company_id_, "Customer", nullptr, &customers.access());
        d.name_edit->setText("Sneaky");
        d.save_button->click();
        EXPECT_EQ(prompts->last_title(), "Access Denied");
        EXPECT_EQ(customers_named("Sneaky"), 0);
    }
}

// With the clock fixed at 2026-12-31, open invoices are sorted by days past due into 0-30, 31-60,
// 61-90 and 90+ buckets; cancelled invoices are left out.
TEST_F(PartyPagesTest, AgeingTabSortsOpenInvoicesIntoBucketsAsOfToday) {
    test::PromptsScope prompts;
    ClockOverride clock(std::make_shared<FixedClock>(DateTime(Date(2026, 12, 31), 12)));
    SalesService sales(session());
    // Every invoice is dated 2026-06-01 with one line at the given price. Only the due date
    // decides the bucket, and the expected totals equal the prices.
    const auto invoice = [&](std::int64_t customer, Date due, const char* price) {
        return sales
            .create_sales_invoice(
                company_id_, {.financial_year_id = fy_id_,
                              .customer_id = customer,
                              .warehouse_id = warehouse_,
                              .invoice_date = Date(2026, 6, 1),
                              .items = {{.product_id = bag_, .unit_price = Decimal::parse(price)}},
                              .due_date = due})
            .id;
    };
    invoice(local_customer_, Date(2027, 1, 5), "100");          // not yet due: 0-30
    // Due 2026-12-01 is exactly 30 days late and stays in the 0-30 bucket, as does the invoice not
    // yet due, so that bucket holds 100 + 200 = 300.
    invoice(local_customer_, Date(2026, 12, 1), "200");         // 30 days: 0-30
    invoice(local_customer_, Date(2026, 11, 30), "300");        // 31 days: 31-60
    invoice(local_customer_, Date(2026, 10, 1), "400");         // 91 days: 90+
    invoice(outstation_customer_, Date(2026, 10, 31), "1000");  // 61 days: 61-90
    // This invoice would put 5000 more in Far Away's 61-90 bucket, but it is cancelled, so the
    // total stays at 1000.
    const auto cancelled = invoice(outstation_customer_, Date(2026, 10, 31), "5000");
    sales.cancel_sales_invoice(company_id_, cancelled);
    session().commit();

    CustomersPage page(context_for("admin"));
    const auto aging = by_first_column(*page.aging_table);
    ASSERT_EQ(aging.size(), 2u);
    const Record& local = aging.at("Local Mart");
    // 100 + 200 + 300 + 400 = 1000, split 300 / 300 / 0 / 400 across the buckets.
    EXPECT_EQ(local.value("Total Due (₹)").toString(), "₹ 1,000.00");
    EXPECT_EQ(local.value("0-30 Days").toString(), "₹ 300.00");
    EXPECT_EQ(local.value("31-60 Days").toString(), "₹ 300.00");
    EXPECT_EQ(local.value("61-90 Days").toString(), "₹ 0.00");
    EXPECT_EQ(local.value("90+ Days").toString(), "₹ 400.00");
    const Record& far = aging.at("Far Away");
    EXPECT_EQ(far.value("Total Due (₹)").toString(), "₹ 1,000.00");
    EXPECT_EQ(far.value("61-90 Days").toString(), "₹ 1,000.00");
    // The directory shows the same open balances (the cancelled invoice not counted).
    const auto directory = by_first_column(*page.directory_table);
    EXPECT_EQ(directory.at("CUST-00001").value("Outstanding (₹)").toString(), "₹ 1,000.00");
    EXPECT_EQ(directory.at("CUST-00002").value("Outstanding (₹)").toString(), "₹ 1,000.00");

    // What is owed on purchase bills shows on the suppliers page.
    PurchaseService(session()).create_purchase_invoice(
        company_id_,
        {.financial_year_id = fy_id_,
         .supplier_id = supplier_,
         .warehouse_id = warehouse_,
         .bill_date = Date(2026, 7, 1),
         .items = {{.product_id = bag_, .quantity = Decimal(3), .unit_price = Decimal(60)}}});
    session().commit();
    SuppliersPage suppliers(context_for("admin"));
    EXPECT_EQ(suppliers.directory_table->all_data()[0].value("Outstanding Due (₹)").toString(),
              "₹ 180.00");
}

// select_record clears the search, switches to the directory tab, pages to the party and selects
// it. A party of the other kind or an unknown id is reported as not found.
TEST_F(PartyPagesTest, SelectRecordBringsThePartyIntoViewOrSaysItIsNotThere) {
    PartyService parties(session());
    std::int64_t last_customer = 0;
    // Thirty extra customers named "Zeta 00" to "Zeta 29", so with the two fixture customers the
    // list spans two pages.
    for (int i = 0; i < 30; ++i) {
        last_customer = parties
                            .create_customer(company_id_,
                                             {.name = QString("Zeta %1").arg(i, 2, 10, QChar('0'))})
                            .id;
    }
    session().commit();
    CustomersPage customers(context_for("admin"));
    SuppliersPage suppliers(context_for("admin"));
    // Starting on the ageing tab with a search typed shows that select_record undoes both.
    customers.tabs->setCurrentIndex(CustomersPage::AGING_TAB);
    customers.directory_table->search_box()->setText("Local");

    // In name order "Zeta 29" is row 32 of 32, which is on page 2.
    EXPECT_TRUE(customers.select_record("customer", last_customer));  // "Zeta 29", row 32 of 32
    EXPECT_EQ(customers.tabs->currentIndex(), CustomersPage::DIRECTORY_TAB);
    EXPECT_EQ(customers.directory_table->search_box()->text(), "");
    EXPECT_EQ(customers.directory_table->current_page(), 2);
    auto selected = customers.directory_table->get_selected_ids();
    EXPECT_EQ(selected, QList<qint64>({last_customer}));

    // A customer made after the last refresh is found too.
    const auto fresh = parties.create_customer(company_id_, {.name = "Aaron"}).id;
    session().commit();
    EXPECT_TRUE(customers.select_record("customer", fresh));
    EXPECT_EQ(customers.directory_table->current_page(), 1);
    EXPECT_EQ(customers.directory_table->get_selected_ids(), QList<qint64>({fresh}));

    // A customers page declines a supplier id and an unknown customer id alike.
    EXPECT_FALSE(customers.select_record("supplier", supplier_));
    EXPECT_FALSE(customers.select_record("customer", 999999));
    EXPECT_TRUE(suppliers.select_record("supplier", supplier_));
    EXPECT_EQ(suppliers.directory_table->get_selected_ids(), QList<qint64>({supplier_}));
    EXPECT_FALSE(suppliers.select_record("customer", local_customer_));
}

// The dialog opens with focus on the name because the code is already filled in. Tab walks the
// fields in order, and Return saves.
TEST_F(PartyPagesTest, TheFormIsUsableFromTheKeyboard) {
    test::PromptsScope prompts;
    PartyDialog d(session(), company_id_, "Customer");
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(QApplication::focusWidget(), d.name_edit);  // the code is proposed already
    // Tab walks the form top to bottom, through the address box as well.
    const QList<QWidget*> fields{
        d.code_edit,  d.name_edit,    d.phone_edit,        d.email_edit, d.tax_edit,
        d.state_edit, d.address_edit, d.credit_limit_spin, d.terms_spin, d.opening_balance_spin};
    // Maps focus inside a compound widget, such as a spin box's editor, back to the field that
    // owns it.
    const auto focused_field = [&]() -> QWidget* {
        QWidget* f = QApplication::focusWidget();
        for (QWidget* field : fields) {
            if (field == f || field->isAncestorOf(f)) return field;
        }
        return f;
    };
    // The walk starts from the code field, not from the name where focus opened.
    d.code_edit->setFocus();
    QList<QWidget*> order{focused_field()};
    for (int i = 1; i < fields.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << focused_field();
    }
    EXPECT_EQ(order, fields);
    // Tab moved focus out of the address box instead of being typed into it.
    EXPECT_EQ(d.address_edit->toPlainText(), "");
    // Enter in a field saves.
    d.name_edit->setFocus();
    QTest::keyClicks(d.name_edit, "Keyboard Kart");
    // Return in a line edit triggers the default save, which accepts the dialog and writes the
    // customer.
    QTest::keyClick(d.name_edit, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(customers_named("Keyboard Kart"), 1);
}

// The standard registry builds real page classes for these names, and each one can select a
// fixture record.
TEST_F(PartyPagesTest, TheStandardPagesIncludeCustomersSuppliersAndInventory) {
    const PageRegistry registry = PageRegistry::standard();
    const auto context = context_for("admin");
    std::unique_ptr<Page> customers(registry.create("customers", context, nullptr));
    std::unique_ptr<Page> suppliers(registry.create("suppliers", context, nullptr));
    std::unique_ptr<Page> inventory(registry.create("inventory", context, nullptr));
    EXPECT_NE(dynamic_cast<CustomersPage*>(customers.get()), nullptr);
    EXPECT_NE(dynamic_cast<SuppliersPage*>(suppliers.get()), nullptr);
    EXPECT_NE(dynamic_cast<InventoryPage*>(inventory.get()), nullptr);
    EXPECT_TRUE(customers->select_record("customer", outstation_customer_));
    EXPECT_TRUE(inventory->select_record("product", pen_));
}

}  // namespace
}  // namespace orv
