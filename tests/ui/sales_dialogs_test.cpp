#include <gtest/gtest.h>

#include "app/services/party_service.h"
#include "app/ui/dialogs/new_financial_year_dialog.h"
#include "app/ui/dialogs/new_quotation_dialog.h"
#include "app/ui/dialogs/new_sales_invoice_dialog.h"
#include "sales_fixture.h"
#include "ui_test_support.h"

namespace orv {
namespace {

using test::pick;

class SalesDialogTest : public test::SalesFixture {};

TEST_F(SalesDialogTest, RefusedInputKeepsTheDialogOpenAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(NewSalesInvoiceDialog*)> fill;
        const char* kind;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"no customer",
         [](NewSalesInvoiceDialog* d) { pick(d->line_table->product_box(0), "bag"); }, "warning",
         "Validation Error", "Please select a customer and warehouse."},
        {"unknown customer text",
         [](NewSalesInvoiceDialog* d) { pick(d->customer_combo, "nobody"); }, "warning",
         "Validation Error", "Please select a customer and warehouse."},
        {"no warehouse chosen",
         [](NewSalesInvoiceDialog* d) {
             pick(d->customer_combo, "local");
             d->warehouse_combo->setCurrentIndex(-1);
         },
         "warning", "Validation Error", "Please select a customer and warehouse."},
        {"no product on any line",
         [](NewSalesInvoiceDialog* d) { pick(d->customer_combo, "local"); }, "critical", "Error",
         "Failed to create sales invoice: Sales invoice must contain at least one line item."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PromptsScope prompts;
        NewSalesInvoiceDialog d(session(), company_id_, fy_id_, access());
        d.show();
        c.fill(&d);
        d.save_button->click();
        ASSERT_FALSE(prompts->shown.empty());
        EXPECT_EQ(prompts->shown.back().kind, c.kind);
        EXPECT_EQ(prompts->last_title(), c.title);
        EXPECT_EQ(prompts->last_text(), c.text);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.created_invoice());
        EXPECT_FALSE(session().in_transaction());
        EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 0);
    }
}

TEST_F(SalesDialogTest, SellingMoreThanTheStockAsksFirst) {
    struct Case {
        const char* name;
        const char* stock_after_top_up;
        std::vector<double> quantities;  // lines of Pen
        bool answer_yes;
        bool asked;
        bool posted;
    };
    const Case cases[] = {
        {"enough stock", "5", {2}, false, false, true},
        {"exactly the stock", "2", {2}, false, false, true},
        {"short, user stops", "1", {2}, false, true, false},
        {"short, user posts", "1", {2}, true, true, true},
        {"two lines together exceed", "3", {2, 2}, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stock_up(pen_,
                 (Decimal::parse(c.stock_after_top_up) - on_hand(pen_)).to_qstring().toUtf8());
        test::PromptsScope prompts;
        prompts->answer_yes = c.answer_yes;
        const auto before = count("SELECT count(*) FROM sales_invoices");
        NewSalesInvoiceDialog d(session(), company_id_, fy_id_, access());
        pick(d.customer_combo, "local");
        for (std::size_t i = 0; i < c.quantities.size(); ++i) {
            const int row = i == 0 ? 0 : d.line_table->add_line();
            pick(d.line_table->product_box(row), "pen");
            d.line_table->quantity_box(row)->setValue(c.quantities[i]);
        }
        d.save_button->click();
        const bool asked =
            !prompts->shown.empty() && prompts->shown.front().title == "Insufficient Stock";
        EXPECT_EQ(asked, c.asked);
        if (asked) {
            EXPECT_TRUE(prompts->shown.front().text.startsWith("Main does not hold enough of:"));
        }
        EXPECT_EQ(count("SELECT count(*) FROM sales_invoices") - before, c.posted ? 1 : 0);
        EXPECT_EQ(d.result() == QDialog::Accepted, c.posted);
    }
}

TEST_F(SalesDialogTest, AZeroValueInvoiceAsksBeforeItTakesANumber) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        test::PromptsScope prompts;
        prompts->answer_yes = answer;
        const auto before = count("SELECT count(*) FROM sales_invoices");
        NewSalesInvoiceDialog d(session(), company_id_, fy_id_, access());
        pick(d.customer_combo, "local");
        pick(d.line_table->product_box(0), "repair");
        d.line_table->rate_box(0)->setValue(0);
        d.save_button->click();
        ASSERT_FALSE(prompts->shown.empty());
        EXPECT_EQ(prompts->shown.front().kind, "question");
        EXPECT_EQ(prompts->shown.front().title, "Zero-Value Invoice");
        EXPECT_TRUE(prompts->shown.front().text.contains("₹ 0.00"))
            << prompts->shown.front().text.toStdString();
        EXPECT_EQ(count("SELECT count(*) FROM sales_invoices") - before, answer ? 1 : 0);
    }
    // An invoice with a value is not asked about.
    test::PromptsScope prompts;
    NewSalesInvoiceDialog d(session(), company_id_, fy_id_, access());
    pick(d.customer_combo, "local");
    pick(d.line_table->product_box(0), "repair");
    d.save_button->click();
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(SalesDialogTest, TypedFiguresAreKeptAndWhatIsOutOfRangeIsMarked) {
    stock_up(pen_, "30000");
    test::PromptsScope prompts;
    NewSalesInvoiceDialog d(session(), company_id_, fy_id_, access());
    pick(d.customer_combo, "local");
    pick(d.line_table->product_box(0), "pen");
    DocumentLineTable* lines = d.line_table;
    struct Case {
        QDoubleSpinBox* box;
        const char* typed;
        double kept;
        bool invalid;
    };
    const Case cases[] = {
        {lines->discount_box(0), "150", 150, true},
        {lines->discount_box(0), "12.5", 12.5, false},
        {lines->quantity_box(0), "20000", 20000, false},
        {lines->quantity_box(0), "0", 0, true},
        {lines->quantity_box(0), "2", 2, false},
        {lines->rate_box(0), "25000000", 25000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        c.box->selectAll();
        QTest::keyClicks(c.box, c.typed);
        c.box->interpretText();
        EXPECT_DOUBLE_EQ(c.box->value(), c.kept);
        EXPECT_EQ(c.box->property("invalid").toBool(), c.invalid);
    }
    lines->discount_box(0)->setValue(150);
    EXPECT_TRUE(lines->total_label(0)->text().contains("discount must be between 0 and 100"));
    d.save_button->click();
    EXPECT_EQ(prompts->last_text(),
              "Failed to create sales invoice: Line 1: the discount must be between 0 and 100 "
              "percent.");
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 0);
}

