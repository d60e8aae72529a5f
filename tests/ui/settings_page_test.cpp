#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "app/config/local_preferences.h"
#include "app/database/record_mapping.h"
#include "app/services/auth_service.h"
#include "app/services/company_service.h"
#include "app/services/identifier_checks.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/ui/invoice_printer.h"
#include "app/ui/pages/page_registry.h"
#include "app/ui/pages/settings/company_profile_tab.h"
#include "app/ui/pages/settings/users_tab.h"
#include "app/ui/pages/settings_page.h"
#include "app/ui/theme/theme_memory.h"
#include "app/ui/windows/main_window.h"
#include "master_pages_fixture.h"
#include "ui_test_support.h"

namespace orv {
namespace {

class SettingsPageTest : public test::MasterPagesTest {
protected:
    std::unique_ptr<SettingsPage> page_for(const QString& username) {
        PageContext c = context_for(username);
        c.apply_theme = [this](const QString& theme) { themes_applied << theme; };
        return std::make_unique<SettingsPage>(c);
    }
    Company company() { return *CompanyService(other_session()).get_company(company_id_); }
    bool deleted(const QString& username) {
        return count("SELECT is_deleted FROM users WHERE username = ?", {username}) == 1;
    }
    bool active(const QString& username) {
        return count("SELECT is_active FROM users WHERE username = ?", {username}) == 1;
    }
    // Selects the table's rows of these users.
    static void select_users(DataTable& table, const QStringList& usernames) {
        table.table()->clearSelection();
        const auto rows = table.all_data();
        for (int i = 0; i < rows.size(); ++i) {
            if (usernames.contains(rows[i].value("Username").toString())) {
                table.table()->selectionModel()->select(
                    table.table()->model()->index(i, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
    QString write_picture(const QString& name) {
        QImage picture(300, 150, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString path = temp_.filePath(name);
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    // The invoice's PDF as the program writes it, and the pictures on it.
    int pictures_on_invoice_pdf(test::FakePrompts& prompts) {
        const SalesInvoice invoice = SalesService(session()).create_sales_invoice(
            company_id_,
            {.financial_year_id = fy_id_,
             .customer_id = local_customer_,
             .warehouse_id = warehouse_,
             .invoice_date = Date(2026, 6, 1),
             .items = {
                 {.product_id = repair_, .quantity = Decimal(1), .unit_price = Decimal(500)}}});
        session().commit();
        prompts.folder_path = temp_.filePath("invoices");
        InvoicePrinter printer(session(), company_id_, "admin", nullptr);
        const QString pdf = printer.save_and_open(invoice);
        EXPECT_FALSE(pdf.isEmpty()) << prompts.last_text().toStdString();
        QProcess list;
        list.start("pdfimages", {"-list", pdf});
        EXPECT_TRUE(list.waitForFinished(60000));
        int pictures = 0;
        for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split('\n')) {
            if (line.simplified().split(' ').value(2) == "image") ++pictures;
        }
        return pictures;
    }

    QStringList themes_applied;
    QTemporaryDir temp_;
};

TEST_F(SettingsPageTest, TabsFollowThePermissions) {
    auto admin = page_for("admin");
    QStringList labels;
    // As shown: "&&" is how a tab writes "&".
    for (int i = 0; i < admin->tabs->count(); ++i) {
        labels << admin->tabs->tabText(i).replace("&&", "&");
    }
    EXPECT_EQ(labels, QStringList({"Company Profile", "Users & Roles (RBAC)", "Financial Years",
                                   "Document Numbering", "Appearance & Theme"}));
    ASSERT_TRUE(admin->users_tab->manages_users());
    EXPECT_EQ(admin->users_tab->notice, nullptr);
    const auto rows = admin->users_tab->table->all_data();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1].value("Username").toString(), "admin");
    EXPECT_EQ(rows[1].value("Super Admin").toString(), "Yes");
    EXPECT_EQ(rows[1].value("Account Status").toString(), "Active");
    EXPECT_EQ(rows[0].value("Role / Profile").toString(), "Accountant");
    EXPECT_EQ(rows[0].value("Last Active").toString(), "Never");
    ASSERT_NE(admin->check_books_button, nullptr);
    ASSERT_NE(admin->backup_button, nullptr);
    EXPECT_TRUE(admin->backup_button->isEnabled());

    // Without users.manage: the notice, and without settings.manage no other tab.
    auto accountant = page_for("accountant");
    ASSERT_EQ(accountant->tabs->count(), 1);
    EXPECT_FALSE(accountant->users_tab->manages_users());
    ASSERT_NE(accountant->users_tab->notice, nullptr);
    EXPECT_EQ(accountant->users_tab->notice->text(),
              "🔒 User & Access Control Management is restricted to Super Administrators.");
    EXPECT_EQ(accountant->profile_tab, nullptr);
    EXPECT_EQ(accountant->check_books_button, nullptr);
    EXPECT_EQ(accountant->backup_button, nullptr);
}

TEST_F(SettingsPageTest, BulkDeleteLeavesTheLoggedInUserAndCountsOnlyTheOthers) {
    test::PromptsScope prompts;
    auto page = page_for("admin");
    DataTable& table = *page->users_tab->table;
    select_users(table, {"admin", "viewer", "cashier"});
    ASSERT_EQ(table.get_selected_items().size(), 3);
    table.bulk_delete_button()->click();
    EXPECT_EQ(test::last_toast_text(page.get()), "success: Successfully deleted 2 user(s)!");
    EXPECT_FALSE(deleted("admin"));
    EXPECT_TRUE(deleted("viewer"));
    EXPECT_TRUE(deleted("cashier"));
    EXPECT_FALSE(session().in_transaction());
    EXPECT_EQ(table.all_data().size(), 3);
}

// The last active superuser stays, whichever way it is approached; a bulk
// action that meets the refusal changes none of its rows.
TEST_F(SettingsPageTest, TheOnlySuperuserCannotBeDeletedOrDisabled) {
    test::PromptsScope prompts;
    auto page = page_for("admin");
    UsersTab& users = *page->users_tab;
    select_users(*users.table, {"admin"});
    users.delete_button->click();
    ASSERT_EQ(prompts->shown.size(), 2u);
    EXPECT_EQ(prompts->shown[0].title, "Confirm Delete");
    EXPECT_EQ(prompts->shown[0].text,
              "Are you sure you want to delete user 'admin'?\n\nThis will revoke their access "
              "completely.");
    EXPECT_EQ(prompts->last_title(), "Error");
    EXPECT_EQ(prompts->last_text(),
              "Failed to delete user: Cannot delete the only Super Admin in the system.");
    EXPECT_FALSE(deleted("admin"));

    users.toggle_button->click();
    EXPECT_EQ(prompts->last_text(),
              "Failed to toggle user status: Cannot deactivate the only active Super Admin.");
    EXPECT_TRUE(active("admin"));

    // Viewer first, then the administrator: the viewer's toggle goes back too.
    select_users(*users.table, {"viewer", "admin"});
    users.bulk_toggle(users.table->get_selected_items());
    EXPECT_EQ(test::last_toast_text(page.get()),
              "error: Bulk status toggle failed: Cannot deactivate the only active Super Admin.");
    EXPECT_TRUE(active("admin"));
    EXPECT_TRUE(active("viewer"));
    EXPECT_FALSE(session().in_transaction());

    // Without a selection the user is asked to pick one.
    users.table->table()->clearSelection();
    users.delete_button->click();
    EXPECT_EQ(prompts->last_title(), "Selection Required");

    // An ordinary user toggles back and forth.
    select_users(*users.table, {"viewer"});
    users.toggle_button->click();
    EXPECT_EQ(test::last_toast_text(page.get()), "info: User 'viewer' disabled successfully!");
    EXPECT_FALSE(active("viewer"));
    select_users(*users.table, {"viewer", "cashier"});
    users.bulk_toggle(users.table->get_selected_items());
    EXPECT_EQ(test::last_toast_text(page.get()),
              "success: Successfully toggled status for 2 user(s)!");
    EXPECT_TRUE(active("viewer"));
    EXPECT_FALSE(active("cashier"));
}

TEST_F(SettingsPageTest, TheProfileIsSavedWithTheRupeeForAnEmptySymbol) {
    test::PromptsScope prompts;
    auto page = page_for("admin");
    CompanyProfileTab& profile = *page->profile_tab;
    EXPECT_EQ(profile.name_edit->text(), company().name);
    EXPECT_EQ(profile.state_combo->currentData().toString(), "Maharashtra");
    profile.currency_edit->setText("Rs");
    profile.save_button->click();
    EXPECT_EQ(company().currency_symbol, "Rs");
    profile.currency_edit->clear();
    profile.city_edit->setText("  Nashik ");
    profile.signatory_edit->setText("A. Director");
    profile.save_button->click();
    EXPECT_EQ(test::last_toast_text(page.get()),
              "success: Company profile, logo, stamp & signature saved successfully!");
    EXPECT_EQ(company().currency_symbol, "₹");
    EXPECT_EQ(company().city, QString("Nashik"));
    EXPECT_EQ(company().authorized_signatory, QString("A. Director"));
    EXPECT_EQ(profile.currency_edit->text(), "₹");
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(count("SELECT count(*) FROM audit_logs WHERE module = 'Company' AND action = "
                    "'Update' AND user_name = 'admin'"),
              2);
}

TEST_F(SettingsPageTest, TheGstinIsCheckedAsTheSetUpChecksIt) {
    test::PromptsScope prompts;
    auto page = page_for("admin");
    CompanyProfileTab& profile = *page->profile_tab;
    const QString before = company().tax_identifier.value_or(QString());

    // A wrong check character: named under the field and refused on save.
    profile.gstin_edit->setText("27AAPFU0939F1ZW");
    const QString problem = check_gstin("27AAPFU0939F1ZW").problem;
    ASSERT_FALSE(problem.isEmpty());
    EXPECT_EQ(profile.gstin_error_label->text(), problem);
    EXPECT_FALSE(profile.gstin_error_label->isHidden());
    profile.save_button->click();
    EXPECT_EQ(prompts->last_title(), "Validation Error");
    EXPECT_EQ(prompts->last_text(), problem);
    EXPECT_EQ(company().tax_identifier.value_or(QString()), before);

    // Half typed: not judged yet. Valid: the message goes.
    profile.gstin_edit->setText("27AAP");
    EXPECT_TRUE(profile.gstin_error_label->isHidden());

    // With no state chosen, a valid Karnataka number chooses Karnataka.
    const QString karnataka = "29AAPFU0939F1Z" + QString(*gstin_check_character("29AAPFU0939F1Z"));
    profile.state_combo->setCurrentIndex(-1);
    profile.gstin_edit->setText(karnataka.toLower());
    EXPECT_TRUE(profile.gstin_error_label->isHidden());
    EXPECT_EQ(profile.state_combo->currentData().toString(), "Karnataka");
    // A chosen state is not overridden.
    profile.state_combo->setCurrentIndex(profile.state_combo->findData("Goa"));
    profile.gstin_edit->setText(karnataka);
    EXPECT_EQ(profile.state_combo->currentData().toString(), "Goa");
    profile.save_button->click();
    EXPECT_EQ(company().tax_identifier, karnataka);
    EXPECT_EQ(company().state, QString("Goa"));
}

// The logo is copied beside the books when chosen: the original may go.
TEST_F(SettingsPageTest, AChosenLogoStaysOnTheInvoiceAfterTheOriginalIsDeleted) {
    test::PromptsScope prompts;
    auto page = page_for("admin");
    CompanyProfileTab& profile = *page->profile_tab;
    EXPECT_EQ(profile.logo_card->preview->text(), "No Logo");
    const QString original = write_picture("logo.png");
    prompts->open_path = original;
    profile.logo_card->browse_button->click();
    EXPECT_EQ(prompts->shown.back().title, "Select Company Logo");
    EXPECT_EQ(test::last_toast_text(page.get()),
              "info: Logo selected! Click 'Save Company Profile...' to apply.");
    EXPECT_TRUE(profile.logo_card->shows_image());
    ASSERT_TRUE(profile.logo_card->path());
    EXPECT_NE(*profile.logo_card->path(), original);
    prompts->open_path = write_picture("stamp.png");
    profile.stamp_card->browse_button->click();
    EXPECT_EQ(test::last_toast_text(page.get()),
              "info: Rubber Stamp selected! Click 'Save Company Profile...' to apply.");
    profile.save_button->click();
    EXPECT_EQ(company().logo_path, profile.logo_card->path());
    ASSERT_TRUE(QFile::remove(original));

    page->refresh_data();
    EXPECT_TRUE(profile.logo_card->shows_image());
    EXPECT_EQ(pictures_on_invoice_pdf(*prompts.prompts), 2);  // the logo and the stamp

    // Removing clears the pending path; saving clears the stored one.
    profile.stamp_card->remove_button->click();
    EXPECT_EQ(test::last_toast_text(page.get()),
              "info: Rubber Stamp removed. Save changes to confirm.");
    EXPECT_EQ(profile.stamp_card->preview->text(), "No Stamp");
    EXPECT_TRUE(company().stamp_path.has_value());
    profile.save_button->click();
    EXPECT_EQ(company().stamp_path, std::nullopt);
    EXPECT_EQ(company().logo_path, profile.logo_card->path());
}

TEST_F(SettingsPageTest, AMissingPictureShowsThePlaceholderAndTheInvoicePrintsWithoutIt) {
    test::PromptsScope prompts;
    session().execute("UPDATE companies SET logo_path = ?, signature_path = ? WHERE id = ?",
                      {QDir(temp_.path()).filePath("gone.png"),
                       QDir(temp_.path()).filePath("gone-too.png"), company_id_});
    session().commit();
    auto page = page_for("admin");
    CompanyProfileTab& profile = *page->profile_tab;
    EXPECT_EQ(profile.logo_card->preview->text(), "No Logo");
    EXPECT_EQ(profile.signature_card->preview->text(), "No Signature");
    EXPECT_FALSE(profile.logo_card->shows_image());
    // The path stays until the user removes it.
    EXPECT_EQ(profile.logo_card->path(), company().logo_path);
    EXPECT_EQ(pictures_on_invoice_pdf(*prompts.prompts), 0);
}

TEST_F(SettingsPageTest, APictureThatIsNotOneIsRefused) {
    test::PromptsScope prompts;
    auto page = page_for("admin");
    CompanyProfileTab& profile = *page->profile_tab;
    QFile text(temp_.filePath("signature.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain words");
    text.close();
    prompts->open_path = text.fileName();
    profile.signature_card->browse_button->click();
    EXPECT_EQ(prompts->last_title(), "Image Not Accepted");
    EXPECT_TRUE(prompts->last_text().startsWith("The file 'signature.png' is not a picture"));
    EXPECT_EQ(profile.signature_card->path(), std::nullopt);
    EXPECT_EQ(test::last_toast_text(page.get()), QString());
}

TEST_F(SettingsPageTest, TheThemeChoiceGoesToTheWindowAndFollowsIt) {
    auto page = page_for("admin");
    ASSERT_NE(page->theme_combo, nullptr);
    EXPECT_EQ(page->theme_combo->currentIndex(), 0);
    page->theme_combo->setCurrentIndex(1);
    page->theme_combo->setCurrentIndex(0);
    EXPECT_EQ(themes_applied, QStringList({"dark", "light"}));
    // Switched elsewhere (the header's button): shown here without calling back.
    page->apply_theme("dark");
    EXPECT_EQ(page->theme_combo->currentIndex(), 1);
    EXPECT_EQ(themes_applied.size(), 2);
}

TEST_F(SettingsPageTest, TheThemeChosenHereIsAppliedAndRememberedForTheUser) {
    const auto login = AuthService(session()).authenticate("admin", "secret1");
    ASSERT_TRUE(login.success);
    const auto fy = CompanyService(session()).get_financial_year(fy_id_);
    PageRegistry registry;
    registry.add("settings",
                 [](const PageContext& c, QWidget* p) { return new SettingsPage(c, p); });
    MainWindow window(session(), *login.user, company(), *fy, *login.token, registry);
    auto* page = static_cast<SettingsPage*>(window.page("settings"));
    ASSERT_NE(page, nullptr);
    const QString before = window.current_theme();
    page->theme_combo->setCurrentIndex(before == "dark" ? 0 : 1);
    const QString chosen = before == "dark" ? "light" : "dark";
    EXPECT_EQ(window.current_theme(), chosen);
    EXPECT_EQ(theme::remembered_for(LocalPreferences(), "admin"), chosen);
    window.theme_button()->click();
    EXPECT_EQ(page->theme_combo->currentIndex(), before == "dark" ? 1 : 0);
    window.close();
}

TEST_F(SettingsPageTest, CheckingTheBooksOffersToRebuildDriftedSummaries) {
    test::PromptsScope prompts;
    auto page = page_for("admin");
    page->check_books();
    EXPECT_EQ(prompts->last_title(), "Check the Books");
    EXPECT_EQ(prompts->last_text(), "No findings: the books are consistent.");

    PurchaseService(session()).create_purchase_invoice(
        company_id_,
        {.financial_year_id = fy_id_,
         .supplier_id = supplier_,
         .warehouse_id = warehouse_,
         .bill_date = Date(2026, 5, 1),
         .items = {{.product_id = pen_, .quantity = Decimal(10), .unit_price = Decimal(100)}}});
    session().commit();
    session().execute("UPDATE stock_valuation_state SET pool = '1.0000' WHERE product_id = ?",
                      {pen_});
    session().commit();
    prompts->answer_yes = false;
    page->check_books();
    EXPECT_EQ(prompts->shown.back().kind, "question");
    EXPECT_TRUE(prompts->last_text().contains("The kept stock valuation of product"));
    EXPECT_TRUE(prompts->last_text().contains("Rebuild them from the books now?"));
    prompts->answer_yes = true;
    page->check_books();
    EXPECT_EQ(test::last_toast_text(page.get()),
              "success: The kept summaries were rebuilt from the books.");
    page->check_books();
    EXPECT_EQ(prompts->last_text(), "No findings: the books are consistent.");
    EXPECT_EQ(count("SELECT count(*) FROM audit_logs WHERE module = 'Books' AND user_name = "
                    "'admin'"),
              1);
}

}  // namespace
}  // namespace orv
