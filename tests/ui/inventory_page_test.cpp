/*
 * Tests the inventory page and its product dialog against a provisioned book that already holds
 * three products, Bag, Pen and Repair. The fixture builds that book and then adds a Stationery
 * category and a Kilograms unit. Its helpers read a product's row, find a products-tab record by
 * SKU, and post stock movements through the inventory service. Each test drives a dialog, either
 * directly or through test::when_modal, which handles the modal a page is about to open. It then
 * checks the database rows, the prompts captured by PromptsScope, the page's toasts, and the rows
 * of the products and ledger tabs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/database/record_mapping.h"
#include "app/services/inventory_service.h"
#include "app/services/sales_service.h"
#include "app/ui/dialogs/new_sales_invoice_dialog.h"
#include "app/ui/dialogs/product_dialog.h"
#include "app/ui/pages/inventory_page.h"
#include "master_pages_fixture.h"
#include "support/provisioned_book.h"
#include "ui_test_support.h"

namespace orv {
namespace {

// Counts the tax rates it offers, so without the provisioned ones.
class InventoryPageTest : public test::MasterPagesTest {
protected:
    void SetUp() override {
        {
            // chart_only lives only in this inner block, so it is in force while the base fixture
            // builds the book and is gone before this fixture adds its own records.
            test::CompanyYearChartOnly chart_only;
            MasterPagesTest::SetUp();
        }
        // The category and unit are committed here, so each test starts with no open transaction
        // and the pages it builds can read them.
        InventoryService inventory(session());
        stationery_ = inventory.create_category(company_id_, "Stationery").id;
        kg_ = inventory.create_unit(company_id_, "Kilograms", "KG", true).id;
        session().commit();
    }

    Product product(std::int64_t id) {
        // Reads the committed row straight from the database, so assertions see what was saved and
        // not what a table or dialog shows.
        return *select_first<Product>(session(), "WHERE id = ?", {id});
    }
    // The products tab's record of the product with that SKU.
    static Record listed(const InventoryPage& page, const QString& sku) {
        // Linear scan of the tab's rows. When no SKU matches, it returns an empty Record, so a
        // missing product shows up as failed value comparisons rather than a crash.
        for (const auto& r : page.products_table->all_data()) {
            if (r.value("SKU").toString() == sku) return r;
        }
        return {};
    }
    void move_stock(std::int64_t product_id, const char* in, const char* out) {
        // Every movement is posted as a Purchase In dated 2026-05-01 in the fixture's warehouse,
        // at rate 10, whether it adds or removes stock. Quantities are parsed from strings, so
        // "2.5" arrives exactly. For example, move_stock(pen_, "4", "0") leaves Pen holding 4 PCS
        // worth ₹ 40.00.
        InventoryService(session()).record_stock_movement(company_id_,
                                                          {.financial_year_id = fy_id_,
                                                           .product_id = product_id,
                                                           .warehouse_id = warehouse_,
                                                           .transaction_date = Date(2026, 5, 1),
                                                           .transaction_type = "Purchase In",
                                                           .voucher_type = "Purchase Invoice",
                                                           .quantity_in = Decimal::parse(in),
                                                           .quantity_out = Decimal::parse(out),
                                                           .unit_rate = Decimal(10)});
        // Committed so that a page or dialog built afterwards reads the movement.
        session().commit();
    }

    // Ids of the category and unit created in SetUp. Several tests pick them in the dialog's
    // combos.
    std::int64_t stationery_ = 0, kg_ = 0;
};

TEST_F(InventoryPageTest, ANewProductIsSavedWithItsOpeningStockAndListedInBothTabs) {
    test::PromptsScope prompts;
    InventoryPage page(context_for("inventory_manager"));
    QString proposed;
    // The first pass only reads the proposed SKU and cancels, so the second open must propose the
    // same number again.
    test::when_modal<ProductDialog>([&](ProductDialog* d) {
        proposed = d->sku_edit->text();
        d->cancel_button->click();
    });
    page.open_new_product();
    EXPECT_EQ(proposed, "SKU-00004");  // the fixture's three products drew 1 to 3

    test::when_modal<ProductDialog>([&](ProductDialog* d) {
        EXPECT_EQ(d->windowTitle(), "New Product");
        EXPECT_EQ(d->sku_edit->text(), proposed);
        EXPECT_EQ(d->category_combo->itemText(0), "-- Select Category --");
        EXPECT_EQ(d->tax_combo->itemText(0), "None / Exempt (0%)");
        EXPECT_EQ(d->unit_combo->itemText(0), "Pieces (PCS)");
        EXPECT_NE(d->tax_combo->findText("GST 18% (18.000%)"), -1);
        // The name and HSN are padded with spaces to check that saving trims them: "  Notebook A5
        // " is stored as "Notebook A5" and " 4820 " as "4820".
        d->name_edit->setText("  Notebook A5 ");
        d->category_combo->setCurrentIndex(d->category_combo->findText("Stationery"));
        d->tax_combo->setCurrentIndex(d->tax_combo->findText("GST 18% (18.000%)"));
        d->hsn_edit->setText(" 4820 ");
        d->purchase_price_spin->setValue(100);
        d->selling_price_spin->setValue(149.5);
        d->reorder_level_spin->setValue(10);
        d->opening_stock_spin->setValue(5);
        d->save_button->click();
    });
    page.open_new_product();
    EXPECT_EQ(test::last_toast_text(&page), "success: Product created successfully!");

    // count() is used here for the query's single value, which is the new product's id rather than
    // a count.
    const auto id = count("SELECT id FROM products WHERE sku = 'SKU-00004'");
    const Product p = product(id);
    EXPECT_EQ(p.name, "Notebook A5");
    EXPECT_EQ(p.unit_id, unit_);
    EXPECT_EQ(p.category_id, stationery_);
    EXPECT_EQ(p.tax_rate_id, gst18_);
    EXPECT_EQ(p.hsn_code, "4820");
    // No barcode was entered, so the stored barcode equals the SKU.
    EXPECT_EQ(p.barcode, "SKU-00004");
    EXPECT_EQ(p.purchase_price.to_qstring(), "100.0000");
    EXPECT_EQ(p.selling_price.to_qstring(), "149.5000");
    EXPECT_EQ(p.reorder_level.to_qstring(), "10.0000");
    EXPECT_EQ(p.opening_quantity.to_qstring(), "5.0000");
    // The opening rate comes from the purchase price, so the opening value is 5 × 100 = 500.
    EXPECT_EQ(p.opening_rate.to_qstring(), "100.0000");
    EXPECT_EQ(p.opening_value.to_qstring(), "500.0000");
    // The save has committed or rolled back. Nothing is left open.
    EXPECT_FALSE(session().in_transaction());

    const Record r = listed(page, "SKU-00004");
    EXPECT_EQ(r.value("Product Name").toString(), "Notebook A5");
    EXPECT_EQ(r.value("Category").toString(), "Stationery");
    // The quantity is shown without trailing zeros ("5.0000" becomes "5"), followed by the unit's
    // code.
    EXPECT_EQ(r.value("Stock Qty").toString(), "5 PCS");
    EXPECT_EQ(r.value("Cost (₹)").toString(), "₹ 100.00");
    EXPECT_EQ(r.value("Price (₹)").toString(), "₹ 149.50");
    EXPECT_EQ(r.value("Tax Rate").toString(), "18.000%");
    EXPECT_EQ(r.value("Status").toString(), "Low");  // 5 on hand, reorder at 10

    // The opening stock is the only movement in this book, so the ledger holds exactly one row.
    ASSERT_EQ(page.ledger_table->all_data().size(), 1);
    const Record& row = page.ledger_table->all_data()[0];
    EXPECT_EQ(row.value("Transaction Type").toString(), "Opening Stock");
    EXPECT_EQ(row.value("Product").toString(), "Notebook A5");
    EXPECT_EQ(row.value("Warehouse").toString(), "Main");
    EXPECT_EQ(row.value("Qty In").toString(), "5");
    EXPECT_EQ(row.value("Qty Out").toString(), "-");
    EXPECT_EQ(row.value("Rate (₹)").toString(), "₹ 100.00");
    EXPECT_EQ(row.value("Total Value (₹)").toString(), "₹ 500.00");
    EXPECT_EQ(row.value("Ref #").toString(), "OPENING");
    // The note stays hidden while the ledger is under its row limit.
    EXPECT_TRUE(page.ledger_note->isHidden());

    // A new dialog proposes SKU-00005, which shows that the saved product used up number 4.
    ProductDialog next(session(), company_id_, fy_id_);
    EXPECT_EQ(next.sku_edit->text(), "SKU-00005");
}

TEST_F(InventoryPageTest, MissingSkuNameOrUnitIsRefusedAndTheDialogStaysOpen) {
    struct Case {
        const char* what;
        const char* sku;
        const char* name;
        bool unit;
    };
    // A SKU of three spaces is refused like an empty one, so trimming happens before the
    // required-field check.
    const Case cases[] = {{"no SKU", "   ", "Ink", true},
                          {"no name", "INK-1", "", true},
                          {"no unit", "INK-1", "Ink", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::PromptsScope prompts;
        ProductDialog d(session(), company_id_, fy_id_);
        d.show();
        d.sku_edit->setText(c.sku);
        d.name_edit->setText(c.name);
        // Index -1 leaves the unit combo with no selection. Otherwise it starts on its first unit,
        // Pieces.
        if (!c.unit) d.unit_combo->setCurrentIndex(-1);
        d.save_button->click();
        ASSERT_EQ(prompts->shown.size(), 1u);
        EXPECT_EQ(prompts->last_title(), "Validation Error");
        EXPECT_EQ(prompts->last_text(), "Please fill in SKU, Product Name, and Unit.");
        EXPECT_TRUE(d.isVisible());
        // Still only the fixture's three products: the refusal wrote nothing.
        EXPECT_EQ(count("SELECT count(*) FROM products"), 3);
    }
    // A selling price of zero is fine; Enter in a field saves.
    test::PromptsScope prompts;
    ProductDialog d(session(), company_id_, fy_id_);
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // The SKU is filled in on opening, so focus starts on the name.
    EXPECT_EQ(QApplication::focusWidget(), d.name_edit);  // the SKU is proposed already
    QTest::keyClicks(d.name_edit, "Free Sample");
    // Return in a line edit saves. No price was set, so this also shows that a selling price of
    // zero passes validation.
    QTest::keyClick(d.name_edit, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(count("SELECT count(*) FROM products WHERE name = 'Free Sample' AND "
                    "selling_price = 0"),
              1);
}

TEST_F(InventoryPageTest, WrongHsnOrNegativeFiguresAreShownBesideTheFieldNotChanged) {
    test::PromptsScope prompts;
    ProductDialog d(session(), company_id_, fy_id_);
    d.show();
    d.name_edit->setText("Ink");
    // Five digits fits none of the allowed lengths of 4, 6 or 8.
    d.hsn_edit->setText("48201");
    // setText does not emit editingFinished, so the signal is emitted by hand to run the check
    // made when leaving the field.
    emit d.hsn_edit->editingFinished();
    EXPECT_TRUE(d.hsn_error_label->text().contains("4, 6 or 8 digits"));
    d.save_button->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    // The label clears on the corrected text alone, without a new editingFinished.
    d.hsn_edit->setText("482010");
    EXPECT_TRUE(d.hsn_error_label->text().isEmpty());

    // A negative opening stock stays as typed and is refused beside its field.
    d.opening_stock_spin->selectAll();
    // Typing the keys, rather than calling setValue, checks that the spin box takes a minus sign.
    // interpretText then turns the typed text into its value.
    QTest::keyClicks(d.opening_stock_spin, "-5");
    d.opening_stock_spin->interpretText();
    EXPECT_DOUBLE_EQ(d.opening_stock_spin->value(), -5);
    EXPECT_EQ(d.number_error_label(d.opening_stock_spin)->text(),
              "The opening stock cannot be negative.");
    d.save_button->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(count("SELECT count(*) FROM products WHERE name = 'Ink'"), 0);
    // Large figures are kept, not stopped at a ceiling.
    d.opening_stock_spin->setValue(250000);
    d.selling_price_spin->setValue(25000000);
    EXPECT_TRUE(d.number_error_label(d.opening_stock_spin)->text().isEmpty());
    d.save_button->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(count("SELECT count(*) FROM products WHERE name = 'Ink' AND hsn_code = '482010' AND "
                    "opening_quantity = 250000 AND selling_price = 25000000"),
              1);
}

TEST_F(InventoryPageTest, AnSkuHeldByAnotherProductIsRefusedAndNothingChanges) {
    InventoryService inventory(session());
    // This product is created and then soft-deleted, so its SKU stays taken by a deleted record
    // and the message names it as "(deleted)".
    const auto gone = inventory
                          .create_product(company_id_, {.financial_year_id = fy_id_,
                                                        .sku = "OLD-SKU",
                                                        .name = "Retired",
                                                        .unit_id = unit_})
                          .id;
    inventory.delete_product(company_id_, gone);
    session().commit();
    const QString pen_sku = product(pen_).sku;
    struct Case {
        const char* what;
        bool edit;
        QString sku;
        QString message;
    };
    const Case cases[] = {
        {"new with a deleted product's SKU", false, "OLD-SKU",
         "Failed to save product: The SKU 'OLD-SKU' is already used by product 'Retired' "
         "(deleted)."},
        {"new with a live SKU", false, pen_sku,
         "Failed to save product: The SKU '" + pen_sku + "' is already used by product 'Pen'."},
        {"edit to a live SKU", true, pen_sku,
         "Failed to save product: The SKU '" + pen_sku + "' is already used by product 'Pen'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::PromptsScope prompts;
        // Row counts of products, stock ledger and audit logs are summed into one figure. Any row
        // the failed save wrote to one of these tables would raise the sum.
        const auto rows = count(
            "SELECT (SELECT count(*) FROM products) + (SELECT count(*) FROM "
            "stock_ledger) + (SELECT count(*) FROM audit_logs)");
        // The edit case opens Bag and tries to give it Pen's SKU. The two new cases start from an
        // empty dialog.
        ProductDialog d(session(), company_id_, fy_id_,
                        c.edit ? std::optional<Product>(product(bag_)) : std::nullopt);
        d.show();
        d.sku_edit->setText(c.sku);
        d.name_edit->setText("Changed");
        // New products get opening stock, so a refused save would also have to undo a ledger row.
        if (!c.edit) d.opening_stock_spin->setValue(4);
        d.save_button->click();
        EXPECT_EQ(prompts->last_title(), "Error");
        EXPECT_EQ(prompts->last_text(), c.message);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(session().in_transaction());
        // Bag's name is unchanged even in the edit case, so the refusal happened before any
        // update.
        EXPECT_EQ(product(bag_).name, "Bag");
        EXPECT_EQ(count("SELECT (SELECT count(*) FROM products) + (SELECT count(*) FROM "
                        "stock_ledger) + (SELECT count(*) FROM audit_logs)"),
                  rows);
    }
}

TEST_F(InventoryPageTest, EditingChangesTheProductButNotItsStockBarcodeOrAudit) {
    test::PromptsScope prompts;
    // Pen receives 8 units first, so the test can show that editing leaves its stock alone.
    move_stock(pen_, "8", "0");
    const Product before = product(pen_);
    const auto audits = count("SELECT count(*) FROM audit_logs");
    InventoryPage page(context_for("admin"));
    test::when_modal<ProductDialog>([&](ProductDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Edit Product");
        // An edit dialog has no opening stock field at all: the pointer is null.
        EXPECT_EQ(d->opening_stock_spin, nullptr);
        EXPECT_EQ(d->sku_edit->text(), before.sku);
        EXPECT_EQ(d->name_edit->text(), "Pen");
        EXPECT_EQ(d->tax_combo->currentData().toLongLong(), gst18_);
        EXPECT_EQ(d->unit_combo->currentData().toLongLong(), unit_);
        // Index 0 is the "-- Select Category --" placeholder, because Pen has no category.
        EXPECT_EQ(d->category_combo->currentIndex(), 0);
        EXPECT_DOUBLE_EQ(d->selling_price_spin->value(), 499.99);
        EXPECT_DOUBLE_EQ(d->purchase_price_spin->value(), 300.0);
        d->sku_edit->setText("PEN-BLUE");
        d->name_edit->setText("Blue Pen");
        // findData is given a qlonglong variant to match the type of the combo's stored ids.
        d->unit_combo->setCurrentIndex(
            d->unit_combo->findData(QVariant::fromValue<qlonglong>(kg_)));
        // Index 1 is Stationery, the only category in the book.
        d->category_combo->setCurrentIndex(1);
        d->tax_combo->setCurrentIndex(0);  // none
        d->hsn_edit->setText("9608");
        d->purchase_price_spin->setValue(310);
        d->selling_price_spin->setValue(0);
        d->reorder_level_spin->setValue(2.5);
        d->save_button->click();
    });
    page.edit_product(pen_);
    EXPECT_EQ(test::last_toast_text(&page), "success: Product updated successfully!");
    const Product after = product(pen_);
    EXPECT_EQ(after.sku, "PEN-BLUE");
    EXPECT_EQ(after.name, "Blue Pen");
    EXPECT_EQ(after.unit_id, kg_);
    EXPECT_EQ(after.category_id, stationery_);
    EXPECT_EQ(after.tax_rate_id, std::nullopt);
    EXPECT_EQ(after.hsn_code, "9608");
    EXPECT_EQ(after.purchase_price.to_qstring(), "310.0000");
    EXPECT_EQ(after.selling_price.to_qstring(), "0.0000");
    EXPECT_EQ(after.reorder_level.to_qstring(), "2.5000");
    EXPECT_EQ(after.barcode, before.barcode);
    EXPECT_EQ(after.opening_quantity.to_qstring(), before.opening_quantity.to_qstring());
    // Stock still comes from the 8 units moved in. The edit adds no movement and no audit row.
    EXPECT_EQ(on_hand(pen_).to_qstring(), "8.0000");
    EXPECT_EQ(count("SELECT count(*) FROM audit_logs"), audits);
    const Record r = listed(page, "PEN-BLUE");
    // The same 8 units now show the new unit's code.
    EXPECT_EQ(r.value("Stock Qty").toString(), "8 KG");
    EXPECT_EQ(r.value("Tax Rate").toString(), "0%");
    // 8 on hand is above the reorder level of 2.5, so the status is Normal.
    EXPECT_EQ(r.value("Status").toString(), "Normal");
}

TEST_F(InventoryPageTest, StatusIsLowAtOrBelowTheReorderLevel) {
    struct Case {
        const char* reorder;
        const char* in;
        const char* out;
        const char* shown_qty;
        const char* status;
    };
    // Low when the quantity is at or below the reorder level, as with 10 against 10 or 2.5 against
    // 2.5. A level of 0 gives Normal even at -3, while -2 against a level of 10 is Low.
    const Case cases[] = {
        {"10", "10", "0", "10 PCS", "Low"},    {"10", "11", "0", "11 PCS", "Normal"},
        {"0", "0", "3", "-3 PCS", "Normal"},   {"10", "5", "7", "-2 PCS", "Low"},  // oversold
        {"2.5", "2.5", "0", "2.5 PCS", "Low"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reorder) + " " + c.in + " " + c.out);
        // A new product per case, so earlier cases' stock does not add up.
        const auto id = make_product("Item", std::nullopt);
        // The level is bound as text, so fractional levels such as "2.5" reach the column as
        // written.
        session().execute("UPDATE products SET reorder_level = ? WHERE id = ?",
                          {QString(c.reorder), id});
        session().commit();
        // Zero quantities are skipped, so no empty movement is posted.
        if (QString(c.in) != "0") move_stock(id, c.in, "0");
        if (QString(c.out) != "0") move_stock(id, "0", c.out);
        InventoryPage page(context_for("viewer"));
        const Record r = listed(page, product(id).sku);
        EXPECT_EQ(r.value("Stock Qty").toString(), c.shown_qty);
        EXPECT_EQ(r.value("Status").toString(), c.status);
    }
}

TEST_F(InventoryPageTest, DeletedProductsLeaveTheCatalogueButTheirMovementsStay) {
    test::PromptsScope prompts;
    move_stock(pen_, "4", "0");
    move_stock(bag_, "6", "0");
    move_stock(bag_, "0", "6");  // Bag's stock came and went: only its history is left
    InventoryPage page(context_for("admin"));
    ASSERT_EQ(page.products_table->all_data().size(), 3);
    // Bag and Pen are the first two rows (name order: Bag, Pen, Repair).
    page.products_table->table()->selectRow(0);
    // The Select flag adds row 1 to the row already selected, so both Bag and Pen are chosen.
    page.products_table->table()->selectionModel()->select(
        page.products_table->table()->model()->index(1, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(page.products_table->bulk_delete_button()->isEnabled());
    // PromptsScope answers yes unless told otherwise, which is the choice that makes Pen inactive.
    page.products_table->bulk_delete_button()->click();
    // Pen still holds stock: it is not deleted, and the user chose to make it inactive.
    EXPECT_EQ(prompts->last_title(), "Cannot Delete");
    EXPECT_EQ(prompts->shown.back().text,
              "Product 'Pen' cannot be deleted: it holds 4 PCS in stock worth ₹ 40.00.\n\nMake it "
              "inactive instead? An inactive product stays in every report and in its history but "
              "is not offered for new documents.");
    // One product deleted (Bag) and one made inactive (Pen), in a single toast.
    EXPECT_EQ(test::last_toast_text(&page),
              "success: Successfully deleted 1 product(s)! 1 product(s) made inactive.");
    EXPECT_FALSE(session().in_transaction());
    // Bag is gone. Pen, now inactive, stays listed beside Repair.
    ASSERT_EQ(page.products_table->all_data().size(), 2);
    EXPECT_EQ(listed(page, product(pen_).sku).value("Status").toString(), "Inactive");
    QStringList ledger_products;
    for (const auto& r : page.ledger_table->all_data())
        ledger_products << r.value("Product").toString();
    ledger_products.sort();
    // Bag's in and out movements remain in the ledger after the product is deleted.
    EXPECT_EQ(ledger_products, QStringList({"Bag", "Bag", "Pen"}));
    EXPECT_EQ(count("SELECT count(*) FROM products WHERE is_deleted = 1"), 1);
    // The ledger offers nothing to delete.
    EXPECT_EQ(page.ledger_table->bulk_delete_button(), nullptr);
}

TEST_F(InventoryPageTest, AProductWithStockIsKeptWhenTheUserDeclinesAndInactiveOnesAreNotOffered) {
    test::PromptsScope prompts;
    move_stock(pen_, "4", "0");
    InventoryPage page(context_for("admin"));
    QList<Record> pen;
    for (const auto& r : page.products_table->all_data()) {
        if (r.value("Product Name").toString() == "Pen") pen << r;
    }
    // Declining the inactive offer must leave Pen active and not deleted.
    prompts->answer_yes = false;
    page.delete_products(pen);
    EXPECT_EQ(prompts->last_title(), "Cannot Delete");
    EXPECT_FALSE(session().in_transaction());
    EXPECT_TRUE(product(pen_).is_active);
    EXPECT_FALSE(product(pen_).is_deleted);

    // Made inactive, it is no longer offered on a new invoice; the dialog can bring it back.
    InventoryService(session()).set_product_active(company_id_, pen_, false);
    session().commit();
    // Builds a new invoice dialog on each call, so the list reflects the product's current state.
    auto offered = [&] {
        QStringList names;
        NewSalesInvoiceDialog d(session(), company_id_, fy_id_);
        for (const auto& p : d.line_table->products()) names << p.name;
        return names;
    };
    EXPECT_EQ(offered(), QStringList({"Bag", "Repair"}));
    // Passing the product opens the dialog for editing. Its tick box starts from the stored flag.
    ProductDialog d(session(), company_id_, fy_id_, product(pen_));
    EXPECT_FALSE(d.active_check->isChecked());
    d.active_check->setChecked(true);
    d.save_button->click();
    EXPECT_TRUE(product(pen_).is_active);
    EXPECT_EQ(offered(), QStringList({"Bag", "Pen", "Repair"}));
}

TEST_F(InventoryPageTest, TheLedgerShowsTheNewestMovementsFirstUpToItsLimit) {
    // One more movement than the tab shows, the oldest dated first.
    session().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO stock_ledger (company_id, financial_year_id, product_id, warehouse_id, "
        "transaction_date, created_at, transaction_type, voucher_type, reference_number, "
        "quantity_in, quantity_out, unit_rate, total_value) SELECT ?, ?, ?, ?, "
        "CASE WHEN i = 1 THEN '2026-04-01' ELSE '2026-05-01' END, '2026-05-01 00:00:00.000000', "
        "'Purchase In', 'Purchase Invoice', 'REF-' || i, 1, 0, 10, 10 FROM n",
        {std::int64_t(InventoryPage::LEDGER_ROW_LIMIT + 1), company_id_, fy_id_, pen_, warehouse_});
    // One later sale dated in June. With 5000 as the limit, the table now holds 5002 movements,
    // two more than the tab shows.
    session().execute(
        "INSERT INTO stock_ledger (company_id, financial_year_id, product_id, warehouse_id, "
        "transaction_date, created_at, transaction_type, voucher_type, reference_number, "
        "quantity_in, quantity_out, unit_rate, total_value) VALUES (?, ?, ?, ?, '2026-06-01', "
        "'2026-06-01 00:00:00.000000', 'Sales Out', 'Sales Invoice', 'LATEST', 0, 2, 10, 20)",
        {company_id_, fy_id_, pen_, warehouse_});
    session().commit();
    InventoryPage page(context_for("viewer"));
    const auto& rows = page.ledger_table->all_data();
    ASSERT_EQ(rows.size(), InventoryPage::LEDGER_ROW_LIMIT);
    EXPECT_EQ(rows.front().value("Ref #").toString(), "LATEST");
    EXPECT_EQ(rows.front().value("Date").toString(), "01-06-2026");
    EXPECT_EQ(rows.front().value("Qty In").toString(), "-");
    EXPECT_EQ(rows.front().value("Qty Out").toString(), "2");
    // Same date: the later row first; the two oldest rows are left out.
    EXPECT_EQ(rows[1].value("Ref #").toString(),
              QString("REF-%1").arg(InventoryPage::LEDGER_ROW_LIMIT + 1));
    EXPECT_EQ(rows.back().value("Ref #").toString(), "REF-3");
    EXPECT_FALSE(page.ledger_note->isHidden());
    EXPECT_EQ(page.ledger_note->text(), "Showing the latest 5,000 stock movements.");
    // Stock counts every movement, not just the shown ones: 5001 in minus 2 out is 4999.
    EXPECT_EQ(listed(page, product(pen_).sku).value("Stock Qty").toString(), "4999 PCS");
}

TEST_F(InventoryPageTest, ChangesNeedInventoryManage) {
    struct Case {
        const char* user;
        bool may_manage;
    };
    for (const Case& c : {Case{"admin", true}, Case{"inventory_manager", true},
                          Case{"viewer", false}, Case{"accountant", false}}) {
        SCOPED_TRACE(c.user);
        test::PromptsScope prompts;
        InventoryPage page(context_for(c.user));
        EXPECT_EQ(page.new_button->isEnabled(), c.may_manage);
        EXPECT_TRUE(page.refresh_button->isEnabled());
        page.products_table->table()->selectRow(0);
        EXPECT_EQ(page.products_table->bulk_delete_button()->isEnabled(), c.may_manage);
        // The remaining checks apply only to users who may not manage.
        if (c.may_manage) continue;
        // Each of the three calls is refused with its own Access Denied prompt, so exactly three
        // are shown and nothing is deleted.
        page.open_new_product();
        page.edit_product(pen_);
        page.delete_products(page.products_table->all_data());
        ASSERT_EQ(prompts->shown.size(), 3u);
        for (const auto& shown : prompts->shown) EXPECT_EQ(shown.title, "Access Denied");
        EXPECT_EQ(count("SELECT count(*) FROM products WHERE is_deleted = 0"), 3);
        // Given the page's access, the dialog repeats the permission check on save, even when
        // opened directly and not through the page.
        ProductDialog d(session(), company_id_, fy_id_, std::nullopt, nullptr, &page.access());
        d.name_edit->setText("Sneaky");
        d.save_button->click();
        EXPECT_EQ(prompts->last_title(), "Access Denied");
        EXPECT_EQ(count("SELECT count(*) FROM products WHERE name = 'Sneaky'"), 0);
    }
}

TEST_F(InventoryPageTest, TheTaxListOffersInactiveRatesAndSelectRecordFindsProducts) {
    // The rate is made inactive but stays listed, because an existing product may still use it.
    session().execute("UPDATE tax_rates SET is_active = 0 WHERE id = ?", {gst5_});
    session().commit();
    ProductDialog d(session(), company_id_, fy_id_);
    EXPECT_NE(d.tax_combo->findText("GST 5% (5.000%)"), -1);
    // Four items: the "None / Exempt" entry plus the three rates.
    EXPECT_EQ(d.tax_combo->count(), 4);  // none and the three rates

    InventoryPage page(context_for("viewer"));
    page.tabs->setCurrentIndex(InventoryPage::LEDGER_TAB);
    // Selecting a product switches from the ledger tab back to the products tab and selects its
    // row.
    EXPECT_TRUE(page.select_record("product", repair_));
    EXPECT_EQ(page.tabs->currentIndex(), InventoryPage::PRODUCTS_TAB);
    EXPECT_EQ(page.products_table->get_selected_ids(), QList<qint64>({repair_}));
    // Another record kind, or an id with no product, returns false.
    EXPECT_FALSE(page.select_record("customer", repair_));
    EXPECT_FALSE(page.select_record("product", 424242));
}

}  // namespace
}  // namespace orv