TEST_F(SalesDialogTest, ADateOutsideEveryYearOffersToCreateTheYear) {
    struct Case {
        const char* user;
        bool answer_yes;
        const char* kind;  // of the first prompt
        bool posted;
    };
    const Case cases[] = {
        {"cashier", true, "warning", false},  // may not manage settings: told whom to ask
        {"admin", false, "question", false},
        {"admin", true, "question", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + (c.answer_yes ? " yes" : " no"));
        test::PromptsScope prompts;
        prompts->answer_yes = c.answer_yes;
        NewSalesInvoiceDialog d(session(), company_id_, fy_id_, access(c.user));
        d.invoice_date_edit->setDate(QDate(2027, 5, 10));  // typed, not cut to the year
        EXPECT_EQ(d.invoice_date_edit->date(), QDate(2027, 5, 10));
        EXPECT_EQ(d.date_error_label->text(), "No financial year contains 10-05-2027.");
        pick(d.customer_combo, "local");
        pick(d.line_table->product_box(0), "repair");
        bool year_dialog = false;
        if (c.posted) {
            test::when_modal<NewFinancialYearDialog>([&](NewFinancialYearDialog* y) {
                year_dialog = true;
                EXPECT_EQ(y->name_edit->text(), "2027-28");
                y->save_button->click();
            });
        }
        d.save_button->click();
        ASSERT_FALSE(prompts->shown.empty());
        EXPECT_EQ(prompts->shown.front().kind, c.kind);
        EXPECT_EQ(prompts->shown.front().title, "No Financial Year");
        EXPECT_TRUE(prompts->shown.front().text.startsWith(
            "No financial year of this company contains the invoice date 10-05-2027."));
        EXPECT_TRUE(prompts->shown.front().text.contains("2027-28"));
        EXPECT_EQ(year_dialog, c.posted);
        EXPECT_EQ(d.result() == QDialog::Accepted, c.posted);
        if (c.posted) {
            ASSERT_TRUE(d.created_invoice());
            EXPECT_EQ(count("SELECT count(*) FROM financial_years WHERE name = '2027-28' AND "
                            "start_date = '2027-04-01' AND is_current = 0"),
                      1);
            EXPECT_EQ(count("SELECT financial_year_id FROM sales_invoices WHERE invoice_date = "
                            "'2027-05-10'"),
                      count("SELECT id FROM financial_years WHERE name = '2027-28'"));
            EXPECT_TRUE(d.date_error_label->text().isEmpty());
        }
    }
}

