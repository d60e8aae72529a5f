#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/database/record_mapping.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/services/auth_service.h"
#include "app/services/inventory_service.h"
#include "app/services/notification_service.h"
#include "app/services/party_service.h"
#include "app/services/sales_service.h"
#include "app/ui/widgets/global_search_dialog.h"
#include "app/ui/widgets/notification_panel.h"
#include "app/ui/windows/main_window.h"
#include "app/utils/clock.h"
#include "support/provisioned_book.h"
#include "support/trading_test.h"
#include "ui_test_support.h"

namespace orv {
namespace {

// Stands in for the business pages: remembers which record it was asked to show.
class RecordingPage : public Page {
public:
    RecordingPage(const PageContext& c, QWidget* parent) : Page(c, parent) {}
    void refresh_data() override {}
    bool select_record(const QString& record_type, std::int64_t record_id) override {
        selected << QString("%1 %2").arg(record_type).arg(record_id);
        return true;
    }
    QStringList selected;
};

QStringList entries(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        auto* item = list->item(i);
        if (auto* row = qobject_cast<SearchResultWidget*>(list->itemWidget(item))) {
            out << row->title_label()->text();
        } else {
            out << item->text() + (item->flags() == Qt::NoItemFlags ? " [hint]" : "");
        }
    }
    return out;
}

class GlobalSearchTest : public test::TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        for (int i = 1; i <= 30; ++i) product(QStringLiteral("Gadget %1").arg(i));
        for (int i = 1; i <= 3; ++i) {
            PartyService(session()).create_customer(
                company_id_, {.name = QStringLiteral("Gadget Corp %1").arg(i)});
        }
        product("Widget 50% Off");
        product("Widget 500 Off");
        session().commit();
    }

    void product(const QString& name) {
        InventoryService(session()).create_product(
            company_id_, {.financial_year_id = fy_id_, .name = name, .unit_id = unit_});
        session().commit();
    }

    std::unique_ptr<GlobalSearchDialog> dialog() {
        auto d = std::make_unique<GlobalSearchDialog>(session(), company_id_, false);
        d->show();
        return d;
    }
    // Types like a user and waits for the pause to search.
    static void type(GlobalSearchDialog& d, const QString& text) {
        QTest::keyClicks(d.input(), text);
        QTRY_VERIFY_WITH_TIMEOUT(!d.debounce_timer()->isActive(), 2000);
    }
    static void key(GlobalSearchDialog& d, Qt::Key k) { QTest::keyClick(d.input(), k); }
};

TEST_F(GlobalSearchTest, TypingSearchesOncePerPauseAndKeysMoveAndOpen) {
    auto d = dialog();
    const QString hint =
        "Type keywords above to instantly search across the entire accounting "
        "suite... [hint]";
    EXPECT_EQ(entries(d->list()), QStringList{hint});

    // A quick typist's six keys make one search; the list holds the first 25.
    QTest::keyClicks(d->input(), "gadget");
    EXPECT_EQ(d->searches_run(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(d->searches_run(), 1, 2000);
    ASSERT_EQ(d->list()->count(), GlobalSearchDialog::RESULT_LIMIT);
    EXPECT_EQ(d->results().back().type, "Product");  // the customers are cut off
    EXPECT_EQ(d->list()->currentRow(), 0);

    key(*d, Qt::Key_Up);
    EXPECT_EQ(d->list()->currentRow(), 0);
    key(*d, Qt::Key_Down);
    key(*d, Qt::Key_Down);
    EXPECT_EQ(d->list()->currentRow(), 2);
    for (int i = 0; i < 30; ++i) key(*d, Qt::Key_Down);
    EXPECT_EQ(d->list()->currentRow(), 24);
    key(*d, Qt::Key_Up);

    QSignalSpy selected(d.get(), &GlobalSearchDialog::item_selected);
    key(*d, Qt::Key_Return);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].at(0).toString(), "Inventory");
    ASSERT_TRUE(d->chosen());
    EXPECT_EQ(selected[0].at(1).toLongLong(), d->chosen()->id);
    EXPECT_TRUE(d->chosen()->title.startsWith("Gadget 24 ("));

    // Blank again: back to the hint, without a search.
    auto blank = dialog();
    type(*blank, "ga");
    blank->input()->setText("   ");
    EXPECT_EQ(entries(blank->list()), QStringList{hint});
    EXPECT_FALSE(blank->debounce_timer()->isActive());
    key(*blank, Qt::Key_Return);  // nothing to open
    EXPECT_TRUE(blank->isVisible());
    EXPECT_FALSE(blank->chosen());
}

