/*
 * Tests drive a DataTable only through its public child widgets (search box, paging buttons,
 * selection model, export and bulk buttons), then read back labels, enabled states, emitted
 * signals and written files. Records come from invoices(), whose hidden "id" field lets each test
 * check which record a selected or double-clicked row maps to. Every test builds its own table and
 * calls set_data before searching, paging or selecting. test::PromptsScope captures message boxes
 * and answers confirm and save dialogs, so no real dialog blocks a run. The paging cases show 25
 * rows per page for a table built from headers alone.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/status_badge.h"
#include "support/database_test.h"
#include "ui_test_support.h"

namespace orv {
namespace {

// Each header is also the key looked up in a Record; "id" is not among them, so it is never shown,
// yet the "hidden id" case proves search still matches it.
const QStringList HEADERS = {"Invoice #", "Customer", "Amount", "Status"};

// Invoices INV-00001 ... with hidden ids 7001 ...
QList<Record> invoices(int n) {
    QList<Record> out;
    for (int i = 1; i <= n; ++i) {
        // Worked example for i = 17: id 7017, "INV-00017", odd so the first customer, amount "₹
        // 1700.00", and 17 % 3 = 2 so "Paid". Odd and even alternate, so 30 records give 15 per
        // customer, which is where the 15-row searches get their numbers.
        out << Record{{"id", 7000 + i},
                      {"Invoice #", QString("INV-%1").arg(i, 5, 10, QChar('0'))},
                      {"Customer", i % 2 ? "Sharma Traders" : "Patel & Sons"},
                      {"Amount", QString("₹ %1.00").arg(i * 100)},
                      {"Status", i % 3 ? "Paid" : "Unpaid"}};
    }
    return out;
}

// Snapshot of what a user sees, compared field by field so a failure names the part that differs.
struct View {
    QString info;
    QString page;
    bool prev;
    bool next;
    int rows;
};

// rows is the widget's rowCount, so it counts only the current page, never all kept records.
View view_of(const DataTable& t) {
    return {t.info_label()->text(), t.page_label()->text(), t.previous_button()->isEnabled(),
            t.next_button()->isEnabled(), t.table()->rowCount()};
}

TEST(DataTable, SearchAndPagingFollowTheRecordsKept) {
    struct Case {
        const char* name;
        int records;
        const char* search;
        int next_clicks;
        View expected;
    };
    // Worked numbers: 26 records at 25 per page give 2 pages, and page 2 holds only record 26. An
    // empty table still reads "Page 1 of 1". "inv-0001" matches INV-00010 to INV-00019, so 10
    // rows.
    const Case cases[] = {
        {"empty", 0, "", 0, {"No records found", "Page 1 of 1", false, false, 0}},
        {"one full page and one",
         26,
         "",
         0,
         {"Showing 1 to 25 of 26 entries", "Page 1 of 2", false, true, 25}},
        {"second page",
         26,
         "",
         1,
         {"Showing 26 to 26 of 26 entries", "Page 2 of 2", true, false, 1}},
        {"next stops at the end",
         26,
         "",
         5,
         {"Showing 26 to 26 of 26 entries", "Page 2 of 2", true, false, 1}},
        {"case-insensitive substring",
         30,
         "inv-0001",
         0,
         {"Showing 1 to 10 of 10 entries", "Page 1 of 1", false, false, 10}},
        {"hidden id",
         30,
         "7017",
         0,
         {"Showing 1 to 1 of 1 entries", "Page 1 of 1", false, false, 1}},
        {"blanks around the query",
         30,
         "  PATEL  ",
         0,
         {"Showing 1 to 15 of 15 entries", "Page 1 of 1", false, false, 15}},
        {"no match", 30, "zzz", 0, {"No records found", "Page 1 of 1", false, false, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table per case keeps the search text and current page from leaking between
        // cases.
        DataTable table(HEADERS);
        table.set_data(invoices(c.records));
        // The view is read right after, with no event loop turn, so filtering must happen
        // synchronously on the text change.
        table.search_box()->setText(c.search);
        // Extra clicks past the last page leave the table on page 2, as the "next stops at the
        // end" case expects.
        for (int i = 0; i < c.next_clicks; ++i) table.next_button()->click();
        const View v = view_of(table);
        EXPECT_EQ(v.info, c.expected.info);
        EXPECT_EQ(v.page, c.expected.page);
        EXPECT_EQ(v.prev, c.expected.prev);
        EXPECT_EQ(v.next, c.expected.next);
        EXPECT_EQ(v.rows, c.expected.rows);
    }
}

TEST(DataTable, SearchOnALaterPageReturnsToPageOneAndTypingOnNarrows) {
    DataTable table(HEADERS);
    table.set_data(invoices(50));
    // 50 records make exactly two pages, so this lands on page 2.
    table.next_button()->click();
    ASSERT_EQ(table.current_page(), 2);
    // Searching from a later page must reset to page 1, or the 10 matches would fall on a page
    // that no longer exists.
    table.search_box()->setText("inv-0004");  // INV-00040 ... INV-00049
    EXPECT_EQ(table.current_page(), 1);
    EXPECT_EQ(table.filtered_count(), 10);
    table.search_box()->setText("inv-00041");
    EXPECT_EQ(table.filtered_count(), 1);
    table.search_box()->setText("inv-0003");  // not a narrowing: searched afresh
    EXPECT_EQ(table.filtered_count(), 10);
    // A refresh keeps the search.
    table.set_data(invoices(50));
    EXPECT_EQ(table.filtered_count(), 10);
    // "inv-0003" matches INV-00030 to INV-00039 but not INV-00003, and the first row shows that
    // matches keep the input order.
    EXPECT_EQ(table.table()->item(0, 0)->text(), "INV-00030");
}

TEST(DataTable, CellsShowBadgesUnderStatusHeadersAndAlignByKind) {
    // "Payment Status" ends with "Status", which shows that a header counts as a status column by
    // that ending.
    DataTable table({"Date", "Customer", "Amount", "Qty", "Payment Status", "Status"});
    table.set_data({Record{{"Date", "01-05-2026"},
                           {"Customer", "<b>Acme</b>"},
                           {"Amount", "₹ 5.00"},
                           {"Qty", 3},
                           {"Payment Status", "PARTIALLY_PAID"},
                           {"Status", 4}}});
    const auto* t = table.table();
    // Alignment follows the value's kind: dates centred, text left, currency and plain numbers
    // right.
    EXPECT_EQ(t->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(t->item(0, 1)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(t->item(0, 1)->text(), "<b>Acme</b>");  // shown as text, never as markup
    EXPECT_EQ(t->item(0, 2)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(t->item(0, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    // The badge sits inside a container cell widget, so it is found with findChild; a missing cell
    // widget becomes null here, so the ASSERT below fails cleanly instead of crashing.
    auto* badge = t->cellWidget(0, 4) ? t->cellWidget(0, 4)->findChild<StatusBadge*>() : nullptr;
    ASSERT_NE(badge, nullptr);
    // The stored enum-style value is turned into words for the badge.
    EXPECT_EQ(badge->text(), "Partially Paid");
    EXPECT_EQ(t->cellWidget(0, 5), nullptr);  // a number under Status stays plain text
    EXPECT_EQ(t->item(0, 5)->text(), "4");
}

TEST(DataTable, SelectionCountsRowsAndDrivesTheBulkButtons) {
    DataTable table(HEADERS);
    // The spy records each count emitted, so the last entry always reflects the latest selection.
    QSignalSpy counts(&table, &DataTable::bulk_selection_changed);
    QList<QList<Record>> handed;
    // add_bulk_action returns the button it creates; the icon text is put in front of the label.
    auto* convert = table.add_bulk_action(
        "Convert to Invoice", [&](const QList<Record>& r) { handed << r; }, "⚡", "action_new");
    EXPECT_EQ(convert->text(), "⚡ Convert to Invoice");
    table.set_data(invoices(30));
    EXPECT_EQ(table.counter_label()->text(), "0 selected");
    EXPECT_FALSE(convert->isEnabled());
    EXPECT_FALSE(table.bulk_delete_button()->isEnabled());

    // Page 2 of 30 records holds records 26 to 30, so row 1 is id 7027 and row 3 is id 7029.
    table.next_button()->click();
    table.table()->selectRow(1);
    // Selecting through the selection model with Select adds row 3 to row 1 instead of replacing
    // it.
    table.table()->selectionModel()->select(
        table.table()->model()->index(3, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(table.counter_label()->text(), "2 selected");
    EXPECT_EQ(counts.last().at(0).toInt(), 2);
    EXPECT_TRUE(convert->isEnabled());
    // Ids come from each record's hidden "id" field, listed in row order.
    EXPECT_EQ(table.get_selected_ids(), (QList<qint64>{7027, 7029}));
    // The callback receives the selected records themselves, not their ids.
    convert->click();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].size(), 2);

    // Nobody handles bulk delete on this page: the button stays off.
    EXPECT_FALSE(table.bulk_delete_button()->isEnabled());
    // After this connection and a selection, the button turns on, so enabling depends on both a
    // receiver and selected rows.
    QList<QList<Record>> deleted;
    QObject::connect(&table, &DataTable::bulk_delete_requested,
                     [&](const QList<Record>& r) { deleted << r; });
    // Page 2 has only 5 rows, so selecting the whole page counts 5.
    table.select_all_current_page();
    EXPECT_EQ(table.counter_label()->text(), "5 selected");
    EXPECT_TRUE(table.bulk_delete_button()->isEnabled());

    test::PromptsScope prompts;
    // A refused confirmation must not emit bulk_delete_requested.
    prompts->answer_yes = false;
    table.bulk_delete_button()->click();
    EXPECT_EQ(prompts->last_title(), "Confirm Bulk Delete");
    EXPECT_EQ(prompts->last_text(),
              "Are you sure you want to delete 5 selected record(s)?\n\nThis operation cannot be "
              "undone.");
    EXPECT_TRUE(deleted.isEmpty());
    prompts->answer_yes = true;
    // Answering yes emits once, carrying all 5 selected records.
    table.bulk_delete_button()->click();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].size(), 5);

    table.clear_selection_button()->click();
    EXPECT_EQ(table.counter_label()->text(), "0 selected");
    EXPECT_FALSE(table.bulk_delete_button()->isEnabled());
    // With the last argument false, no bulk-delete button is built at all, so callers must
    // null-check it.
    DataTable without_delete(HEADERS, nullptr, 25, false);
    EXPECT_EQ(without_delete.bulk_delete_button(), nullptr);
}

TEST(DataTable, PermissionsHoldBackExportAndBulkDeleteEvenWhenClicked) {
    test::PromptsScope prompts;
    DataTable table(HEADERS);
    // FAIL inside the handler turns any bulk-delete emission into a test failure.
    QObject::connect(&table, &DataTable::bulk_delete_requested,
                     [](const QList<Record>&) { FAIL(); });
    bool may = false;
    // Both permissions read may, so flipping it would change the answer on the next check.
    table.set_export_permission([&] { return may; });
    table.set_bulk_delete_permission([&] { return may; });
    table.set_data(invoices(3));
    table.select_all_current_page();
    EXPECT_FALSE(table.btn_export_csv->isEnabled());
    EXPECT_FALSE(table.bulk_delete_button()->isEnabled());
    // Called directly, the handlers refuse as well.
    QMetaObject::invokeMethod(table.btn_export_csv, "clicked");
    QMetaObject::invokeMethod(table.bulk_delete_button(), "clicked");
    // Exactly two prompts, both "Access Denied", show that the bulk-delete handler never got as
    // far as its confirmation prompt.
    ASSERT_EQ(prompts->shown.size(), 2u);
    EXPECT_EQ(prompts->shown[0].title, "Access Denied");
    EXPECT_EQ(prompts->shown[1].title, "Access Denied");
}

TEST(DataTable, DoubleClickHandsTheRecordIdOfThatPage) {
    DataTable table(HEADERS);
    QSignalSpy clicked(&table, &DataTable::row_double_clicked);
    table.set_data(invoices(30));
    // Row 0 of page 2 is record 26, id 7026, not the first record overall.
    table.next_button()->click();
    emit table.table()->cellDoubleClicked(0, 1);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toLongLong(), 7026);
    QList<Record> no_ids = {Record{{"Invoice #", "A"}}, Record{{"Invoice #", "B"}}};
    table.set_data(no_ids);
    emit table.table()->cellDoubleClicked(1, 0);
    // With no "id" field, the second row reports 1.
    EXPECT_EQ(clicked.last()[0].toLongLong(), 1);
}

TEST(DataTable, ExportsTheSelectionOrEveryKeptRecord) {
    test::PromptsScope prompts;
    DataTable table(HEADERS);
    table.set_data(invoices(30));
    const auto dir = std::filesystem::current_path() / "table-export";
    std::filesystem::create_directories(dir);

    struct Case {
        const char* name;
        bool excel;
        const char* search;
        bool select_two_on_page_two;
        int rows;
    };
    // The "sharma" case exports 15 records from every page, not just the 25 rows on page 1.
    const Case cases[] = {
        {"all kept, csv", false, "", false, 30},
        {"search kept, every page, csv", false, "sharma", false, 15},
        {"two selected on page 2, csv", false, "", true, 2},
        {"two selected on page 2, xlsx", true, "", true, 2},
        {"all kept, xlsx", true, "", false, 30},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A numbered file per case keeps one case from overwriting another's output.
        const auto path = dir / (std::to_string(n++) + (c.excel ? ".xlsx" : ".csv"));
        prompts->save_path = QString::fromStdString(path.string());
        table.search_box()->setText(c.search);
        // Clearing first stops a page-2 selection from an earlier case narrowing a later "all
        // kept" export.
        table.clear_selection();
        if (c.select_two_on_page_two) {
            // The search text set just above resets to page 1, so one click always reaches page 2;
            // its rows 0 and 2 are INV-00026 and INV-00028.
            table.next_button()->click();
            table.table()->selectRow(0);
            table.table()->selectionModel()->select(
                table.table()->model()->index(2, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        (c.excel ? table.btn_export_excel : table.btn_export_csv)->click();
        ASSERT_TRUE(std::filesystem::exists(path));
        if (!c.excel) {
            const std::string csv = test::read_file(path);
            // One line per record plus the header line, each ending in a newline.
            EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), c.rows + 1);
            // rfind at position 0 checks the prefix only: the header row comes first and ends in
            // CRLF.
            EXPECT_EQ(csv.rfind("Invoice #,Customer,Amount,Status\r\n", 0), 0u);
            if (c.select_two_on_page_two) {
                EXPECT_NE(csv.find("INV-00026,"), std::string::npos);
                EXPECT_NE(csv.find("INV-00028,"), std::string::npos);
            }
        }
        // The last recorded prompt is the save dialog; its text carries the suggested name and the
        // file filter.
        EXPECT_NE(prompts->shown.back().text.indexOf(c.excel ? ".xlsx | Excel Files (*.xlsx)"
                                                             : ".csv | CSV Files (*.csv)"),
                  -1);
        EXPECT_TRUE(prompts->shown.back().text.startsWith("export_"));
    }
    // A cancelled dialog writes nothing; a failing write is reported.
    prompts->save_path.clear();
    table.btn_export_csv->click();
    // The "missing" folder is never created, so the write fails and must be reported.
    prompts->save_path = QString::fromStdString((dir / "missing" / "x.csv").string());
    table.btn_export_csv->click();
    EXPECT_EQ(prompts->last_title(), "Export Error");
    EXPECT_TRUE(prompts->last_text().startsWith("Failed to export CSV file: "));
    // With no record matching the search, export shows a notice instead of asking for a path.
    table.search_box()->setText("nothing matches this");
    table.btn_export_excel->click();
    EXPECT_EQ(prompts->last_title(), "Export");
    EXPECT_EQ(prompts->last_text(), "No data records available to export.");
}

}  // namespace
}  // namespace orv