TEST_F(SalesDialogTest, ProductsAreFoundByNameSkuOrBarcode) {
    InventoryService(session()).create_product(company_id_,
                                               {.financial_year_id = fy_id_,
                                                .name = "Notebook A5",
                                                .unit_id = unit_,
                                                .barcode = QString("8901234567890"),
                                                .selling_price = Decimal::parse("45")});
    session().commit();
    NewQuotationDialog d(session(), company_id_, fy_id_, access());
    SearchableComboBox* box = d.line_table->product_box(0);
    struct Case {
        QString typed;
        QString chosen;  // "" for nothing chosen
    };
    const Case cases[] = {
        {"8901234567890", "Notebook A5 (₹ 45.00)"},  // scanned barcode
        {sku(pen_).toLower(), "Pen (₹ 499.99)"},     // SKU in any case
        {"REPAIR", "Repair (₹ 500.00)"},             // whole name
        {"note", "Notebook A5 (₹ 45.00)"},           // the only name holding it
        {"a", "Notebook A5 (₹ 45.00)"},              // several match: the choice stays
        {"no such thing", "Notebook A5 (₹ 45.00)"},
        {"", ""},  // emptied: nothing chosen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        pick(box, c.typed);
        EXPECT_EQ(box->currentText(), c.chosen);
        EXPECT_EQ(d.line_table->product_at(0) != nullptr, !c.chosen.isEmpty());
    }
    EXPECT_EQ(d.line_table->rate_box(0)->value(), 45.0);
}

