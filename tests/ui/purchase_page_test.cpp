/*
 * Exercises the purchase page and its new-bill dialog through their widgets: entering and posting
 * bills, refusals that leave nothing written, the inter-state box, keyboard entry, cancelling
 * bills, the bill list and role checks. The fixture fixes the clock, adds the role users and a
 * second supplier known only by its GSTIN. Its helpers create bills through PurchaseService and
 * commit each one so that pages built afterwards read them. Dialog answers are scripted through
 * test::PromptsScope. Toasts are read and then removed by take_toasts, and a modal dialog is
 * driven by a handler that test::when_modal registers before the page opens it.
 */
#include <gtest/gtest.h>

#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/purchase_service.h"
#include "app/ui/dialogs/new_purchase_bill_dialog.h"
#include "app/ui/pages/purchase_page.h"
#include "app/ui/widgets/toast_notification.h"
#include "sales_fixture.h"
#include "ui_test_support.h"

namespace orv {
namespace {

using test::pick;

// Gathers every toast under the widget's top-level window as "kind: text", for example "success:
// Purchase Bill saved...". Each toast is deleted once it is read, so the next call sees only
// toasts raised after this one.
QStringList take_toasts(QWidget* w) {
    QStringList out;
    for (auto* t : w->window()->findChildren<ToastNotification*>()) {
        out << t->kind() + ": " + t->message_label()->text();
        // Removing the toast stops a later assertion in the same test from counting it a second
        // time.
        delete t;
    }
    return out;
}

// Walks the table's full data rather than the visible page, and goes through the ids in the
// caller's order. An id with no row adds nothing, and an id given twice is returned twice.
QList<Record> records_with_ids(const DataTable* table, const std::vector<std::int64_t>& ids) {
    QList<Record> out;
    for (const auto id : ids) {
        for (const auto& r : table->all_data()) {
            if (r.value("id").toLongLong() == id) out << r;
        }
    }
    return out;
}

// Trading books with a supplier in another state (by its GSTIN) beside the
// local "Mill", users of the purchase roles, on a fixed day.
class PurchasePageTest : public test::TradingTest {
protected:
    // The base fixture is set up first so that its session exists before users and the supplier
    // are added. The commit makes the new supplier visible to the pages and dialogs built later.
    void SetUp() override {
        TradingTest::SetUp();
        clock_ = std::make_unique<ClockOverride>(
            std::make_shared<FixedClock>(DateTime(Date(2026, 6, 15), 6)));
        test::add_users(session(), "Admin", {"Viewer", "Purchase Manager", "Inventory Manager"});
        outstation_supplier_ =
            PartyService(session())
                .create_supplier(company_id_, {.name = "Konkan Wholesale",
                                               .tax_number = QString("29AABCK1234L1ZI")})
                .id;
        session().commit();
    }
    // The clock override is dropped before the base teardown, so that teardown runs without the
    // fixed clock in place.
    void TearDown() override {
        clock_.reset();
        TradingTest::TearDown();
    }

    // Builds the access rules for an existing user. The lookup result is dereferenced directly, so
    // the username must already exist; SetUp adds the role users this file uses.
    std::shared_ptr<AccessControl> access(const QString& username = "admin") {
        return std::make_shared<AccessControl>(
            session(), *UserRepository(session()).get_by_username(username));
    }
    // Every page shares the fixture's session, company and financial year. Only the user, and so
    // the permissions, changes from one call to the next.
    std::unique_ptr<PurchasePage> page(const QString& username = "admin") {
        PageContext c;
        c.session = &session();
        c.company_id = company_id_;
        c.financial_year_id = fy_id_;
        c.access = access(username);
        auto p = std::make_unique<PurchasePage>(c);
        p->resize(1200, 800);
        return p;
    }
    // Posts a bill directly through the service and commits it, bypassing the dialog. The vendor
    // number is optional and is sent only when the caller gives one.
    PurchaseInvoice bill(std::int64_t supplier, std::vector<LineInput> items, const Date& date,
                         std::optional<QString> vendor_number = std::nullopt) {
        auto b = PurchaseService(session()).create_purchase_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .supplier_id = supplier,
                          .warehouse_id = warehouse_,
                          .bill_date = date,
                          .items = std::move(items),
                          .vendor_invoice_number = vendor_number});
        session().commit();
        return b;
    }
    // Reads the row again from the database instead of using the earlier returned copy, so changes
    // such as a cancellation are seen.
    std::optional<PurchaseInvoice> bill_by_id(std::int64_t id) {
        return select_first<PurchaseInvoice>(session(), "WHERE id = ?", {id});
    }
    // Returns the supplier's balance as a four-decimal string, so that comparisons are exact.
    QString outstanding(std::int64_t supplier) {
        return PartyService(session())
            .calculate_supplier_outstanding(company_id_, supplier)
            .to_qstring();
    }
    QString sku(std::int64_t product) {
        return ProductRepository(session()).get_by_id(product)->sku;
    }

