/*
 * Tests the global search across products, customers, suppliers, sales invoices, purchase bills
 * and ledger accounts, and the exact lookup of a product by barcode or SKU. The fixture builds on
 * the shared trading setup: it creates records through the inventory, party and sales services,
 * commits each one, and then queries through SearchService::global_search. The tests check that
 * query text is matched literally, that results come grouped by kind and are cut at a limit, how
 * each kind's row is formatted, and that the index follows updates, deletes and a rebuild on open.
 * Sales invoices enter the full-text index in batches of SEARCH_BATCH while the rest wait in
 * search_pending, and a search must find both. Each kind's rows live in the id range after
 * search_rowid(kind, 0), SEARCH_KIND_SPAN wide.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/database/database_setup.h"
#include "app/database/models/search_index.h"
#include "app/database/record_mapping.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/services/search_service.h"
#include "support/trading_test.h"

namespace orv {
namespace {

// Helpers commit right after each creation, so later searches and counts run against committed
// rows, one unit of work per record.
class SearchServiceTest : public test::TradingTest {
protected:
    // A null sku leaves the product's SKU unset. The barcode is passed through as given, with
    // nullopt meaning none. Returns the new product id.
    std::int64_t product(const QString& name, const char* sku = nullptr,
                         std::optional<QString> barcode = std::nullopt) {
        NewProduct p{.financial_year_id = fy_id_, .name = name, .unit_id = unit_};
        if (sku != nullptr) p.sku = QString::fromUtf8(sku);
        p.barcode = barcode;
        const auto id = InventoryService(session()).create_product(company_id_, p).id;
        session().commit();
        return id;
    }
    // The extra fields are copied first and the name is then overwritten, so callers pass only
    // what they add, such as a tax number or a phone.
    std::int64_t customer(const QString& name, const NewCustomer& extra = {}) {
        NewCustomer c = extra;
        c.name = name;
        const auto id = PartyService(session()).create_customer(company_id_, c).id;
        session().commit();
        return id;
    }

    // Posts a one-line invoice of one bag_ to local_customer_. Only the reference differs between
    // calls, so that reference is the invoice's distinguishing searchable text.
    std::int64_t invoice(const QString& reference) {
        const auto id =
            SalesService(session())
                .create_sales_invoice(company_id_,
                                      {.financial_year_id = fy_id_,
                                       .customer_id = local_customer_,
                                       .warehouse_id = warehouse_,
                                       .invoice_date = Date(2026, 5, 2),
                                       .items = {{.product_id = bag_, .quantity = Decimal(1)}},
                                       .reference_number = reference})
                .id;
        session().commit();
        return id;
    }
    // The search is limited to sales invoices with a limit of 500, high enough that no test here
    // is cut short.
    std::vector<std::int64_t> invoice_ids(const QString& text) {
        std::vector<std::int64_t> out;
        for (const auto& r : search(text, 500, {SearchKind::SALES_INVOICE})) out.push_back(r.id);
        return out;
    }
    // Counts the sales-invoice bodies still waiting. The bounds are exclusive on both ends: an
    // invoice with id 5 sits at lo + 5.
    std::int64_t waiting_invoices() {
        const std::int64_t lo = search_rowid(SearchKind::SALES_INVOICE, 0);
        return count("SELECT count(*) FROM search_pending WHERE id > ? AND id < ?",
                     {lo, lo + SEARCH_KIND_SPAN});
    }

    // The defaults of limit 20 and every kind are what names() and most tests rely on.
    std::vector<SearchResult> search(
        const QString& text, int limit = 20,
        const std::vector<SearchKind>& kinds = SearchService::all_kinds()) {
        return SearchService(session()).global_search(company_id_, text, limit, kinds);
    }
    // The titles without the code in parentheses; parties' own ledger accounts
    // (which carry their names) left out.
    QStringList names(const QString& text, int limit = 20) {
        QStringList out;
        for (const auto& r : search(text, limit)) {
            // For example, "Notebook Zeta (NB-7)" becomes "Notebook Zeta". If " (" is absent,
            // lastIndexOf gives -1 and QString::left(-1) returns the whole title.
            if (r.type != "Account") out << r.title.left(r.title.lastIndexOf(" ("));
        }
        return out;
    }
};

TEST_F(SearchServiceTest, EveryCharacterOfTheTextStandsForItself) {
    product("Alpha_Beta", "AB-1");
    product("AlphaXBeta", "AB-2");
    product("Widget 50% Off", "W-1");
    product("Widget 500 Off", "W-2");
    product("Rock AND Roll", "R-1");
    product("Back\\slash", "B-1");
    customer("O'Brien \"Bob\" Stores");
    customer("Café Lumière");
    // Rare characters at the very end of a record's text.
    customer("Plain Name", {.tax_number = "DE123456789Z~"});  // a foreign tax id
    product("Hash Item", "H-1", QStringLiteral("X#"));
    struct Case {
        const char* text;
        QStringList expected;
    };
    // Each expected list must match exactly, order included. "_" finds Alpha_Beta but not
    // AlphaXBeta, which proves the underscore is no single-character wildcard. "%%" finds nothing
    // because no record holds two percent signs in a row. "k AND R" matches across a word
    // boundary, so matching is by substring, not by whole words.
    const Case cases[] = {
        // Underscore and percent are not wildcards, short texts and long ones alike.
        {"a_b", {"Alpha_Beta"}},
        {"_b", {"Alpha_Beta"}},
        {"_", {"Alpha_Beta"}},
        {"50%", {"Widget 50% Off"}},
        {"0%", {"Widget 50% Off"}},
        {"%", {"Widget 50% Off"}},
        {"%%", {}},
        // Quotes, a backslash and words the full-text syntax knows are plain text.
        {"o'brien", {"O'Brien \"Bob\" Stores"}},
        {"'", {"O'Brien \"Bob\" Stores"}},
        {"\"bob\"", {"O'Brien \"Bob\" Stores"}},
        {"\"", {"O'Brien \"Bob\" Stores"}},
        {"k AND R", {"Rock AND Roll"}},
        {"AND", {"Rock AND Roll"}},
        {"NEAR(", {}},
        {"roll*", {}},
        {"k\\s", {"Back\\slash"}},
        {"\\", {"Back\\slash"}},
        // One or two characters found where they end a record's last column.
        {"~", {"Plain Name"}},
        {"z~", {"Plain Name"}},
        {"#", {"Hash Item"}},
        {"X#", {"Hash Item"}},
        // Letter case is ignored; text around the query is trimmed.
        {"  widget 50  ", {"Widget 50% Off", "Widget 500 Off"}},
        {"LUMIÈRE", {"Café Lumière"}},
        {"café", {"Café Lumière"}},
        // Nothing to search for.
        {"", {}},
        {"   ", {}},
        {"no such thing", {}},
    };
    // The query text is streamed with a failure, so a broken case can be identified.
    for (const auto& c : cases) {
        EXPECT_EQ(names(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

// There are 30 products and 3 customers. A limit of 25 is filled by products alone, which shows
// that products come before customers. The last row is "Gadget 25", not "Gadget 19", so the
// products are not sorted as text, where "Gadget 10" would come before "Gadget 2".
TEST_F(SearchServiceTest, ListsKindsInOrderAndCutsAtTheLimit) {
    for (int i = 1; i <= 30; ++i) product(QStringLiteral("Gadget %1").arg(i));
    for (int i = 1; i <= 3; ++i) customer(QStringLiteral("Gadget Corp %1").arg(i));

    auto results = search("gadget", 25);
    ASSERT_EQ(results.size(), 25u);
    for (const auto& r : results) EXPECT_EQ(r.type, "Product") << r.title.toStdString();
    EXPECT_TRUE(results.front().title.startsWith("Gadget 1 ("));
    EXPECT_TRUE(results.back().title.startsWith("Gadget 25 ("));

    // Below the limit every kind follows in turn (the customers' ledger accounts
    // last); short texts the same.
    for (const char* text : {"gadget", "ga"}) {
        results = search(text, 40);
        // 36 = 30 products + 3 customers + their 3 ledger accounts. Indices 0–29 are products,
        // 30–32 customers, and 33–35 accounts.
        ASSERT_EQ(results.size(), 36u) << text;
        EXPECT_EQ(results[29].title.left(9), "Gadget 30");
        EXPECT_EQ(results[30].type, "Customer");
        EXPECT_EQ(results[33].type, "Account");
    }
    // Restricting the kinds to customers with a limit of 2 keeps the first two customers only.
    results = search("gadget", 2, {SearchKind::CUSTOMER});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].title.startsWith("Gadget Corp 1 ("));
    // A limit of zero returns nothing, even when matches exist.
    EXPECT_TRUE(search("gadget", 0).empty());
}

TEST_F(SearchServiceTest, ResultRowsOfEachKind) {
    const auto category = InventoryService(session()).create_category(company_id_, "Stationery");
    NewProduct p{.financial_year_id = fy_id_,
                 .sku = "NB-7",
                 .name = "Notebook Zeta",
                 .unit_id = unit_,
                 .category_id = category.id,
                 .barcode = "8901234",
                 .selling_price = Decimal::parse("1234.5")};
    InventoryService(session()).create_product(company_id_, p);
    customer("Zeta Retail", {.phone = "98200 12345", .email = "zeta@shop.in"});
    PartyService(session()).create_supplier(
        company_id_, {.name = "Zeta Mills", .tax_number = "27AAACZ1234F1ZL"});
    session().commit();
    const auto zeta =
        value_as_int(session().scalar("SELECT id FROM customers WHERE name = 'Zeta Retail'"))
            .value();
    const auto mills =
        value_as_int(session().scalar("SELECT id FROM suppliers WHERE name = 'Zeta Mills'"))
            .value();
    SalesService(session()).create_sales_invoice(
        company_id_, {.financial_year_id = fy_id_,
                      .customer_id = zeta,
                      .warehouse_id = warehouse_,
                      .invoice_date = Date(2026, 5, 2),
                      .items = {{.product_id = bag_, .quantity = Decimal(10)}},
                      .reference_number = "PO-ZETA-9"});
    PurchaseService(session()).create_purchase_invoice(
        company_id_, {.financial_year_id = fy_id_,
                      .supplier_id = mills,
                      .warehouse_id = warehouse_,
                      .bill_date = Date(2026, 5, 1),
                      .items = {{.product_id = bag_, .quantity = Decimal(20)}},
                      .vendor_invoice_number = "ZM/2026/77"});
    session().commit();

    struct Expected {
        const char* module;
        const char* type;
        const char* badge;
        const char* colour;
        const char* icon;
        const char* title_start;
        const char* subtitle;
    };
    // Worked numbers: a selling price of 1234.5 shows as "₹ 1,234.50", and a missing phone, email
    // or tax number shows as "-". The invoice and bill totals come from bag_'s pricing in the
    // shared setup.
    const Expected expected[] = {
        {"Inventory", "Product", "PRODUCT", "#0284c7", "📦", "Notebook Zeta (NB-7)",
         "Price: ₹ 1,234.50 • Barcode: 8901234 • Cat: Stationery"},
        {"Customers", "Customer", "CUSTOMER", "#16a34a", "👤", "Zeta Retail (CUST-",
         "Phone: 98200 12345 • Email: zeta@shop.in • GSTIN: -"},
        {"Suppliers", "Supplier", "SUPPLIER", "#d97706", "🚚", "Zeta Mills (SUPP-",
         "Phone: - • Email: - • GSTIN: 27AAACZ1234F1ZL"},
        {"Sales", "Sales Invoice", "INVOICE", "#2563eb", "📄", "Sales Invoice #",
         "Customer: Zeta Retail • Total: ₹ 1,004.00 • Status: Confirmed"},
        {"Purchases", "Purchase Bill", "PURCHASE", "#9333ea", "📥", "Purchase Bill #",
         "Supplier: Zeta Mills • Total: ₹ 1,200.00 • Vendor Ref: ZM/2026/77"},
    };
    // The invoice is found by its reference, the bill by the vendor's number.
    auto results = search("zeta");
    // at(0) throws when nothing is found, so the test fails instead of reading past the end.
    results.push_back(search("po-zeta-9").at(0));
    results.push_back(search("zm/2026").at(0));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.type);
        // The first result of each type is taken. The "zeta" search may also return ledger
        // accounts, which the account check below covers.
        const auto it = std::find_if(results.begin(), results.end(),
                                     [&](const SearchResult& r) { return r.type == e.type; });
        ASSERT_NE(it, results.end());
        EXPECT_EQ(it->module, e.module);
        EXPECT_EQ(it->badge, e.badge);
        EXPECT_EQ(it->badge_color, e.colour);
        EXPECT_EQ(it->icon, QString::fromUtf8(e.icon));
        EXPECT_TRUE(it->title.startsWith(QString::fromUtf8(e.title_start)))
            << it->title.toStdString();
        EXPECT_EQ(it->subtitle, QString::fromUtf8(e.subtitle));
        EXPECT_GT(it->id, 0);
    }

    // A ledger account: the party's own account carries its name.
    const auto accounts = search("zeta retail", 20, {SearchKind::ACCOUNT});
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].module, "Accounting");
    EXPECT_TRUE(accounts[0].title.startsWith("Account: CUST-")) << accounts[0].title.toStdString();
    EXPECT_TRUE(accounts[0].title.contains(" - Zeta Retail (CUST-"));
    EXPECT_TRUE(accounts[0].subtitle.endsWith("• Balance: ₹ 1,004.00"))
        << accounts[0].subtitle.toStdString();
}

TEST_F(SearchServiceTest, FollowsEveryChangeOfTheRecords) {
    const auto kettle = product("Kettle Prime", "KP-1");
    // A product of another company also contains "kettle". The search below must return only this
    // company's product.
    const auto other = make_other_company();
    InventoryService elsewhere(session());
    elsewhere.create_product(
        other,
        {.financial_year_id =
             value_as_int(
                 session().scalar("SELECT id FROM financial_years WHERE company_id = ?", {other}))
                 .value(),
         .name = "Kettle Elsewhere",
         .unit_id = elsewhere.create_unit(other, "Pieces", "PCS").id});
    session().commit();
    EXPECT_EQ(names("kettle"), QStringList{"Kettle Prime"});

    // A raw SQL update bypasses the services, so the index has to follow the change from within
    // the database.
    session().execute("UPDATE products SET name = 'Teapot Prime' WHERE id = ?", {kettle});
    session().commit();
    EXPECT_TRUE(names("kettle").isEmpty());
    // The short text "ke" is checked as well, so both the long and short query paths read the
    // current name.
    EXPECT_TRUE(names("ke").isEmpty());
    EXPECT_EQ(names("teapot"), QStringList{"Teapot Prime"});
    // A change of a column that is not searched leaves the entry as it was.
    session().execute("UPDATE products SET selling_price = 99 WHERE id = ?", {kettle});
    session().commit();
    EXPECT_EQ(names("teapot"), QStringList{"Teapot Prime"});

    // delete_product removes the product from search results. The row itself is then deleted by
    // SQL, and its stored body must go too.
    InventoryService(session()).delete_product(company_id_, kettle);
    session().commit();
    EXPECT_TRUE(names("teapot").isEmpty());
    session().execute("DELETE FROM products WHERE id = ?", {kettle});
    session().commit();
    EXPECT_EQ(value_as_int(session().scalar("SELECT count(*) FROM search_texts WHERE body LIKE "
                                            "'Teapot%'")),
              0);

    // A file without the index (an older file) gets it built when it opens.
    const auto before = names("a");
    ASSERT_FALSE(before.isEmpty());
    // Drops every search table, including the virtual ones, to imitate a file that never had the
    // index.
    for (const auto& row : session().query(
             "SELECT name FROM sqlite_master WHERE name IN ('search_texts', 'search_pending') OR "
             "sql LIKE 'CREATE VIRTUAL TABLE search%'")) {
        session().exec_script("DROP TABLE " + row.text_at(0).toStdString());
    }
    // The underscore is escaped so that the pattern matches the literal prefix "search_" and not
    // "search" followed by any character.
    ASSERT_EQ(value_as_int(session().scalar(
                  "SELECT count(*) FROM sqlite_master WHERE name LIKE 'search\\_%' ESCAPE '\\'")),
              0);
    session().close();
    // Reopening must rebuild the index so that the same query gives the same rows as before the
    // drop. A record from the shared setup is also checked below.
    init_db();
    EXPECT_EQ(names("a"), before);
    EXPECT_EQ(names("mill"), QStringList{"Mill"});
}

TEST_F(SearchServiceTest, DocumentsEnterTheIndexInBatchesAndAreFoundWhileTheyWait) {
    // Three more invoices than a batch holds: after posting, exactly SEARCH_BATCH bodies are
    // indexed and 3 still wait.
    const int n = SEARCH_BATCH + 3;
    for (int i = 1; i <= n; ++i) {
        SalesService(session()).create_sales_invoice(
            company_id_,
            {.financial_year_id = fy_id_,
             .customer_id = local_customer_,
             .warehouse_id = warehouse_,
             .invoice_date = Date(2026, 5, 2),
             .items = {{.product_id = bag_, .quantity = Decimal(1)}},
             .reference_number = QStringLiteral("REF-%1").arg(i, 3, 10, QLatin1Char('0'))});
        session().commit();
    }
    const std::int64_t lo = search_rowid(SearchKind::SALES_INVOICE, 0);
    const auto in_range = [&](const char* table) {
        return count(std::string("SELECT count(*) FROM ") + table + " WHERE id > ? AND id < ?",
                     {lo, lo + SEARCH_KIND_SPAN});
    };
    EXPECT_EQ(in_range("search_texts"), SEARCH_BATCH);
    EXPECT_EQ(in_range("search_pending"), 3);

    // Indexed and waiting invoices are found alike, long texts and short ones,
    // in the order of their ids, and the limit cuts across both.
    const auto ids = [&](const QString& text, int limit = 500) {
        std::vector<std::int64_t> out;
        for (const auto& r : search(text, limit, {SearchKind::SALES_INVOICE})) out.push_back(r.id);
        return out;
    };
    // The expected ids come straight from the tables. SQLite's LIKE ignores ASCII case, so
    // "%ref-%" matches "REF-", and the results are ordered by id as the search must be.
    const auto expected = [&](const char* like) {
        std::vector<std::int64_t> out;
        for (const auto& row : session().query(
                 "SELECT id FROM sales_invoices WHERE invoice_number LIKE ? OR reference_number "
                 "LIKE ? ORDER BY id",
                 {QString::fromUtf8(like), QString::fromUtf8(like)})) {
            out.push_back(row.int_at(0));
        }
        return out;
    };
    EXPECT_EQ(ids("ref-").size(), size_t(n));
    EXPECT_EQ(ids("ref-"), expected("%ref-%"));
    // "6" can also match invoice numbers, so the expected list checks both columns.
    EXPECT_EQ(ids("6"), expected("%6%"));
    EXPECT_EQ(ids("REF-066"), expected("%REF-066%"));
    EXPECT_EQ(ids("ref-001"), expected("%REF-001%"));
    auto first = expected("%ref-%");
    // Dropping the last id shows that the limit applies across indexed and waiting invoices
    // together.
    first.resize(n - 1);
    EXPECT_EQ(ids("ref-", n - 1), first);

    // A waiting invoice and an indexed one renamed, then one of each deleted.
    for (const char* ref : {"REF-066", "REF-002"}) {
        session().execute(
            "UPDATE sales_invoices SET reference_number = 'MOVED ' || "
            "reference_number WHERE reference_number = ?",
            {QString::fromUtf8(ref)});
    }
    session().commit();
    EXPECT_EQ(ids("moved"), expected("%moved%"));
    EXPECT_EQ(ids("moved").size(), 2u);
    EXPECT_EQ(ids("ref-"), expected("%ref-%"));
    EXPECT_EQ(ids("ref-").size(), size_t(n));
    // Deleted inside a unit that is then rolled back (the books stay whole).
    session().execute("DELETE FROM sales_invoice_items");
    session().execute("DELETE FROM sales_invoices WHERE reference_number LIKE 'MOVED%'");
    // Before any commit, the deletes must already hide the invoices from search, inside the open
    // transaction.
    EXPECT_TRUE(ids("moved").empty());
    EXPECT_EQ(ids("ref-"), expected("%ref-%"));
    EXPECT_EQ(ids("ref-").size(), size_t(n - 2));
    // Together, the indexed and the waiting bodies account for each invoice that remains, n - 2 in
    // all.
    EXPECT_EQ(in_range("search_texts") + in_range("search_pending"), n - 2);

    // The index holds exactly the documents whose bodies are in search_texts.
    EXPECT_EQ(count("SELECT count(DISTINCT doc) FROM search_terms_sales_invoices"),
              in_range("search_texts"));
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT DISTINCT doc FROM search_terms_sales_invoices) "
                    "v JOIN search_texts s ON s.id = v.doc"),
              in_range("search_texts"));
    // FTS5's 'integrity-check' command raises an error if the index disagrees with its content.
    EXPECT_NO_THROW(session().exec_script(
        "INSERT INTO search_index_sales_invoices (search_index_sales_invoices) VALUES "
        "('integrity-check')"));
    // Rolling back restores the deleted invoices and their items.
    session().rollback();
}

TEST_F(SearchServiceTest, WaitingDocumentsIgnoreLetterCaseAsTheIndexDoes) {
    // Ü and Ö test case folding beyond ASCII. With a single invoice the body is still waiting, so
    // this pass exercises the waiting path.
    const auto muller = invoice(QStringLiteral("Müller Ströme"));
    ASSERT_EQ(waiting_invoices(), 1);
    for (const char* text : {"MÜLLER STRÖME", "müller", "ströme", "Mü"}) {
        EXPECT_EQ(invoice_ids(QString::fromUtf8(text)), std::vector<std::int64_t>{muller}) << text;
    }
    // SEARCH_BATCH - 1 more invoices complete a batch, so the Müller body moves into the index and
    // the same queries now go through it.
    for (int i = 1; i < SEARCH_BATCH; ++i) invoice(QStringLiteral("R-%1").arg(i));
    ASSERT_EQ(waiting_invoices(), 0);
    for (const char* text : {"MÜLLER STRÖME", "müller", "ströme", "Mü"}) {
        EXPECT_EQ(invoice_ids(QString::fromUtf8(text)), std::vector<std::int64_t>{muller}) << text;
    }
}

TEST_F(SearchServiceTest, BodiesLeftByAnotherProgramNeverStopThePosting) {
    const std::int64_t lo = search_rowid(SearchKind::SALES_INVOICE, 0);
    // Writes the same rowid into search_texts and the full-text table, bypassing search_pending
    // altogether.
    const auto index_directly = [&](std::int64_t id, const char* body) {
        session().execute("INSERT INTO search_texts (id, body) VALUES (?, ?)",
                          {lo + id, QString::fromUtf8(body)});
        session().execute("INSERT INTO search_index_sales_invoices (rowid, body) VALUES (?, ?)",
                          {lo + id, QString::fromUtf8(body)});
    };
    // A program that keeps the index its own way (an earlier build) renamed a
    // waiting invoice and indexed its new text at once; a body also waits for
    // a record that is gone.
    const auto renamed = invoice("First text");
    // Without the update trigger, the rename below queues no new body, so the pending body of
    // "First text" is left stale.
    session().exec_script("DROP TRIGGER trg_search_sales_invoices_update");
    session().execute("UPDATE sales_invoices SET reference_number = 'Second text' WHERE id = ?",
                      {renamed});
    index_directly(renamed, "\nSecond text\n\n");
    // This body waits at an id that has no invoice, 1000 past the renamed one.
    session().execute("INSERT INTO search_pending (id, body) VALUES (?, 'Gone text')",
                      {lo + renamed + 1000});
    session().commit();
    session().close();
    init_db();  // opening the file again settles what waits
    // Reopening must clear both the stale body and the orphaned one, leaving the index with the
    // renamed text only.
    EXPECT_EQ(waiting_invoices(), 0);
    EXPECT_EQ(invoice_ids("second text"), std::vector<std::int64_t>{renamed});
    EXPECT_TRUE(invoice_ids("first text").empty());

    // Even without that, a body indexed directly while the same record waits
    // does not make the batch fail: the waiting, newer body is the one kept.
    const auto twice = invoice("Newer text");
    // The invoice now both waits with "Newer text" and is indexed with "Older text".
    index_directly(twice, "\nOlder text\n\n");
    session().commit();
    // Filling a batch posts the waiting body over the indexed one.
    for (int i = 1; i < SEARCH_BATCH; ++i) invoice(QStringLiteral("R-%1").arg(i));
    EXPECT_EQ(waiting_invoices(), 0);
    EXPECT_EQ(invoice_ids("newer text"), std::vector<std::int64_t>{twice});
    EXPECT_TRUE(invoice_ids("older text").empty());
    // Only one row per document may remain in search_texts after that posting.
    EXPECT_EQ(count("SELECT count(*) FROM search_texts WHERE id = ?", {lo + twice}), 1);
}

TEST_F(SearchServiceTest, ResolvesABarcodeOrSkuExactly) {
    const auto scanned = product("Scanner Item", "SC-1", QStringLiteral("4006381333931"));
    const auto by_sku = product("Sku Item", "SKU-77");
    SearchService search(session());
    // Surrounding spaces are trimmed before the lookup.
    EXPECT_EQ(search.resolve_barcode(company_id_, " 4006381333931 ")->id, scanned);
    EXPECT_EQ(search.resolve_barcode(company_id_, "SKU-77")->id, by_sku);
    // A prefix of a barcode resolves to nothing: only exact matches count.
    EXPECT_FALSE(search.resolve_barcode(company_id_, "4006381").has_value());
    EXPECT_FALSE(search.resolve_barcode(company_id_, "  ").has_value());
    InventoryService(session()).delete_product(company_id_, by_sku);
    // A deleted product no longer resolves by its SKU.
    EXPECT_FALSE(search.resolve_barcode(company_id_, "SKU-77").has_value());
}

}  // namespace
}  // namespace orv