TEST_F(SalesDialogTest, KeyboardEntryRunsThroughTheLinesAndEnterNeverSaves) {
    test::PromptsScope prompts;
    NewSalesInvoiceDialog d(session(), company_id_, fy_id_, access());
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    DocumentLineTable* t = d.line_table;
    pick(d.customer_combo, "local");
    const auto focus_is = [](QWidget* w) {
        QWidget* f = QApplication::focusWidget();
        return f == w || w->isAncestorOf(f);
    };

    // Enter in an ordinary field does not press the save button.
    d.po_ref_edit->setFocus();
    QTest::keyClick(d.po_ref_edit, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());

    // Tab runs from the header into the line, through its fields, then on.
    const std::vector<QWidget*> tab_chain = {t->product_box(0), t->quantity_box(0), t->rate_box(0),
                                             t->discount_box(0), d.add_line_button};
    for (QWidget* expected : tab_chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(focus_is(expected)) << QApplication::focusWidget()->metaObject()->className();
    }

    // Enter moves through the fields; in the last one it adds a line.
    t->focus_cell(0, DocumentLineTable::PRODUCT);
    QTest::keyClicks(QApplication::focusWidget(), sku(pen_));
    t->product_box(0)->completer()->popup()->hide();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(t->product_box(0)->currentText(), "Pen (₹ 499.99)");
    EXPECT_TRUE(focus_is(t->quantity_box(0)));
    QTest::keyClicks(QApplication::focusWidget(), "3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(t->quantity_box(0)->value(), 3.0);
    EXPECT_TRUE(focus_is(t->rate_box(0)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(focus_is(t->discount_box(0)));
    QTest::keyClicks(QApplication::focusWidget(), "5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(t->discount_box(0)->value(), 5.0);
    ASSERT_EQ(t->line_count(), 2);
    EXPECT_TRUE(focus_is(t->product_box(1)));
    // A new line starts empty: pressing on through it posts nothing by accident.
    EXPECT_EQ(t->product_at(1), nullptr);
    EXPECT_EQ(t->items().size(), 1u);
    // The new line's fields follow in the Tab order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(focus_is(t->quantity_box(1)));

    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 0);

    // Enter on the focused save button does press it.
    stock_up(pen_, "3");
    d.save_button->setFocus();
    QTest::keyClick(d.save_button, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 1);
}

TEST_F(SalesDialogTest, RemovingALineKeepsEachRateWithItsOwnLine) {
    NewQuotationDialog d(session(), company_id_, fy_id_, access());
    DocumentLineTable* t = d.line_table;
    t->add_line();
    t->add_line();
    pick(t->product_box(0), "pen");
    pick(t->product_box(1), "repair");
    pick(t->product_box(2), "pen");
    t->rate_box(2)->setValue(450);
    t->setCurrentCell(0, 0);
    d.remove_line_button->click();
    ASSERT_EQ(t->line_count(), 2);
    pick(t->product_box(0), "bag");
    EXPECT_EQ(t->rate_box(0)->value(), 100.40);
    EXPECT_EQ(t->rate_box(1)->value(), 450.0);
    // The last line stays.
    d.remove_line_button->click();
    d.remove_line_button->click();
    EXPECT_EQ(t->line_count(), 1);
}

TEST_F(SalesDialogTest, ThePlaceOfSupplyFollowsTheCustomerAndTheInterStateBoxFollowsIt) {
    PartyService parties(session());
    struct Case {
        const char* name;
        const char* state;
        const char* gstin;
        const char* place;
        bool interstate;
    };
    const Case cases[] = {
        {"same state, other spelling", "  MAHARASHTRA ", "", "27 - Maharashtra", false},
        {"other state", "Goa", "", "30 - Goa", true},
        {"GSTIN of another state, no state", "", "29ABCDE1234F1ZW", "29 - Karnataka", true},
        {"GSTIN of this state", "", "27ABCDE1234F1Z0", "27 - Maharashtra", false},
        {"GSTIN decides over a stale state", "Karnataka", "27ABCDE1234F1Z0", "27 - Maharashtra",
         false},
        // Nothing to tell the customer's state by: the company's own.
        {"unknown state name", "Atlantis", "", "27 - Maharashtra", false},
        {"nothing known", "", "", "27 - Maharashtra", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewCustomer nc{.name = c.name};
        if (*c.state) nc.state = c.state;
        if (*c.gstin) nc.tax_number = c.gstin;
        parties.create_customer(company_id_, nc);
        session().commit();
        NewSalesInvoiceDialog d(session(), company_id_, fy_id_, access());
        // Before a customer is chosen: the company's state.
        EXPECT_EQ(d.place_of_supply_combo->currentText(), "27 - Maharashtra");
        pick(d.place_of_supply_combo, c.interstate ? "27" : "goa");
        pick(d.customer_combo, c.name);
        EXPECT_EQ(d.place_of_supply_combo->currentText(), c.place);
        EXPECT_EQ(d.interstate_check->isChecked(), c.interstate);
        // The box follows the place of supply, not the user.
        EXPECT_FALSE(d.interstate_check->isEnabled());
    }

    // The user changes the place of supply: the split of the tax follows at
    // once, and the invoice keeps what was chosen.
    stock_up(pen_, "5");
    test::PromptsScope prompts;
    NewSalesInvoiceDialog d(session(), company_id_, fy_id_, access());
    pick(d.customer_combo, "local");
    pick(d.line_table->product_box(0), "pen");
    EXPECT_EQ(d.line_table->preview().totals.igst_amount.to_qstring(), "0.0000");
    pick(d.place_of_supply_combo, "tamil");
    EXPECT_EQ(d.place_of_supply(), QString("33"));
    EXPECT_TRUE(d.interstate_check->isChecked());
    EXPECT_EQ(d.line_table->preview().totals.igst_amount.to_qstring(), "89.9982");
    EXPECT_TRUE(d.line_table->total_label(0)->text().contains("IGST ₹ 90.00"));
    pick(d.place_of_supply_combo, "07");
    EXPECT_EQ(d.place_of_supply_combo->currentText(), "07 - Delhi");
    pick(d.place_of_supply_combo, "maharashtra");
    EXPECT_FALSE(d.interstate_check->isChecked());
    EXPECT_EQ(d.line_table->preview().totals.cgst_amount.to_qstring(), "44.9991");
    pick(d.place_of_supply_combo, "Kerala");
    d.save_button->click();
    ASSERT_TRUE(d.created_invoice());
    const auto inv =
        select_first<SalesInvoice>(session(), "WHERE id = ?", {d.created_invoice()->id});
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->place_of_supply.value_or(""), "32");
    EXPECT_TRUE(inv->is_interstate);
    EXPECT_EQ(inv->igst_amount.to_qstring(), "89.9982");
}

TEST_F(SalesDialogTest, WithoutTheCompanysStateTheUserTicksTheInterStateBox) {
    session().execute("UPDATE companies SET tax_identifier = NULL, state = NULL WHERE id = ?",
                      {company_id_});
    session().commit();
    stock_up(bag_, "5");
    test::PromptsScope prompts;
    NewSalesInvoiceDialog d(session(), company_id_, fy_id_, access());
    EXPECT_TRUE(d.interstate_check->isEnabled());
    pick(d.customer_combo, "local");
    EXPECT_EQ(d.place_of_supply_combo->currentText(), "27 - Maharashtra");
    pick(d.line_table->product_box(0), "bag");
    d.interstate_check->setChecked(true);
    d.save_button->click();
    ASSERT_TRUE(d.created_invoice());
    EXPECT_TRUE(d.created_invoice()->is_interstate);
    EXPECT_EQ(d.created_invoice()->place_of_supply.value_or(""), "27");
}

}  // namespace
}  // namespace orv