    std::unique_ptr<ClockOverride> clock_;
    std::int64_t outstation_supplier_ = 0;
};

// Goods found by SKU at an edited cost with a discount, and a service found by name.
void enter_goods_and_service(NewPurchaseBillDialog* d, const QString& pen_sku) {
    DocumentLineTable* t = d->line_table;
    pick(t->product_box(0), pen_sku);
    t->quantity_box(0)->setValue(3);
    t->rate_box(0)->setValue(299.99);
    t->discount_box(0)->setValue(7.5);
    t->add_line();
    // Only the rate is set on the service line; its quantity keeps the dialog's default.
    pick(t->product_box(1), "repa");
    t->rate_box(1)->setValue(250.55);
}

TEST_F(PurchasePageTest, BillsEnteredThroughTheDialogPostWhatThePreviewShowed) {
    struct Case {
        const char* name;
        const char* supplier_search;
        std::int64_t supplier;
        bool interstate;
        std::map<QString, QString> voucher;  // net debit per account
        const char* igst;
    };
    // Both cases post the same lines. Subtotal = 3 × 299.99 + 250.55 = 1150.52. Discount = 7.5% of
    // 899.97 = 67.4978. Taxable = 1083.0222. The tax of 194.9440 is 18% of the taxable amount, and
    // it is either split into two halves of 97.4720 or posted whole as IGST. 1083.0222 + 194.9440
    // = 1277.9662, which rounds to 1278.0000 with a round-off of 0.0338.
    const Case cases[] = {
        {"local supplier",
         "mill",
         supplier_,
         false,
         {{"PUR01", "1083.0222"},
          {"CGST_IN", "97.4720"},
          {"SGST_IN", "97.4720"},
          {"ROUND01", "0.0338"},
          {"supplier", "-1278.0000"}},
         "0.0000"},
        {"supplier of another state by its GSTIN",
         "konkan",
         outstation_supplier_,
         true,
         {{"PUR01", "1083.0222"},
          {"IGST_IN", "194.9440"},
          {"ROUND01", "0.0338"},
          {"supplier", "-1278.0000"}},
         "194.9440"},
    };
    const QString pen_sku = sku(pen_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PromptsScope prompts;
        auto p = page();
        const Decimal pen_before = on_hand(pen_);
        QString preview;
        QString pen_line;
        // The handler runs when open_new_bill shows the dialog modally, so it must be registered
        // first. It copies the preview and line texts before save is clicked.
        test::when_modal<NewPurchaseBillDialog>([&](NewPurchaseBillDialog* d) {
            pick(d->supplier_combo, c.supplier_search);
            EXPECT_EQ(d->interstate_check->isChecked(), c.interstate);
            d->vendor_invoice_edit->setText(QString("  KW/%1  ").arg(c.interstate ? 2 : 1));
            enter_goods_and_service(d, pen_sku);
            preview = d->preview_label->text();
            pen_line = d->line_table->total_label(0)->text();
            d->save_button->click();
            // If save was refused and the dialog stayed open, rejecting it lets open_new_bill
            // return instead of blocking the test.
            if (d->isVisible()) d->reject();
        });
        p->open_new_bill();

        // The preview shows the stored four-decimal figures rounded to paise.
        EXPECT_EQ(preview,
                  "Subtotal: ₹ 1,083.02 | Input Tax: ₹ 194.94 | Round Off: ₹ 0.03 | Total: ₹ "
                  "1,278.00");
        EXPECT_TRUE(pen_line.contains(c.interstate ? "IGST" : "CGST + SGST"))
            << pen_line.toStdString();
        // A successful save raises no message boxes; it reports only through the toast that
        // follows.
        EXPECT_TRUE(prompts->shown.empty());
        EXPECT_EQ(take_toasts(p.get()),
                  QStringList{"success: Purchase Bill saved and inventory added successfully!"});

        // The bill just saved is the one with the highest id.
        const auto b = select_first<PurchaseInvoice>(session(), "ORDER BY id DESC LIMIT 1");
        ASSERT_TRUE(b);
        EXPECT_EQ(b->supplier_id, c.supplier);
        EXPECT_EQ(b->is_interstate, c.interstate);
        // The spaces typed around the vendor number are trimmed away before the bill is stored.
        EXPECT_EQ(b->vendor_invoice_number.value_or(""),
                  QString("KW/%1").arg(c.interstate ? 2 : 1));
        EXPECT_EQ(b->subtotal.to_qstring(), "1150.5200");
        EXPECT_EQ(b->discount_amount.to_qstring(), "67.4978");
        EXPECT_EQ(b->taxable_amount.to_qstring(), "1083.0222");
        EXPECT_EQ(b->igst_amount.to_qstring(), c.igst);
        EXPECT_EQ(b->total_tax.to_qstring(), "194.9440");
        EXPECT_EQ(b->round_off.to_qstring(), "0.0338");
        EXPECT_EQ(b->total_amount.to_qstring(), "1278.0000");
        EXPECT_EQ(voucher(*b->journal_entry_id), c.voucher);
        // Only the goods come into the warehouse.
        EXPECT_EQ((on_hand(pen_) - pen_before).to_qstring(), "3.0000");
        // Exactly one stock-ledger row is written, because the service line moves no stock.
        EXPECT_EQ(count("SELECT count(*) FROM stock_ledger WHERE voucher_type = 'Purchase "
                        "Invoice' AND voucher_id = ?",
                        {b->id}),
                  1);
        // The new bill is listed and selected.
        const auto selected = p->bills_table->get_selected_item();
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->value("Bill #").toString(), b->bill_number);
        EXPECT_EQ(selected->value("Total (₹)").toString(), "₹ 1,278.00");
    }
    // The next bill proposes the cost last paid.
    NewPurchaseBillDialog d(session(), company_id_, fy_id_, access());
    // The pen was last bought at 299.99, so that cost is shown in the product label and filled
    // into the rate box.
    pick(d.line_table->product_box(0), "pen");
    EXPECT_EQ(d.line_table->product_box(0)->currentText(), "Pen (₹ 299.99)");
    EXPECT_EQ(d.line_table->rate_box(0)->value(), 299.99);
    expect_books_consistent();
}

