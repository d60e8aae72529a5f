/*
 * Drives the sales page end to end: the new-invoice and new-quotation dialogs, single and bulk
 * quotation conversion, bulk deletion and cancellation, role checks, list contents, record lookup,
 * and PDF or paper printing. Each test builds a SalesPage over the fixture's session. It registers
 * a when_modal handler before the call that opens a dialog, and lets PromptsScope record message
 * boxes, save, folder and print dialogs, and viewer launches. Outcomes are checked three ways:
 * toasts taken from the page's window, rows in the database, and what the page's tables show.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/ui/dialogs/new_quotation_dialog.h"
#include "app/ui/dialogs/new_sales_invoice_dialog.h"
#include "app/ui/invoice_printer.h"
#include "app/ui/pages/sales_page.h"
#include "app/ui/widgets/toast_notification.h"
#include "sales_fixture.h"
#include "ui_test_support.h"

namespace orv {
namespace {

using test::pick;

// The messages of the toasts shown so far (removed, so that the next call
// sees only newer ones).
QStringList take_toasts(QWidget* w) {
    QStringList out;
    // Searching from the top-level window finds toasts raised by any widget inside it. Each entry
    // is prefixed with the toast's kind, for example "success: ...".
    for (auto* t : w->window()->findChildren<ToastNotification*>()) {
        out << t->kind() + ": " + t->message_label()->text();
        delete t;
    }
    return out;
}

// Rows come out in the order of ids, not in table order. An id absent from the table's loaded rows
// adds nothing, and a duplicated id adds its row twice.
QList<Record> records_with_ids(const DataTable* table, const std::vector<std::int64_t>& ids) {
    QList<Record> out;
    for (const auto id : ids) {
        for (const auto& r : table->all_data()) {
            if (r.value("id").toLongLong() == id) out << r;
        }
    }
    return out;
}

class SalesPageTest : public test::SalesFixture {
protected:
    // The page runs as the given user, with that user's AccessControl. The fixed size gives its
    // tables and buttons a definite layout before anything is clicked or focused.
    std::unique_ptr<SalesPage> page(const QString& username = "admin") {
        PageContext c;
        c.session = &session();
        c.company_id = company_id_;
        c.financial_year_id = fy_id_;
        c.access = access(username);
        auto p = std::make_unique<SalesPage>(c);
        p->resize(1200, 800);
        return p;
    }
};

// Two lines as a user enters them: goods found by SKU with a discount, and a
// service found by name.
void enter_goods_and_service(DocumentLineTable* t, const QString& pen_sku) {
    // The goods are matched on their exact SKU. The service is matched on the partial name "repa".
    pick(t->product_box(0), pen_sku);
    t->quantity_box(0)->setValue(2);
    t->discount_box(0)->setValue(10);
    // Adds row 1, so that product_box(1) exists for the service.
    t->add_line();
    pick(t->product_box(1), "repa");
    EXPECT_EQ(t->rate_box(0)->value(), 499.99);  // from the product
    EXPECT_EQ(t->rate_box(1)->value(), 500.0);
}
TEST_F(SalesPageTest, InvoicesRaisedThroughTheDialogPostWhatThePreviewShowed) {
    struct Case {
        const char* name;
        const char* customer_search;
        bool interstate;
        // Debits are positive and credits negative, keyed by account, with the customer's account
        // under "customer".
        std::map<QString, QString> voucher;  // net debit per account
        const char* cgst;
        const char* igst;
        const char* stock_line;  // the warning's line for Pen
    };
    // Worked numbers: 2 × 499.99 = 999.98, less 10% (99.998), is 899.982. Adding the service at
    // 500 gives a taxable 1399.982. Tax at 18% is 251.9968, split as 125.9984 CGST and SGST within
    // the state, or all IGST across states. Rounding 1651.9788 by 0.0212 gives 1652. The second
    // case's stock reads -2 because the first case already sold 2 Pens with none in stock.
    const Case cases[] = {
        {"intra-state",
         "local",
         false,
         {{"customer", "1652.0000"},
          {"SALES01", "-1399.9820"},
          {"CGST_OUT", "-125.9984"},
          {"SGST_OUT", "-125.9984"},
          {"ROUND01", "-0.0212"}},
         "125.9984",
         "0.0000",
         "• Pen: 2 to sell, 0 in stock"},
        {"inter-state",
         "far away",
         true,
         {{"customer", "1652.0000"},
          {"SALES01", "-1399.9820"},
          {"IGST_OUT", "-251.9968"},
          {"ROUND01", "-0.0212"}},
         "0.0000",
         "251.9968",
         "• Pen: 2 to sell, -2 in stock"},
    };
    const QString pen_sku = sku(pen_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scope per case, so prompts->shown holds only this case's prompts.
        test::PromptsScope prompts;
        auto p = page();
        QString preview;
        // The handler runs inside open_new_invoice's modal loop. If saving leaves the dialog open,
        // reject ends the loop so the call returns instead of blocking.
        test::when_modal<NewSalesInvoiceDialog>([&](NewSalesInvoiceDialog* d) {
            pick(d->customer_combo, c.customer_search);
            EXPECT_EQ(d->interstate_check->isChecked(), c.interstate);
            // The padding checks that the reference is stored trimmed ("PO-77").
            d->po_ref_edit->setText("  PO-77  ");
            enter_goods_and_service(d->line_table, pen_sku);
            preview = d->preview_label->text();
            d->save_button->click();
            if (d->isVisible()) d->reject();
        });
        p->open_new_invoice();

        // The preview shows two places: tax 251.9968 as 252.00, round-off 0.0212 as 0.02.
        EXPECT_EQ(preview,
                  "Subtotal: ₹ 1,399.98 | Tax: ₹ 252.00 | Round Off: ₹ 0.02 | Total: ₹ 1,652.00");
        // Pen has no stock: the user was warned and chose to post.
        ASSERT_FALSE(prompts->shown.empty());
        EXPECT_EQ(prompts->shown.front().title, "Insufficient Stock");
        EXPECT_TRUE(prompts->shown.front().text.contains(c.stock_line));
        EXPECT_EQ(take_toasts(p.get()),
                  QStringList{"success: Sales Invoice created and posted successfully!"});

        // Ids grow with each case, so the newest live invoice is the one this case just saved.
        const auto inv =
            select_first<SalesInvoice>(session(), "WHERE is_deleted = 0 ORDER BY id DESC LIMIT 1");
        ASSERT_TRUE(inv);
        EXPECT_EQ(inv->is_interstate, c.interstate);
        EXPECT_EQ(inv->reference_number.value_or(""), "PO-77");
        EXPECT_EQ(inv->created_by_user_id, UserRepository(session()).get_by_username("admin")->id);
        EXPECT_EQ(inv->subtotal.to_qstring(), "1499.9800");
        EXPECT_EQ(inv->discount_amount.to_qstring(), "99.9980");
        EXPECT_EQ(inv->taxable_amount.to_qstring(), "1399.9820");
        EXPECT_EQ(inv->cgst_amount.to_qstring(), c.cgst);
        EXPECT_EQ(inv->sgst_amount.to_qstring(), c.cgst);
        EXPECT_EQ(inv->igst_amount.to_qstring(), c.igst);
        EXPECT_EQ(inv->total_tax.to_qstring(), "251.9968");
        EXPECT_EQ(inv->round_off.to_qstring(), "0.0212");
        EXPECT_EQ(inv->total_amount.to_qstring(), "1652.0000");
        // The preview's total matches the stored total when formatted the page's way.
        EXPECT_TRUE(preview.endsWith("Total: " + DocumentLineTable::rupees(inv->total_amount)));
        EXPECT_EQ(voucher(*inv->journal_entry_id), c.voucher);
        // One row per entered line: the goods and the service.
        EXPECT_EQ(count("SELECT count(*) FROM sales_invoice_items WHERE invoice_id = ?", {inv->id}),
                  2);
        // Only the goods leave the warehouse.
        EXPECT_EQ(count("SELECT count(*) FROM stock_ledger WHERE voucher_id = ? AND "
                        "voucher_type = 'Sales Invoice'",
                        {inv->id}),
                  1);
        // The new invoice is listed and selected.
        EXPECT_EQ(p->tabs->currentIndex(), SalesPage::INVOICES_TAB);
        const auto selected = p->invoices_table->get_selected_item();
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->value("Invoice #").toString(), inv->invoice_number);
        EXPECT_EQ(selected->value("Total (₹)").toString(), "₹ 1,652.00");
    }
    // Each of the two cases sold 2 Pens with no purchase recorded, so stock falls to -4.
    EXPECT_EQ(on_hand(pen_).to_qstring(), "-4.0000");
}
TEST_F(SalesPageTest, LakhsShowInIndianGroupingAndThePostedInvoiceHasTheFocus) {
    test::PromptsScope prompts;
    auto p = page();
    // The window is shown and made active so the focus checks below can pass at all.
    p->show();
    QApplication::setActiveWindow(p.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.get()));
    QString preview;
    QString line_total;
    test::when_modal<NewSalesInvoiceDialog>([&](NewSalesInvoiceDialog* d) {
        pick(d->customer_combo, "local");
        pick(d->line_table->product_box(0), sku(pen_));
        d->line_table->quantity_box(0)->setValue(500);
        preview = d->preview_label->text();
        line_total = d->line_table->total_label(0)->text();
        d->save_button->click();
        if (d->isVisible()) d->reject();
    });
    p->open_new_invoice();
    // 500 x 499.99: lakhs and thousands as an Indian reader groups them.
    EXPECT_TRUE(preview.startsWith("Subtotal: ₹ 2,49,995.00 | ")) << preview.toStdString();
    EXPECT_TRUE(
        QRegularExpression("₹ [0-9],[0-9]{2},[0-9]{3}\\.[0-9]{2}").match(line_total).hasMatch())
        << line_total.toStdString();
    // The new invoice is selected with the focus on its row, not on the
    // button beside it that cancels invoices.
    ASSERT_TRUE(p->invoices_table->get_selected_item());
    // QTRY_VERIFY retries while events are processed, because focus may move after the dialog
    // closes.
    QTRY_VERIFY(p->invoices_table->table()->hasFocus());
    EXPECT_NE(QApplication::focusWidget(), p->cancel_invoices_button);
}

TEST_F(SalesPageTest, QuotationIsCreatedThenConvertedOnce) {
    test::PromptsScope prompts;
    auto p = page();
    test::when_modal<NewQuotationDialog>([&](NewQuotationDialog* d) {
        // No quotation exists yet, so the first number is expected.
        EXPECT_TRUE(d->number_banner->text().contains("QTN-00001"));
        // The valid-until date is 30 days after the quote date: 15 June (today) → 15 July, and a
        // quote date of 1 March 2027 → 31 March 2027.
        EXPECT_EQ(d->valid_until_edit->date(), QDate(2026, 7, 15));
        d->quote_date_edit->setDate(QDate(2027, 3, 1));
        EXPECT_EQ(d->valid_until_edit->date(), QDate(2027, 3, 31));
        d->status_combo->setCurrentText("Sent");
        pick(d->customer_combo, "far");
        // Picking the out-of-state customer ticks the interstate box.
        EXPECT_TRUE(d->interstate_check->isChecked());
        pick(d->line_table->product_box(0), "pen");
        // 499.99 plus 18% tax (89.9982) is 589.9882, rounded by 0.0118 to 590; shown as 90.00 and
        // 0.01.
        EXPECT_EQ(d->preview_label->text(),
                  "Subtotal: ₹ 499.99 | Tax: ₹ 90.00 | Round Off: ₹ 0.01 | Total: ₹ 590.00");
        d->notes_edit->setPlainText("  Two-year warranty  ");
        d->save_button->click();
        if (d->isVisible()) d->reject();
    });
    p->open_new_quotation();
    EXPECT_EQ(take_toasts(p.get()),
              QStringList{"success: Quotation 'QTN-00001' generated successfully!"});
    EXPECT_EQ(p->tabs->currentIndex(), SalesPage::QUOTATIONS_TAB);
    const auto q = select_first<Quotation>(session(), "WHERE quotation_number = 'QTN-00001'");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->total_amount.to_qstring(), "590.0000");
    EXPECT_EQ(q->tax_amount.to_qstring(), "89.9982");
    EXPECT_EQ(q->status, "Sent");
    EXPECT_EQ(q->valid_until, Date(2027, 3, 31));
    EXPECT_EQ(q->notes.value_or(""), "Two-year warranty");
    // The test never enters terms, so this text comes from the dialog or service defaults.
    EXPECT_EQ(q->terms_conditions.value_or(""),
              "1. Payment 100% advance against PI. 2. Delivery within 7 working days.");
    ASSERT_EQ(p->quotations_table->all_data().size(), 1);
    EXPECT_EQ(p->quotations_table->all_data()[0].value("Valid Until").toString(), "31-03-2027");

    // Must be called before the action that opens the box: it registers a handler that presses the
    // button with the given text.
    const auto click = [](const QString& text) {
        test::when_modal<QMessageBox>([text](QMessageBox* box) {
            for (auto* b : box->buttons()) {
                if (b->text() == text) b->click();
            }
        });
    };
    click("⚡ Convert to Sales Invoice");
    // Pressing convert in the action box leads to a confirmation, which PromptsScope records and
    // answers.
    p->show_quotation_actions(q->id);
    ASSERT_EQ(prompts->last_title(), "Confirm Conversion");
    EXPECT_TRUE(prompts->last_text().startsWith(
        "Are you sure you want to convert Quotation 'QTN-00001' into a confirmed Sales Invoice?"));
    // The converted invoice is found by the "Quote: <number>" reference the conversion writes.
    const auto inv =
        select_first<SalesInvoice>(session(), "WHERE reference_number = 'Quote: QTN-00001'");
    ASSERT_TRUE(inv);
    EXPECT_TRUE(inv->is_interstate);
    EXPECT_EQ(inv->total_amount.to_qstring(), "590.0000");
    EXPECT_EQ(quotation_by_id(q->id)->status, "Converted");
    EXPECT_EQ(take_toasts(p.get()),
              QStringList{"success: Quotation converted to Invoice 'INV-00001' successfully!"});
    EXPECT_EQ(p->tabs->currentIndex(), SalesPage::INVOICES_TAB);

    // A second conversion is refused before anything is asked.
    prompts->shown.clear();
    click("⚡ Convert to Sales Invoice");
    p->show_quotation_actions(q->id);
    // Exactly one prompt: the refusal comes before any confirmation, and the invoice count stays
    // at 1.
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->last_title(), "Already Converted");
    EXPECT_EQ(prompts->last_text(),
              "Quotation 'QTN-00001' has already been converted to an invoice.");
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 1);

    // Without a warehouse nothing can be dispatched.
    const auto other = quotation(local_customer_, bag_);
    session().execute("UPDATE warehouses SET is_deleted = 1");
    session().commit();
    prompts->shown.clear();
    p->convert_quotation(other.id);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->last_title(), "No Warehouse");
    EXPECT_EQ(quotation_by_id(other.id)->status, "Draft");
}

// A customer name holding & and markup must reach the rich-text action box escaped, so it is shown
// literally.
TEST_F(SalesPageTest, TheActionBoxShowsRecordTextsAsText) {
    test::PromptsScope prompts;
    const auto customer =
        PartyService(session()).create_customer(company_id_, {.name = "A&B <i>Traders</i>"});
    session().commit();
    const auto q = quotation(customer.id, pen_);
    auto p = page();
    QString text;
    test::when_modal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        box->reject();
    });
    p->show_quotation_actions(q.id);
    // The escaped form proves the name was not read as HTML.
    EXPECT_TRUE(text.contains("A&amp;B &lt;i&gt;Traders&lt;/i&gt;"));
    EXPECT_TRUE(text.contains("₹ 590.00"));
    // The action box went to the when_modal handler, so PromptsScope saw nothing.
    EXPECT_TRUE(prompts->shown.empty());
}

TEST_F(SalesPageTest, BulkConversionGoesOnPastAFailure) {
    test::PromptsScope prompts;
    // Already converted before the page is built, so the bulk call should skip it.
    const auto done = quotation(local_customer_, pen_);
    SalesService(session()).convert_quotation_to_invoice(company_id_, done.id, warehouse_);
    session().commit();
    const auto first = quotation(local_customer_, pen_);
    const auto broken = quotation(local_customer_, bag_);
    const auto third = quotation(outstation_customer_, repair_);
    // Deleted while on a quotation, as earlier builds allowed.
    session().execute("UPDATE products SET is_deleted = 1 WHERE id = ?", {bag_});
    session().commit();
    auto p = page();

    // Of four records, done is skipped, broken fails and the other two convert. With done's
    // earlier invoice, that makes 3 invoices in all, and one prompt lists the failure.
    p->convert_quotations(
        records_with_ids(p->quotations_table, {done.id, first.id, broken.id, third.id}));
    EXPECT_EQ(take_toasts(p.get()),
              QStringList{"success: Successfully converted 2 quotation(s) to Sales Invoices!"});
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->last_title(), "Some Quotations Were Not Converted");
    EXPECT_TRUE(prompts->last_text().contains(
        QString("%1: Product ID %2 not found.").arg(broken.quotation_number).arg(bag_)));
    EXPECT_EQ(quotation_by_id(first.id)->status, "Converted");
    EXPECT_EQ(quotation_by_id(third.id)->status, "Converted");
    EXPECT_EQ(quotation_by_id(broken.id)->status, "Draft");
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices WHERE reference_number = ?",
                    {"Quote: " + broken.quotation_number}),
              0);
    // The failure must not leave a transaction open on the shared session.
    EXPECT_FALSE(session().in_transaction());
    EXPECT_EQ(p->tabs->currentIndex(), SalesPage::INVOICES_TAB);
    EXPECT_EQ(p->invoices_table->all_data().size(), 3);

    // Only failures: an error toast, nothing kept.
    prompts->shown.clear();
    // Only the failing record: an error toast and no new invoice.
    p->convert_quotations(records_with_ids(p->quotations_table, {broken.id}));
    EXPECT_EQ(take_toasts(p.get()),
              QStringList{QString("error: Conversion failed: Product ID %1 not found.").arg(bag_)});
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 3);
    EXPECT_FALSE(session().in_transaction());

    // Only converted ones: nothing to do, nothing said.
    p->convert_quotations(records_with_ids(p->quotations_table, {done.id, first.id}));
    EXPECT_TRUE(take_toasts(p.get()).isEmpty());
    EXPECT_TRUE(prompts->shown.empty());
}

TEST_F(SalesPageTest, BulkConversionRolledBackWholeBySqliteClaimsNoSuccess) {
    test::PromptsScope prompts;
    const auto first = quotation(local_customer_, pen_);
    const auto second = quotation(local_customer_, repair_);
    const auto third = quotation(outstation_customer_, repair_);
    // SQLite undoes the whole transaction at the second one, as after a full disk.
    session().exec_script(
        "CREATE TRIGGER test_fatal BEFORE INSERT ON sales_invoices WHEN "
        "NEW.reference_number = 'Quote: " +
        second.quotation_number.toStdString() +
        "' BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END");
    auto p = page();

    p->convert_quotations(records_with_ids(p->quotations_table, {first.id, second.id, third.id}));
    const QStringList toasts = take_toasts(p.get());
    ASSERT_EQ(toasts.size(), 1);
    // The page must report a failure of the whole batch, not one invoice converted.
    EXPECT_TRUE(
        toasts[0].startsWith("error: Conversion failed: Not converted: the whole batch "
                             "was rolled back (database or disk is full"))
        << toasts[0].toStdString();
    EXPECT_FALSE(session().in_transaction());
    // Statuses are compared with those read when the quotations were made, so none may have
    // changed.
    for (const auto& q : {first, second, third}) {
        EXPECT_EQ(quotation_by_id(q.id)->status.toStdString(), q.status.toStdString());
    }
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), 0);
}

TEST_F(SalesPageTest, BulkQuotationDeletionIsAllOrNothing) {
    const auto a = quotation(local_customer_, pen_);
    const auto b = quotation(local_customer_, bag_);
    auto p = page();
    // The records are taken while b is still listed; b is then deleted behind the page's back.
    const auto records = records_with_ids(p->quotations_table, {a.id, b.id});
    SalesService(session()).delete_quotation(company_id_, b.id);  // gone meanwhile
    session().commit();
    // Deletion is all or nothing: b's failure keeps a undeleted too.
    p->delete_quotations(records);
    EXPECT_EQ(
        take_toasts(p.get()),
        QStringList{QString("error: Bulk quotation deletion failed: Quotation ID %1 not found.")
                        .arg(b.id)});
    EXPECT_FALSE(quotation_by_id(a.id)->is_deleted);

    // After a reload b is no longer listed, and deleting a alone succeeds.
    p->refresh_data();
    p->delete_quotations(records_with_ids(p->quotations_table, {a.id}));
    EXPECT_EQ(take_toasts(p.get()), QStringList{"success: Successfully deleted 1 quotation(s)!"});
    EXPECT_TRUE(quotation_by_id(a.id)->is_deleted);
    EXPECT_TRUE(p->quotations_table->all_data().isEmpty());
}

TEST_F(SalesPageTest, DeletingInvoicesCancelsThemAndRefusesPaidOnes) {
    // Stock 10; the open invoice sells 2, leaving 8.
    stock_up(pen_, "10");
    const auto open = invoice(local_customer_, pen_, "2");
    const auto paid = invoice(local_customer_, bag_);
    // A payment of 50 allocated to the Bag invoice makes it paid in part, which blocks
    // cancellation.
    PaymentService(session()).receive_customer_payment(
        company_id_, {.financial_year_id = fy_id_,
                      .party_id = local_customer_,
                      .payment_date = Date(2026, 6, 12),
                      .amount = Decimal(50),
                      .allocations = std::vector<AllocationRequest>{
                          {.document_id = paid.id, .allocated_amount = Decimal(50)}}});
    session().commit();
    test::PromptsScope prompts;
    auto p = page();

    // The confirmation says what will happen; No changes nothing.
    prompts->answer_yes = false;
    p->cancel_invoices(records_with_ids(p->invoices_table, {open.id}));
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->last_title(), "Confirm Invoice Cancellation");
    EXPECT_TRUE(prompts->last_text().contains("credit note dated today"));
    EXPECT_TRUE(prompts->last_text().contains("any payment has been received cannot be cancelled"));
    EXPECT_FALSE(invoice_by_id(open.id)->is_deleted);

    // One paid invoice among the selection: none is cancelled.
    prompts->answer_yes = true;
    p->cancel_invoices(records_with_ids(p->invoices_table, {open.id, paid.id}));
    const QStringList refused = take_toasts(p.get());
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith("error: Bulk invoice deletion failed: Invoice " +
                                      paid.invoice_number + " cannot be deleted"));
    EXPECT_FALSE(invoice_by_id(open.id)->is_deleted);
    EXPECT_EQ(on_hand(pen_).to_qstring(), "8.0000");

    // Cancelling the open invoice alone soft-deletes it, marks it Cancelled, returns its 2 Pens (8
    // → 10) and posts one credit note referencing its number.
    p->cancel_invoices(records_with_ids(p->invoices_table, {open.id}));
    EXPECT_EQ(take_toasts(p.get()),
              QStringList{"success: Successfully cancelled 1 invoice(s) with credit notes!"});
    const auto cancelled = invoice_by_id(open.id);
    EXPECT_TRUE(cancelled->is_deleted);
    EXPECT_EQ(cancelled->status, "Cancelled");
    EXPECT_EQ(on_hand(pen_).to_qstring(), "10.0000");
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE voucher_type = 'Credit Note' AND "
                    "reference_number = ?",
                    {open.invoice_number}),
              1);
    // Cancelled invoices leave the list; only the paid one remains.
    ASSERT_EQ(p->invoices_table->all_data().size(), 1);
    EXPECT_EQ(p->invoices_table->all_data()[0].value("id").toLongLong(), paid.id);
}

TEST_F(SalesPageTest, ListsShowEveryYearNewestFirstAndFindARecord) {
    const auto older = invoice(local_customer_, bag_);
    // Dated 14 June, after the fixture's 10 June invoice, so it comes first. Its 2 × 500 gives a
    // taxable 1,000, tax 180 at 18% and a total of 1,180.
    const auto newer = SalesService(session()).create_sales_invoice(
        company_id_, {.financial_year_id = fy_id_,
                      .customer_id = outstation_customer_,
                      .warehouse_id = warehouse_,
                      .invoice_date = Date(2026, 6, 14),
                      .items = {{.product_id = repair_, .quantity = Decimal(2)}}});
    session().commit();
    // Deleted with an open invoice, as earlier builds allowed.
    session().execute("UPDATE customers SET is_deleted = 1 WHERE id = ?", {outstation_customer_});
    session().commit();
    std::vector<std::int64_t> quotations;
    // Thirty quotations, all dated 12 June. Newest first, the last one made heads the list, and
    // the first one made falls on page 2.
    for (int i = 0; i < 30; ++i) quotations.push_back(quotation(local_customer_, pen_).id);
    auto p = page();

    const auto& rows = p->invoices_table->all_data();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("id").toLongLong(), newer.id);
    EXPECT_EQ(rows[0].value("Date").toString(), "14-06-2026");
    EXPECT_EQ(rows[0].value("Customer").toString(), "Far Away");  // deleted since, still named
    EXPECT_EQ(rows[0].value("Taxable").toString(), "₹ 1,000.00");
    EXPECT_EQ(rows[0].value("Tax Amount").toString(), "₹ 180.00");
    EXPECT_EQ(rows[0].value("Total (₹)").toString(), "₹ 1,180.00");
    EXPECT_EQ(rows[0].value("Paid").toString(), "₹ 0.00");
    EXPECT_EQ(rows[0].value("Balance Due").toString(), "₹ 1,180.00");
    EXPECT_EQ(rows[0].value("Status").toString(), "Confirmed");
    EXPECT_EQ(rows[1].value("id").toLongLong(), older.id);
    const auto& q0 = p->quotations_table->all_data()[0];
    EXPECT_EQ(q0.value("id").toLongLong(), quotations.back());
    EXPECT_EQ(q0.value("Quote Date").toString(), "12-06-2026");
    // 30 days after the 12 June quote date.
    EXPECT_EQ(q0.value("Valid Until").toString(), "12-07-2026");
    EXPECT_EQ(q0.value("Subtotal (₹)").toString(), "₹ 499.99");
    EXPECT_EQ(q0.value("Tax (₹)").toString(), "₹ 90.00");
    EXPECT_EQ(q0.value("Total (₹)").toString(), "₹ 590.00");

    // The oldest quotation is on the second page; a search that hides it is cleared.
    p->quotations_table->search_box()->setText("no match");
    EXPECT_TRUE(p->select_record("quotation", quotations.front()));
    EXPECT_EQ(p->tabs->currentIndex(), SalesPage::QUOTATIONS_TAB);
    EXPECT_EQ(p->quotations_table->current_page(), 2);
    EXPECT_EQ(p->quotations_table->get_selected_ids(), QList<qint64>{quotations.front()});
    EXPECT_TRUE(p->select_record("sales_invoice", older.id));
    EXPECT_EQ(p->tabs->currentIndex(), SalesPage::INVOICES_TAB);
    EXPECT_EQ(p->invoices_table->get_selected_ids(), QList<qint64>{older.id});
    // Made after the last refresh: found all the same.
    const auto later = invoice(local_customer_, bag_);
    EXPECT_TRUE(p->select_record("sales_invoice", later.id));
    // An unknown id and an unsupported record kind both return false.
    EXPECT_FALSE(p->select_record("sales_invoice", 987654));
    EXPECT_FALSE(p->select_record("customer", local_customer_));
}

TEST_F(SalesPageTest, EachRoleMayDoOnlyItsOwnActions) {
    const auto inv = invoice(local_customer_, bag_);
    const auto q = quotation(local_customer_, bag_);
    struct Case {
        const char* user;
        bool create;
        bool remove;
    };
    const Case cases[] = {
        {"admin", true, true}, {"cashier", true, false}, {"viewer", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        test::PromptsScope prompts;
        auto p = page(c.user);
        // Selecting everything means the button states depend only on the role, not on an empty
        // selection.
        p->invoices_table->select_all_current_page();
        p->quotations_table->select_all_current_page();
        EXPECT_EQ(p->new_invoice_button->isEnabled(), c.create);
        EXPECT_EQ(p->new_quotation_button->isEnabled(), c.create);
        EXPECT_EQ(p->convert_button->isEnabled(), c.create);
        EXPECT_EQ(p->cancel_invoices_button->isEnabled(), c.remove);
        EXPECT_EQ(p->quotations_table->bulk_delete_button()->isEnabled(), c.remove);
        if (c.remove) continue;
        // The handlers ask again.
        p->cancel_invoices(records_with_ids(p->invoices_table, {inv.id}));
        p->delete_quotations(records_with_ids(p->quotations_table, {q.id}));
        if (!c.create) {
            p->open_new_invoice();
            p->open_new_quotation();
            p->convert_quotation(q.id);
        }
        for (const auto& shown : prompts->shown) EXPECT_EQ(shown.title, "Access Denied");
        EXPECT_EQ(prompts->shown.size(), c.create ? 2u : 5u);
        EXPECT_FALSE(invoice_by_id(inv.id)->is_deleted);
        EXPECT_FALSE(quotation_by_id(q.id)->is_deleted);
        EXPECT_EQ(quotation_by_id(q.id)->status, "Draft");
    }
}

TEST_F(SalesPageTest, PrintingWritesThePdfOrSaysWhyNot) {
    // A prefix holding "/" checks how the default PDF name treats separators.
    session().execute(
        "UPDATE number_sequences SET prefix = 'INV/26/' WHERE company_id = ? AND "
        "lower(voucher_type) = 'sales invoice'",
        {company_id_});
    session().commit();
    const auto inv = invoice(local_customer_, bag_);
    const auto q = quotation(local_customer_, pen_);
    auto p = page();
    const QString dir = QDir::currentPath();
    struct Case {
        const char* name;
        QString path;
        bool written;
    };
    // An empty save path stands for a cancelled save dialog, which must end silently. A missing
    // folder must bring a critical error instead.
    const Case cases[] = {
        {"writable", dir + "/invoice.pdf", true},
        {"folder missing", dir + "/no/such/folder/invoice.pdf", false},
        {"cancelled save dialog", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PromptsScope prompts;
        prompts->save_path = c.path;
        p->show_invoice_actions(inv.id);
        ASSERT_GE(prompts->shown.size(), 2u);
        // The first prompt is the action question; the second is the save dialog, recorded as
        // "default name | filter".
        EXPECT_EQ(prompts->shown[0].title, "Invoice Actions");
        EXPECT_EQ(prompts->shown[0].text,
                  "Invoice: INV/26/00001\nCustomer: Local Mart\nTotal: ₹ 100.00\n\n"
                  "Would you like to generate and export this Tax Invoice to PDF?");
        // A number holding "/" does not turn the default name into folders.
        EXPECT_EQ(prompts->shown[1].text, "Invoice_INV_26_00001.pdf | PDF Files (*.pdf)");
        const QStringList toasts = take_toasts(p.get());
        if (c.written) {
            // The toast names only the file, not the full path.
            EXPECT_EQ(toasts, QStringList{"success: Invoice PDF saved to invoice.pdf"});
            QFile file(c.path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.read(5) == "%PDF-");
        } else {
            EXPECT_TRUE(toasts.isEmpty());
            if (!c.path.isEmpty()) {
                EXPECT_EQ(prompts->shown.back().kind, "critical");
                EXPECT_EQ(prompts->last_title(), "PDF Export Failed");
                EXPECT_TRUE(
                    prompts->last_text().startsWith("The invoice PDF could not be saved: "));
            }
        }
    }

    test::PromptsScope prompts;
    prompts->save_path = dir + "/quotation.pdf";
    // Here the action box is a QMessageBox handled by when_modal, so the first recorded prompt is
    // the save dialog.
    test::when_modal<QMessageBox>([](QMessageBox* box) {
        for (auto* b : box->buttons()) {
            if (b->text() == "📄 Export Quotation PDF") b->click();
        }
    });
    p->show_quotation_actions(q.id);
    ASSERT_FALSE(prompts->shown.empty());
    EXPECT_EQ(prompts->shown[0].title, "Save Quotation PDF");
    EXPECT_EQ(prompts->shown[0].text, "Quotation_QTN-00001.pdf | PDF Files (*.pdf)");
    EXPECT_EQ(take_toasts(p.get()), QStringList{"success: Quotation PDF saved to quotation.pdf"});
    EXPECT_TRUE(QFile::exists(dir + "/quotation.pdf"));
}

// The text of a PDF as pdftotext reads it; empty (and a failure) when it cannot.
QString pdf_text(const QString& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << path.toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Points the home folder (and with it Documents) at the test's own folder.
class HomeScope {
public:
    // Both values are saved before either is overwritten.
    explicit HomeScope(const QString& home)
        : old_home_(qgetenv("HOME")), old_config_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    }
    ~HomeScope() {
        qputenv("HOME", old_home_);
        // An empty saved value is unset, not restored, so no empty XDG_CONFIG_HOME is left behind.
        // HOME is always put back.
        if (old_config_.isEmpty()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", old_config_);
        }
    }

private:
    QByteArray old_home_;
    QByteArray old_config_;
};

TEST_F(SalesPageTest, PrintPdfSavesInTheFolderChosenOnceAndOpensTheViewer) {
    const auto inv = invoice(local_customer_, repair_);
    QDir().mkpath("home");
    // Keeps the default folder and anything written under the config path inside the test's
    // folder.
    const HomeScope home(QDir::current().absoluteFilePath("home"));
    auto p = page();
    p->show();
    QApplication::setActiveWindow(p.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.get()));
    test::PromptsScope prompts;
    const QString folder = QDir::current().absoluteFilePath("chosen/invoices");
    prompts->folder_path = folder;
    const QString file_name = InvoicePrinter::file_name(inv.invoice_number);
    const QString expected_path = folder + "/" + file_name;

    // Nothing selected: nothing is written, and the user is told why.
    p->invoices_table->table()->clearSelection();
    p->invoices_table->table()->setCurrentIndex({});
    p->print_pdf_button->click();
    EXPECT_EQ(prompts->last_title(), "No Invoice Selected");
    EXPECT_TRUE(prompts->opened.empty());
    prompts->shown.clear();

    // Ctrl+P on the list: the first time the folder is asked for, starting at
    // Documents/Orvessa/Invoices, which is made for it.
    p->invoices_table->table()->selectRow(0);
    p->invoices_table->table()->setFocus();
    // Ctrl+P on the focused list does what the print-PDF button does.
    QTest::keyClick(p->invoices_table->table(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_FALSE(prompts->shown.empty());
    EXPECT_EQ(prompts->shown[0].kind, "folder");
    EXPECT_EQ(prompts->shown[0].text, InvoicePrinter::default_invoice_folder());
    EXPECT_TRUE(InvoicePrinter::default_invoice_folder().startsWith(QDir::homePath()));
    EXPECT_TRUE(InvoicePrinter::default_invoice_folder().endsWith("/Documents/Orvessa/Invoices"));
    EXPECT_TRUE(QFileInfo(InvoicePrinter::default_invoice_folder()).isDir());
    ASSERT_EQ(prompts->opened.size(), 1u);
    EXPECT_EQ(prompts->opened[0], QUrl::fromLocalFile(expected_path));
    EXPECT_TRUE(pdf_text(expected_path).contains("Invoice No: " + inv.invoice_number));
    EXPECT_EQ(take_toasts(p.get()), QStringList{"success: Invoice PDF saved to " + file_name});

    // The second time the remembered folder is used without a question; a
    // viewer that cannot be opened is said so, with where the file is.
    QFile::remove(expected_path);
    prompts->shown.clear();
    prompts->opened.clear();
    // If this folder were used, it would be created; the existence check at the end proves it was
    // not.
    prompts->folder_path = QDir::current().absoluteFilePath("never-asked");
    // A viewer that fails to open produces an "Invoice Saved" message giving the path.
    prompts->open_succeeds = false;
    p->print_pdf_button->click();
    EXPECT_TRUE(QFileInfo::exists(expected_path));
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].title, "Invoice Saved");
    EXPECT_TRUE(prompts->shown[0].text.contains(expected_path));

    // Another user keeps a folder of their own: asked, and a cancel writes nothing.
    auto other = page("cashier");
    other->show();
    other->invoices_table->table()->selectRow(0);
    prompts->shown.clear();
    // An empty folder path stands for a cancelled folder dialog.
    prompts->folder_path.clear();
    other->print_pdf_button->click();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, "folder");
    EXPECT_FALSE(QFileInfo::exists(QDir::current().absoluteFilePath("never-asked")));
}

TEST_F(SalesPageTest, PrintingOnPaperGoesThroughThePrintDialog) {
    const auto inv = invoice(local_customer_, repair_);
    auto p = page();
    test::PromptsScope prompts;
    // Cancelled: nothing printed, nothing said.
    p->print_invoice(inv.id);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, "print");
    EXPECT_EQ(prompts->shown[0].title, "Invoice " + inv.invoice_number);
    EXPECT_TRUE(take_toasts(p.get()).isEmpty());

    // Accepted, on a printer that writes a PDF: the pages are the invoice's.
    prompts->print_path = QDir::current().absoluteFilePath("printed.pdf");
    p->print_invoice(inv.id);
    EXPECT_EQ(take_toasts(p.get()),
              QStringList{"success: Invoice " + inv.invoice_number + " sent to the printer"});
    const QString text = pdf_text(prompts->print_path);
    for (const QString& expected :
         {QString("TAX INVOICE"), "Invoice No: " + inv.invoice_number, QString("Repair"),
          QString("Reverse charge: No"), QString("Authorised Signatory")}) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    }
}

TEST_F(SalesPageTest, SaveAndPrintPostsTheInvoiceThenPrintsIt) {
    QDir().mkpath("home");
    const HomeScope home(QDir::current().absoluteFilePath("home"));
    auto p = page();
    test::PromptsScope prompts;
    // HOME is redirected, so this is the first print for the user and the folder is asked for.
    prompts->folder_path = QDir::current().absoluteFilePath("printed");
    test::when_modal<NewSalesInvoiceDialog>([&](NewSalesInvoiceDialog* d) {
        pick(d->customer_combo, "local");
        pick(d->line_table->product_box(0), "repa");
        // Save and print posts the invoice first, then writes the PDF into the chosen folder and
        // opens it once.
        d->save_print_button->click();
        if (d->isVisible()) d->reject();
    });
    p->open_new_invoice();
    const auto inv =
        select_first<SalesInvoice>(session(), "WHERE is_deleted = 0 ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(inv);
    const QString path =
        prompts->folder_path + "/" + InvoicePrinter::file_name(inv->invoice_number);
    ASSERT_EQ(prompts->opened.size(), 1u);
    EXPECT_EQ(prompts->opened[0], QUrl::fromLocalFile(path));
    EXPECT_TRUE(pdf_text(path).contains("Invoice No: " + inv->invoice_number));
}

}  // namespace
}  // namespace orv
