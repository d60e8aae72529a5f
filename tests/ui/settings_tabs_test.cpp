// The settings tabs for financial years and number series, through their widgets.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/services/company_service.h"
#include "app/services/numbering_service.h"
#include "app/ui/dialogs/new_financial_year_dialog.h"
#include "app/ui/dialogs/series_format_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/pages/settings/financial_years_tab.h"
#include "app/ui/pages/settings/numbering_tab.h"
#include "master_pages_fixture.h"
#include "ui_test_support.h"

namespace orv {
namespace {

QStringList column(const DataTable& table, const QString& header) {
    QStringList values;
    for (const auto& record : table.all_data()) values << record.value(header).toString();
    return values;
}

// Selects the row of the table's record whose `header` holds `value` (the first
// such row, searching all pages); false when there is none.
bool select_row(DataTable& table, const QString& header, const QString& value) {
    for (const auto& record : table.all_data()) {
        if (record.value(header).toString() == value) {
            return show_record_in_table(table, record.value("id").toLongLong());
        }
    }
    return false;
}

class SettingsTabsTest : public test::MasterPagesTest {
protected:
    bool closed(std::int64_t fy) {
        return count("SELECT is_closed FROM financial_years WHERE id = ?", {fy}) == 1;
    }
    std::int64_t series(const QString& type) {
        return count(
            "SELECT id FROM number_sequences WHERE company_id = ? AND voucher_type = ? "
            "AND financial_year_id = ?",
            {company_id_, type, fy_id_});
    }
};

TEST_F(SettingsTabsTest, AYearIsClosedAndReopenedAfterTheQuestion) {
    test::PromptsScope prompts;
    CompanyService(session()).create_financial_year(company_id_, "2025-26", Date(2025, 4, 1),
                                                    Date(2026, 3, 31), false);
    session().commit();
    FinancialYearsTab tab(context_for("admin"));
    EXPECT_EQ(column(*tab.table, "FY Name"), QStringList({"2026-27", "2025-26"}));
    EXPECT_EQ(column(*tab.table, "Start Date"), QStringList({"01-04-2026", "01-04-2025"}));
    EXPECT_EQ(column(*tab.table, "Active Working FY"),
              QStringList({"★ Active Current", "Inactive"}));
    EXPECT_EQ(column(*tab.table, "Status"), QStringList({"Open", "Open"}));
    EXPECT_FALSE(tab.close_button->isEnabled()) << "nothing selected yet";
    QSignalSpy changed(&tab, &FinancialYearsTab::years_changed);

    // Declined: nothing changes.
    ASSERT_TRUE(select_row(*tab.table, "FY Name", "2026-27"));
    EXPECT_TRUE(tab.close_button->isEnabled());
    EXPECT_FALSE(tab.reopen_button->isEnabled());
    prompts->answer_yes = false;
    tab.close_button->click();
    EXPECT_EQ(prompts->last_title(), "Close Financial Year");
    EXPECT_TRUE(prompts->last_text().contains("It is the active working year"));
    EXPECT_FALSE(closed(fy_id_));

    prompts->answer_yes = true;
    tab.close_button->click();
    EXPECT_TRUE(closed(fy_id_));
    EXPECT_EQ(column(*tab.table, "Status"), QStringList({"Closed", "Open"}));
    EXPECT_EQ(test::last_toast_text(&tab), "success: Financial Year '2026-27' closed.");
    EXPECT_EQ(changed.count(), 1);
    // The closed row stays selected and offers only reopening.
    EXPECT_FALSE(tab.close_button->isEnabled());
    EXPECT_TRUE(tab.reopen_button->isEnabled());

    tab.reopen_button->click();
    EXPECT_EQ(prompts->last_title(), "Reopen Financial Year");
    EXPECT_FALSE(closed(fy_id_));
    EXPECT_EQ(test::last_toast_text(&tab), "success: Financial Year '2026-27' reopened.");
    EXPECT_EQ(count("SELECT count(*) FROM audit_logs WHERE action IN ('Close', 'Reopen') AND "
                    "user_name = 'admin'"),
              2);
}

TEST_F(SettingsTabsTest, OnlyThoseWhoManageSettingsChangeYears) {
    test::PromptsScope prompts;
    FinancialYearsTab tab(context_for("accountant"));
    ASSERT_TRUE(select_row(*tab.table, "FY Name", "2026-27"));
    EXPECT_FALSE(tab.add_button->isEnabled());
    EXPECT_FALSE(tab.close_button->isEnabled());
    // The handler checks again.
    tab.close_selected_year();
    EXPECT_EQ(prompts->last_title(), "Access Denied");
    EXPECT_FALSE(closed(fy_id_));

    NumberingTab numbering(context_for("accountant"));
    ASSERT_TRUE(select_row(*numbering.table, "Voucher Type", "Purchase Invoice"));
    EXPECT_FALSE(numbering.edit_button->isEnabled());
}

TEST_F(SettingsTabsTest, AddingAYearListsItAndToasts) {
    test::PromptsScope prompts;
    FinancialYearsTab tab(context_for("admin"));
    QSignalSpy changed(&tab, &FinancialYearsTab::years_changed);
    test::when_modal<NewFinancialYearDialog>([](NewFinancialYearDialog* d) {
        d->name_edit->setText("2027-28");
        d->start_edit->setDate(QDate(2027, 4, 1));
        d->end_edit->setDate(QDate(2028, 3, 31));
        d->current_check->setChecked(false);
        d->save_button->click();
    });
    tab.add_button->click();
    EXPECT_EQ(column(*tab.table, "FY Name"), QStringList({"2027-28", "2026-27"}));
    EXPECT_EQ(test::last_toast_text(&tab),
              "success: Financial Year '2027-28' created successfully!");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SettingsTabsTest, TheFormatDialogPreviewsRefusesAndSaves) {
    test::PromptsScope prompts;
    NumberingTab tab(context_for("admin"));
    const QStringList types = column(*tab.table, "Voucher Type");
    EXPECT_EQ(types.count("Sales Invoice"), 1);
    EXPECT_EQ(types.count("Stock Adjustment"), 1);
    const auto& first = tab.table->all_data().front();
    EXPECT_EQ(first.value("Financial Year").toString(), "2026-27");
    EXPECT_EQ(first.value("Suffix").toString(), "-");

    ASSERT_TRUE(select_row(*tab.table, "Voucher Type", "Purchase Invoice"));
    QStringList previews;
    bool refused_save_disabled = false;
    QString problem;
    test::when_modal<SeriesFormatDialog>([&](SeriesFormatDialog* d) {
        previews << d->preview_label->text();  // as stored: PUR-00001
        d->prefix_edit->setText("PUR/26-27/");
        d->padding_spin->setValue(4);
        previews << d->preview_label->text();
        d->prefix_edit->setText("PUR/2026-27/");  // 12 + 6 digits: 18 characters
        previews << d->preview_label->text();
        refused_save_disabled = !d->save_button->isEnabled();
        problem = d->problem_label->text();
        d->prefix_edit->setText("PUR/26-27/");
        d->save_button->click();
    });
    tab.edit_button->click();
    EXPECT_EQ(previews, QStringList({"PUR-00001", "PUR/26-27/0001", "—"}));
    EXPECT_TRUE(refused_save_disabled);
    EXPECT_TRUE(problem.contains("can reach 18 characters")) << problem.toStdString();
    EXPECT_EQ(test::last_toast_text(&tab),
              "success: Number format of Purchase Invoice, 2026-27 saved. Next number: "
              "PUR/26-27/0001");
    EXPECT_EQ(
        NumberingService(other_session()).peek_next_number(company_id_, "Purchase Invoice", fy_id_),
        "PUR/26-27/0001");
    ASSERT_TRUE(select_row(*tab.table, "Voucher Type", "Purchase Invoice"));
    EXPECT_EQ(tab.table->get_selected_item()->value("Prefix").toString(), "PUR/26-27/");
}

TEST_F(SettingsTabsTest, ASeriesInUseIsRefusedBeforeAndWhileEditing) {
    test::PromptsScope prompts;
    NumberingService(session()).get_next_number(company_id_, "Sales Invoice", fy_id_);
    session().commit();
    NumberingTab tab(context_for("admin"));

    // Used already: the tab says why, and opens no dialog.
    ASSERT_TRUE(select_row(*tab.table, "Voucher Type", "Sales Invoice"));
    tab.edit_selected_format();
    EXPECT_EQ(prompts->last_title(), "Format Locked");
    EXPECT_EQ(prompts->last_text(),
              "The Sales Invoice series of 2026-27 has already issued numbers; the format of a "
              "series in use cannot change.");

    // Used while the dialog was open: the service's refusal is shown and the
    // dialog stays open with what was typed.
    ASSERT_TRUE(select_row(*tab.table, "Voucher Type", "Quotation"));
    bool still_open = false;
    test::when_modal<SeriesFormatDialog>([&](SeriesFormatDialog* d) {
        d->prefix_edit->setText("Q/");
        NumberingService(other_session()).get_next_number(company_id_, "Quotation", fy_id_);
        other_session().commit();
        d->save_button->click();
        still_open = d->isVisible() && d->prefix_edit->text() == "Q/";
        d->reject();
    });
    tab.edit_selected_format();
    EXPECT_TRUE(still_open);
    EXPECT_EQ(prompts->last_title(), "Error");
    EXPECT_EQ(prompts->last_text(),
              "Failed to change the number format: The Quotation series of 2026-27 has already "
              "issued numbers; the format of a series in use cannot change.");
    EXPECT_EQ(
        count("SELECT prefix = 'QTN-' FROM number_sequences WHERE id = ?", {series("Quotation")}),
        1);
}

}  // namespace
}  // namespace orv