TEST_F(PurchasePageTest, RefusedBillsKeepTheDialogOpenAndWriteNothing) {
    // This bill's vendor number, MILL-0042 from Mill, is what the duplicate case below collides
    // with.
    const auto first = bill(supplier_, {{.product_id = bag_}}, Date(2026, 5, 10), "MILL-0042");
    struct Case {
        const char* name;
        std::function<void(NewPurchaseBillDialog*)> fill;
        const char* kind;
        const char* title;
        QString text;
    };
    const Case cases[] = {
        {"no supplier",
         [](NewPurchaseBillDialog* d) { pick(d->line_table->product_box(0), "bag"); }, "warning",
         "Validation Error", "Please select a supplier and warehouse."},
        {"no warehouse chosen",
         [](NewPurchaseBillDialog* d) {
             pick(d->supplier_combo, "mill");
             // An index of -1 leaves no warehouse chosen even though a supplier is picked.
             d->warehouse_combo->setCurrentIndex(-1);
         },
         "warning", "Validation Error", "Please select a supplier and warehouse."},
        {"no product on any line",
         [](NewPurchaseBillDialog* d) { pick(d->supplier_combo, "mill"); }, "critical", "Error",
         "Failed to create purchase bill: Purchase bill must contain at least one item."},
        {"the supplier's invoice entered twice",
         [](NewPurchaseBillDialog* d) {
             pick(d->supplier_combo, "mill");
             // A leading space and a different case still match MILL-0042. The message quotes the
             // number as it was typed, trimmed.
             d->vendor_invoice_edit->setText(" mill-0042");
             pick(d->line_table->product_box(0), "bag");
         },
         "critical", "Error",
         "Failed to create purchase bill: Vendor invoice 'mill-0042' of Mill has already been "
         "entered as Bill " +
             first.bill_number + " dated 10-05-2026."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PromptsScope prompts;
        // A new dialog for each case, so that nothing entered in one case carries into the next.
        NewPurchaseBillDialog d(session(), company_id_, fy_id_, access());
        d.show();
        c.fill(&d);
        d.save_button->click();
        // Each refusal shows exactly one message. The first two come from the dialog's own checks,
        // and the other two are service errors shown under the "Failed to create purchase bill:"
        // prefix.
        ASSERT_EQ(prompts->shown.size(), 1u);
        EXPECT_EQ(prompts->shown.back().kind, c.kind);
        EXPECT_EQ(prompts->last_title(), c.title);
        EXPECT_EQ(prompts->last_text(), c.text);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.created_bill());
        // No transaction is left open after the refusal.
        EXPECT_FALSE(session().in_transaction());
        // Only the bill posted before the loop exists.
        EXPECT_EQ(count("SELECT count(*) FROM purchase_invoices"), 1);
    }
    // The same number from another supplier is that supplier's own.
    test::PromptsScope prompts;
    NewPurchaseBillDialog d(session(), company_id_, fy_id_, access());
    pick(d.supplier_combo, "konkan");
    d.vendor_invoice_edit->setText("MILL-0042");
    pick(d.line_table->product_box(0), "bag");
    d.save_button->click();
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The number that was refused for Mill is accepted for Konkan, so duplicates are checked per
    // supplier.
    EXPECT_EQ(count("SELECT count(*) FROM purchase_invoices"), 2);
}