TEST_F(GlobalSearchTest, WildcardsAndQuotesAreSearchedAsTyped) {
    struct Case {
        const char* text;
        QStringList titles;
    };
    const Case cases[] = {
        {"50%", {}},  // filled in below with the one product
        {"'; DROP TABLE products; --",
         {"No records found matching ''; DROP TABLE products; --' [hint]"}},
        {"\"", {"No records found matching '\"' [hint]"}},
        {"%_", {"No records found matching '%_' [hint]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto d = dialog();
        type(*d, QString::fromUtf8(c.text));
        if (c.titles.isEmpty()) {
            ASSERT_EQ(d->results().size(), 1u);
            EXPECT_TRUE(d->results()[0].title.startsWith("Widget 50% Off ("));
        } else {
            EXPECT_EQ(entries(d->list()), c.titles);
        }
    }
    EXPECT_EQ(value_as_int(session().scalar("SELECT count(*) FROM products")), 35);
}

TEST_F(GlobalSearchTest, EscapeClosesAndEnterRightAfterTypingOpensTheFreshResult) {
    auto d = dialog();
    type(*d, "gadget");
    key(*d, Qt::Key_Escape);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_FALSE(d->chosen());

    auto quick = dialog();
    QTest::keyClicks(quick->input(), "corp 2");
    key(*quick, Qt::Key_Enter);  // before the pause: the search runs first
    ASSERT_TRUE(quick->chosen());
    EXPECT_TRUE(quick->chosen()->title.startsWith("Gadget Corp 2 ("));

    // A double click opens the entry under the pointer.
    auto clicked = dialog();
    type(*clicked, "widget");
    ASSERT_EQ(clicked->list()->count(), 2);
    auto* second = clicked->list()->item(1);
    emit clicked->list()->itemDoubleClicked(second);
    ASSERT_TRUE(clicked->chosen());
    EXPECT_TRUE(clicked->chosen()->title.startsWith("Widget 500 Off ("));
}

class SearchWindowTest : public GlobalSearchTest {
protected:
    void SetUp() override {
        GlobalSearchTest::SetUp();
        clock_ = std::make_unique<ClockOverride>(
            std::make_shared<FixedClock>(DateTime(Date(2026, 12, 14), 6)));
        test::admin_user(session(), "Administrator");
        AuthService auth(session());
        std::int64_t cashier = 0;
        for (const auto& r : auth.list_roles()) {
            if (r.name == "Cashier") cashier = r.id;
        }
        auth.create_user({.username = "cashier",
                          .email = "cashier@example.in",
                          .password = "secret1",
                          .full_name = "Cashier",
                          .role_ids = std::vector<std::int64_t>{cashier}});
        session().commit();
    }
    void TearDown() override {
        window_.reset();
        clock_.reset();
        GlobalSearchTest::TearDown();
    }

    MainWindow& open_as(const QString& username, QStringList built = {}) {
        const auto result = AuthService(session()).authenticate(username, "secret1");
        EXPECT_TRUE(result.success);
        if (built.isEmpty()) {
            for (const auto& p : MainWindow::PAGES()) built << p.name;
        }
        PageRegistry registry;
        for (const auto& name : built) {
            registry.add(name,
                         [](const PageContext& c, QWidget* w) { return new RecordingPage(c, w); });
        }
        window_ = std::make_unique<MainWindow>(
            session(), *result.user, *CompanyRepository(session()).get_by_id(company_id_),
            *FinancialYearRepository(session()).get_by_id(fy_id_), *result.token, registry);
        window_->show();
        return *window_;
    }
    QStringList selected(const char* page) {
        return static_cast<RecordingPage*>(window_->page(page))->selected;
    }

    std::unique_ptr<ClockOverride> clock_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(SearchWindowTest, ChosenResultOpensItsPageOnThatRecord) {
    auto& w = open_as("admin");
    EXPECT_TRUE(w.search_button()->isEnabled());
    EXPECT_TRUE(w.search_shortcut()->isEnabled());
    const auto corp =
        value_as_int(session().scalar("SELECT id FROM customers WHERE name = 'Gadget Corp 3'"))
            .value();
    test::when_modal<GlobalSearchDialog>([](GlobalSearchDialog* d) {
        QTest::keyClicks(d->input(), "gadget corp 3");
        QTest::keyClick(d->input(), Qt::Key_Return);
    });
    emit w.search_shortcut()->activated();
    EXPECT_EQ(w.current_page(), "customers");
    EXPECT_EQ(selected("customers"), QStringList{QString("customer %1").arg(corp)});

    // Each kind of result names the record the same way the pages do.
    const std::pair<SearchKind, const char*> types[] = {
        {SearchKind::PRODUCT, "product"},
        {SearchKind::CUSTOMER, "customer"},
        {SearchKind::SUPPLIER, "supplier"},
        {SearchKind::SALES_INVOICE, "sales_invoice"},
        {SearchKind::PURCHASE_BILL, "purchase_invoice"},
        {SearchKind::ACCOUNT, "account"},
    };
    for (const auto& [kind, type] : types) EXPECT_EQ(MainWindow::record_type_for(kind), type);
}

TEST_F(SearchWindowTest, EachUserFindsOnlyWhatTheirPagesShow) {
    auto& w = open_as("cashier");  // sales, customers and suppliers
    EXPECT_EQ(w.searchable_kinds(),
              (std::vector<SearchKind>{SearchKind::CUSTOMER, SearchKind::SUPPLIER,
                                       SearchKind::SALES_INVOICE}));
    EXPECT_EQ(w.alert_categories(), QStringList{"OverdueInvoice"});
    GlobalSearchDialog d(session(), company_id_, false, &w, w.searchable_kinds());
    d.show();
    QTest::keyClicks(d.input(), "gadget");
    d.run_search();
    ASSERT_EQ(d.results().size(), 3u);  // the customers, not the products
    for (const auto& r : d.results()) EXPECT_EQ(r.type, "Customer");
    // A page the user may not open is not opened for a record either.
    EXPECT_FALSE(w.open_record("inventory", "product", 1));
    EXPECT_NE(w.current_page(), "inventory");
}

TEST_F(SearchWindowTest, WithoutPagesOfRecordsThereIsNothingToSearchOrAlert) {
    auto& w = open_as("admin", {"dashboard", "reports", "settings"});
    EXPECT_FALSE(w.search_button()->isEnabled());
    EXPECT_FALSE(w.search_shortcut()->isEnabled());
    EXPECT_FALSE(w.bell_button()->isEnabled());
    w.show_notifications();
    EXPECT_EQ(w.notification_panel(), nullptr);
}

TEST_F(SearchWindowTest, BellShowsTheAlertsMarksThemReadAndOpensOne) {
    auto& w = open_as("admin");
    EXPECT_TRUE(w.bell_button()->isEnabled());
    w.bell_button()->click();
    auto* panel = qobject_cast<NotificationPanel*>(w.notification_panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->heading()->text(), "Notifications");
    EXPECT_EQ(panel->footer()->text(), "No new unread notifications. All systems healthy!");
    panel->close();

    // An overdue invoice, a product below its reorder level, and bags sold
    // without any in stock.
    SalesService(session()).create_sales_invoice(
        company_id_, {.financial_year_id = fy_id_,
                      .customer_id = local_customer_,
                      .warehouse_id = warehouse_,
                      .invoice_date = Date(2026, 11, 1),
                      .items = {{.product_id = bag_, .quantity = Decimal(3)}},
                      .due_date = Date(2026, 12, 1)});
    session().execute("UPDATE products SET reorder_level = 5 WHERE id = ?", {pen_});
    session().commit();

    w.bell_button()->click();
    panel = qobject_cast<NotificationPanel*>(w.notification_panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->heading()->text(), "Active Alerts (3)");
    ASSERT_EQ(panel->shown().size(), 3u);
    EXPECT_EQ(NotificationPanel::entry_text(panel->shown()[0]),
              "• [CRITICAL] Overdue Invoice: INV-00001\n  Invoice INV-00001 for Local Mart is 13 "
              "days overdue. Balance due: ₹301.00.");
    EXPECT_TRUE(panel->shown()[1].title == "Sold Beyond Stock: 1 product");
    EXPECT_TRUE(panel->shown()[2].title == "Low Stock Alert: Pen");
    EXPECT_TRUE(NotificationService(session()).get_unread_notifications(company_id_).empty());

    // Choosing the stock alert shows the product.
    emit panel->list()->itemClicked(panel->list()->item(2));
    EXPECT_EQ(w.current_page(), "inventory");
    EXPECT_EQ(selected("inventory"), QStringList{QString("product %1").arg(pen_)});

    // While the conditions last, the next press reports them again.
    w.bell_button()->click();
    panel = qobject_cast<NotificationPanel*>(w.notification_panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->heading()->text(), "Active Alerts (3)");
    emit panel->list()->itemClicked(panel->list()->item(0));
    EXPECT_EQ(w.current_page(), "sales");
    EXPECT_EQ(selected("sales").size(), 1);
    EXPECT_TRUE(selected("sales")[0].startsWith("sales_invoice "));

    // The count of products sold beyond stock leads to the stock page.
    w.bell_button()->click();
    panel = qobject_cast<NotificationPanel*>(w.notification_panel());
    ASSERT_NE(panel, nullptr);
    emit panel->list()->itemClicked(panel->list()->item(1));
    EXPECT_EQ(w.current_page(), "inventory");
}

TEST(NotificationPanel, ListsTheNewestEightOfMany) {
    std::vector<Notification> alerts;
    for (int i = 1; i <= 11; ++i) {
        Notification n;
        n.id = i;
        n.title = QString("Alert %1").arg(i);
        n.message = "Something to look at";
        n.severity = i % 2 ? "Warning" : "Critical";
        alerts.push_back(n);
    }
    NotificationPanel panel(alerts, true);
    EXPECT_EQ(panel.heading()->text(), "Active Alerts (11)");
    EXPECT_EQ(panel.list()->count(), 8);
    EXPECT_EQ(panel.footer()->text(), "…and 3 more. All alerts are now marked as read.");
}

}  // namespace
}  // namespace orv