TEST_F(PurchasePageTest, TheInterStateBoxFollowsTheSupplierAndTheUser) {
    PartyService parties(session());
    struct Case {
        const char* name;
        const char* state;
        const char* gstin;
        bool interstate;
    };
    const Case cases[] = {
        {"same state, other spelling", " maharashtra", "", false},
        {"other state", "Gujarat", "", true},
        {"GSTIN of this state", "", "27AABCM1234L1ZK", false},
        {"GSTIN decides over a stale state", "Karnataka", "27AABCM1234L1ZK", false},
        {"nothing known", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is also the supplier's name, which lets pick find it below.
        NewSupplier ns{.name = c.name};
        // An empty C string leaves the optional field unset, rather than storing "".
        if (*c.state) ns.state = c.state;
        if (*c.gstin) ns.tax_number = c.gstin;
        parties.create_supplier(company_id_, ns);
        session().commit();
        NewPurchaseBillDialog d(session(), company_id_, fy_id_, access());
        // The box starts in the opposite state, so the check below shows that picking the supplier
        // set it.
        d.interstate_check->setChecked(!c.interstate);
        pick(d.supplier_combo, c.name);
        EXPECT_EQ(d.interstate_check->isChecked(), c.interstate);
    }

    // The user may still change it; the preview and the posted bill follow.
    test::PromptsScope prompts;
    NewPurchaseBillDialog d(session(), company_id_, fy_id_, access());
    pick(d.supplier_combo, "konkan");
    pick(d.line_table->product_box(0), "pen");
    // Pen at its default price of 300 from the supplier in another state carries 18% IGST, which
    // is 54.
    EXPECT_EQ(d.line_table->preview().totals.igst_amount.to_qstring(), "54.0000");
    d.interstate_check->setChecked(false);
    // Unchecking the box moves the same 54 into CGST and SGST at 27 each.
    EXPECT_EQ(d.line_table->preview().totals.igst_amount.to_qstring(), "0.0000");
    EXPECT_EQ(d.line_table->preview().totals.cgst_amount.to_qstring(), "27.0000");
    // The total of 354 is whole rupees, so no Round Off part appears in the preview.
    EXPECT_EQ(d.preview_label->text(), "Subtotal: ₹ 300.00 | Input Tax: ₹ 54.00 | Total: ₹ 354.00");
    // The posted bill follows the user's choice in the box rather than the supplier's state.
    d.save_button->click();
    ASSERT_TRUE(d.created_bill());
    EXPECT_FALSE(d.created_bill()->is_interstate);
    EXPECT_EQ(d.created_bill()->cgst_amount.to_qstring(), "27.0000");
}

TEST_F(PurchasePageTest, KeyboardEntryRunsThroughTheLinesAndCtrlEnterPosts) {
    test::PromptsScope prompts;
    NewPurchaseBillDialog d(session(), company_id_, fy_id_, access());
    d.show();
    // The dialog must be the active window for focus and simulated keys to reach its widgets.
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    DocumentLineTable* t = d.line_table;
    pick(d.supplier_combo, "mill");
    // Focus may rest on a child, such as a combo box's line edit, so descendants of the widget
    // also count.
    const auto focus_is = [](QWidget* w) {
        QWidget* f = QApplication::focusWidget();
        return f == w || w->isAncestorOf(f);
    };

    // Enter in an ordinary field does not post.
    d.vendor_invoice_edit->setFocus();
    QTest::keyClick(d.vendor_invoice_edit, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());

    // Tab runs from the vendor's number into the line and through its fields.
    for (QWidget* expected :
         std::vector<QWidget*>{t->product_box(0), t->quantity_box(0), t->rate_box(0),
                               t->discount_box(0), d.add_line_button}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(focus_is(expected)) << QApplication::focusWidget()->metaObject()->className();
    }

    // A barcode-less product found by its SKU; Enter moves on and adds a line at the end.
    t->focus_cell(0, DocumentLineTable::PRODUCT);
    QTest::keyClicks(QApplication::focusWidget(), sku(pen_));
    // The completer popup is hidden so that Return reaches the product box instead of the popup.
    t->product_box(0)->completer()->popup()->hide();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(t->product_box(0)->currentText(), "Pen (₹ 300.00)");
    EXPECT_TRUE(focus_is(t->quantity_box(0)));
    // Bills take larger lots than invoices.
    QTest::keyClicks(QApplication::focusWidget(), "25000");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(t->quantity_box(0)->value(), 25000.0);
    // Return moves from the rate box to the discount box. At the last field of the last line,
    // Return adds a new line and focuses its product box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(t->line_count(), 2);
    EXPECT_TRUE(focus_is(t->product_box(1)));
    // Plain Return never posted anything during all this entry.
    EXPECT_EQ(count("SELECT count(*) FROM purchase_invoices"), 0);

    // Ctrl+Enter posts from wherever the cursor is, even inside a line.
    t->focus_cell(0, DocumentLineTable::DISCOUNT);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.created_bill());
    // 25000 × 300 = 7,500,000. The empty second line does not stop the bill from posting.
    EXPECT_EQ(d.created_bill()->taxable_amount.to_qstring(), "7500000.0000");
    EXPECT_EQ(count("SELECT count(*) FROM purchase_invoices"), 1);
    EXPECT_TRUE(prompts->shown.empty());
}

TEST_F(PurchasePageTest, DeletingBillsCancelsThemAndRefusesPaidOnes) {
    // 4 pens at 250 plus 100 for the repair make 1100 taxable and 198 input tax, so the bill
    // totals 1298.
    const auto open =
        bill(supplier_,
             {{.product_id = pen_, .quantity = Decimal(4), .unit_price = Decimal(250)},
              {.product_id = repair_, .unit_price = Decimal(100)}},
             Date(2026, 6, 1));
    // The bag bill adds 60 and no input tax. After the payment of 20 it leaves 40 due, so 1298 +
    // 40 = 1338 is outstanding.
    const auto paid =
        bill(supplier_, {{.product_id = bag_, .unit_price = Decimal(60)}}, Date(2026, 6, 2));
    PaymentService(session()).make_supplier_payment(
        company_id_, {.financial_year_id = fy_id_,
                      .party_id = supplier_,
                      .payment_date = Date(2026, 6, 3),
                      .amount = Decimal(20),
                      .allocations = std::vector<AllocationRequest>{
                          {.document_id = paid.id, .allocated_amount = Decimal(20)}}});
    session().commit();
    // Sums the input-tax debits net of credits in ten-thousandths of a rupee, as an integer, so
    // that the integer count helper can return it.
    const auto input_tax = [&] {
        return count(
            "SELECT COALESCE(SUM(CAST(ROUND((l.debit - l.credit) * 10000) AS INTEGER)), 0) FROM "
            "journal_lines l JOIN accounts a ON a.id = l.account_id WHERE a.code IN ('CGST_IN', "
            "'SGST_IN', 'IGST_IN')");
    };
    EXPECT_EQ(on_hand(pen_).to_qstring(), "4.0000");
    EXPECT_EQ(input_tax(), 1980000);  // ₹ 198.00
    EXPECT_EQ(outstanding(supplier_), "1338.0000");
    test::PromptsScope prompts;
    auto p = page();

    // The confirmation says what will happen; No changes nothing.
    prompts->answer_yes = false;
    p->cancel_bills(records_with_ids(p->bills_table, {open.id}));
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->last_title(), "Confirm Bill Cancellation");
    EXPECT_TRUE(prompts->last_text().contains("debit note dated today"));
    EXPECT_TRUE(prompts->last_text().contains("any payment has been made cannot be cancelled"));
    EXPECT_FALSE(bill_by_id(open.id)->is_deleted);

    // A paid bill among the selection: the refusal is shown and nothing changes.
    prompts->answer_yes = true;
    // Because one selected bill has a payment against it, the whole batch is refused and the
    // unpaid bill is left alone.
    p->cancel_bills(records_with_ids(p->bills_table, {open.id, paid.id}));
    EXPECT_EQ(take_toasts(p.get()),
              QStringList{"error: Bulk bill deletion failed: Bill " + paid.bill_number +
                          " cannot be deleted: 20.0000 has already been paid against it."});
    EXPECT_FALSE(bill_by_id(open.id)->is_deleted);
    EXPECT_EQ(on_hand(pen_).to_qstring(), "4.0000");
    EXPECT_EQ(p->bills_table->all_data().size(), 2);

    p->cancel_bills(records_with_ids(p->bills_table, {open.id}));
    EXPECT_EQ(take_toasts(p.get()),
              QStringList{"success: Successfully deleted 1 purchase bill(s)!"});
    const auto cancelled = bill_by_id(open.id);
    EXPECT_TRUE(cancelled->is_deleted);
    EXPECT_EQ(cancelled->status, "Cancelled");
    // Stock, input tax and the supplier's balance are as before the bill.
    EXPECT_EQ(on_hand(pen_).to_qstring(), "0.0000");
    EXPECT_EQ(input_tax(), 0);
    EXPECT_EQ(outstanding(supplier_), "40.0000");
    // The reversal is one debit note entry whose reference is the cancelled bill's number.
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE voucher_type = 'Debit Note' AND "
                    "entry_number LIKE 'DN-%' AND reference_number = ?",
                    {open.bill_number}),
              1);
    // The list reloads, and the cancelled bill drops out of it.
    ASSERT_EQ(p->bills_table->all_data().size(), 1);
    EXPECT_EQ(p->bills_table->all_data()[0].value("id").toLongLong(), paid.id);
    expect_books_consistent();
}

TEST_F(PurchasePageTest, TheListShowsEveryBillNewestFirstAndFindsOne) {
    const auto older =
        bill(supplier_, {{.product_id = bag_, .unit_price = Decimal(100)}}, Date(2026, 5, 2));
    std::vector<std::int64_t> ids;
    // All 26 bills share one date, so among them the highest id is the newest.
    for (int i = 0; i < 26; ++i) {
        ids.push_back(bill(outstation_supplier_,
                           {{.product_id = pen_, .unit_price = Decimal(1000)}}, Date(2026, 6, 10))
                          .id);
    }
    // Deleted with its bills still in the books, as earlier builds allowed.
    session().execute("UPDATE suppliers SET is_deleted = 1 WHERE id = ?", {outstation_supplier_});
    session().commit();
    auto p = page();

    const auto& rows = p->bills_table->all_data();
    ASSERT_EQ(rows.size(), 27);
    const Record& newest = rows[0];
    EXPECT_EQ(newest.value("id").toLongLong(), ids.back());
    EXPECT_EQ(newest.value("Date").toString(), "10-06-2026");
    // The bills still show the supplier's name even though the supplier has been deleted.
    EXPECT_EQ(newest.value("Supplier").toString(), "Konkan Wholesale");
    EXPECT_EQ(newest.value("Taxable").toString(), "₹ 1,000.00");
    // 18% of 1000.
    EXPECT_EQ(newest.value("Input Tax").toString(), "₹ 180.00");
    EXPECT_EQ(newest.value("Total (₹)").toString(), "₹ 1,180.00");
    EXPECT_EQ(newest.value("Paid").toString(), "₹ 0.00");
    EXPECT_EQ(newest.value("Balance Due").toString(), "₹ 1,180.00");
    EXPECT_EQ(newest.value("Status").toString(), "Confirmed");
    EXPECT_EQ(rows.back().value("id").toLongLong(), older.id);

    // The oldest is on the second page; a search that hides it is cleared.
    p->bills_table->search_box()->setText("no match");
    // select_record clears the search that hid the bill and turns to the page that holds it.
    EXPECT_TRUE(p->select_record("purchase_invoice", older.id));
    EXPECT_EQ(p->bills_table->current_page(), 2);
    EXPECT_EQ(p->bills_table->get_selected_ids(), QList<qint64>{older.id});
    // Entered after the last refresh: found all the same.
    const auto later = bill(supplier_, {{.product_id = bag_}}, Date(2026, 6, 12));
    // The page looks the bill up again, so a bill posted after the list was loaded is still found.
    EXPECT_TRUE(p->select_record("purchase_invoice", later.id));
    EXPECT_FALSE(p->select_record("purchase_invoice", 987654));
    // An unknown id, or a record type this page does not list, returns false.
    EXPECT_FALSE(p->select_record("sales_invoice", later.id));
}

TEST_F(PurchasePageTest, EachRoleMayDoOnlyItsOwnActions) {
    const auto b = bill(supplier_, {{.product_id = bag_}}, Date(2026, 6, 1));
    struct Case {
        const char* user;
        bool create;
        bool remove;
    };
    const Case cases[] = {{"admin", true, true},
                          {"purchase_manager", true, true},
                          {"inventory_manager", false, false},
                          {"viewer", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        test::PromptsScope prompts;
        auto p = page(c.user);
        // Rows are selected so that the buttons are checked with something there to delete.
        p->bills_table->select_all_current_page();
        EXPECT_EQ(p->new_bill_button->isEnabled(), c.create);
        // isVisibleTo is used because the page is never shown, so a plain isVisible would be false
        // for every role.
        EXPECT_EQ(p->delete_button->isVisibleTo(p.get()), c.remove);
        // The users who are allowed to act do not go through the handler checks below.
        if (c.remove) continue;
        // The handlers ask again.
        p->cancel_bills(records_with_ids(p->bills_table, {b.id}));
        p->open_new_bill();
        // Calling each handler directly is refused again, with one Access Denied prompt for each
        // call, and the bill stays in place.
        ASSERT_EQ(prompts->shown.size(), 2u);
        for (const auto& shown : prompts->shown) EXPECT_EQ(shown.title, "Access Denied");
        EXPECT_FALSE(bill_by_id(b.id)->is_deleted);
    }
}

}  // namespace
}  // namespace orv
