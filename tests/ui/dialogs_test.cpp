/*
 * Tests drive the first-run setup wizard, the login dialog and the user, financial-year and
 * profile dialogs through their public child widgets, then check the database with SQL through
 * count(). WizardTest and LoginDialogTest start from an empty test database, while
 * AccountDialogsTest uses BooksTest's company and year plus an admin user made in SetUp.
 * ClockOverride with a FixedClock pins the date used for financial-year defaults and the login
 * countdown. test::PromptsScope records message boxes and answers yes/no, save and open dialogs,
 * so each assertion can read the last prompt's title and text.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/database/record_mapping.h"
#include "app/database/repositories/user_repository.h"
#include "app/services/auth_service.h"
#include "app/services/company_service.h"
#include "app/ui/dialogs/login_dialog.h"
#include "app/ui/dialogs/new_financial_year_dialog.h"
#include "app/ui/dialogs/setup_wizard.h"
#include "app/ui/dialogs/user_dialog.h"
#include "app/ui/dialogs/user_profile_dialog.h"
#include "app/utils/clock.h"
#include "support/books_test.h"
#include "support/database_test.h"
#include "support/provisioned_book.h"
#include "ui_test_support.h"

namespace orv {
namespace {

// A non-integer or missing result becomes -1, so a broken query cannot pass for an expected 0.
std::int64_t count(Session& s, const std::string& sql) {
    return value_as_int(s.scalar(sql)).value_or(-1);
}

// Everything the wizard creates, summed over its tables.
std::int64_t setup_rows(Session& s) {
    // The sum is 0 only when every listed table is empty, which is how a failed setup is shown to
    // have left nothing behind.
    return count(
        s,
        "SELECT (SELECT count(*) FROM companies) + (SELECT count(*) FROM financial_years) + "
        "(SELECT count(*) FROM users) + (SELECT count(*) FROM permissions) + "
        "(SELECT count(*) FROM roles) + (SELECT count(*) FROM accounts) + "
        "(SELECT count(*) FROM tax_rates) + (SELECT count(*) FROM warehouses) + "
        "(SELECT count(*) FROM units) + (SELECT count(*) FROM bank_accounts) + "
        "(SELECT count(*) FROM number_sequences) + (SELECT count(*) FROM audit_logs)");
}

class WizardTest : public test::DatabaseTest {};

// The fields a shop owner must fill before Finish; the rest keep their defaults.
void fill_required(SetupWizard& wizard) {
    wizard.company_name_edit->setText("Acme Traders");
    // States are chosen by the code stored as item data, not by display text.
    wizard.state_combo->setCurrentIndex(wizard.state_combo->findData("27"));
    wizard.address_edit->setText("12 Market Road");
    wizard.admin_username_edit->setText("admin");
    wizard.admin_email_edit->setText("admin@example.in");
    wizard.admin_password_edit->setText("secret1");
}

TEST_F(WizardTest, AFailureAtTheLastStepLeavesNothingAndFinishWorksAgain) {
    test::PromptsScope prompts;
    // The trigger aborts every insert into bank_accounts with "bank refused"; bank fields are
    // filled below so the wizard attempts that insert.
    session().exec_script(
        "CREATE TRIGGER fail_bank BEFORE INSERT ON bank_accounts "
        "BEGIN SELECT RAISE(ABORT, 'bank refused'); END;");
    SetupWizard wizard(session());
    wizard.show();
    fill_required(wizard);
    wizard.bank_name_edit->setText("State Bank of India");
    wizard.bank_account_number_edit->setText("30012345678");
    // accept() runs the setup; on failure the dialog reports the error, stays open and is not
    // accepted.
    wizard.accept();
    ASSERT_EQ(prompts->last_title(), "Setup Failed");
    EXPECT_TRUE(prompts->last_text().startsWith("An error occurred during setup: "));
    EXPECT_TRUE(prompts->last_text().contains("bank refused"));
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_NE(wizard.result(), QDialog::Accepted);
    // No open transaction and zero rows in every setup table mean all earlier inserts were rolled
    // back together.
    EXPECT_FALSE(session().in_transaction());
    EXPECT_EQ(setup_rows(session()), 0);

    // Finishing again on the same wizard must succeed, so a failure leaves the form usable for a
    // retry.
    session().exec_script("DROP TRIGGER fail_bank;");
    wizard.accept();
    EXPECT_EQ(prompts->last_title(), "Setup Completed");
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(count(session(), "SELECT count(*) FROM companies"), 1);
    EXPECT_EQ(count(session(), "SELECT count(*) FROM bank_accounts"), 1);
    EXPECT_EQ(count(session(), "SELECT count(*) FROM users"), 1);
}

TEST_F(WizardTest, NothingIsFilledInButTrueDefaults) {
    SetupWizard wizard(session());
    for (QLineEdit* edit :
         {wizard.company_name_edit, wizard.trade_name_edit, wizard.gstin_edit, wizard.phone_edit,
          wizard.email_edit, wizard.address_edit, wizard.admin_full_name_edit,
          wizard.admin_username_edit, wizard.admin_email_edit, wizard.admin_password_edit,
          wizard.bank_name_edit, wizard.bank_account_number_edit, wizard.bank_ifsc_edit,
          wizard.bank_branch_edit}) {
        // The placeholder text names the field in a failure message.
        SCOPED_TRACE(edit->placeholderText().toStdString());
        EXPECT_TRUE(edit->text().isEmpty());
    }
    EXPECT_FALSE(wizard.gstin_edit->placeholderText().isEmpty());
    // -1 means no state is preselected, so the user must choose one.
    EXPECT_EQ(wizard.state_combo->currentIndex(), -1);
    EXPECT_EQ(wizard.currency_edit->text(), "₹");
    // Every state and union territory by its code, and the two special codes.
    EXPECT_EQ(wizard.state_combo->itemText(wizard.state_combo->findData("27")), "Maharashtra (27)");
    EXPECT_GE(wizard.state_combo->findData("97"), 0);
    EXPECT_GE(wizard.state_combo->findData("99"), 0);
    // The rule is stated next to the password.
    EXPECT_EQ(wizard.admin_password_rule_label->text(), "At least 6 characters.");
    // Text fields stop at what their columns hold.
    EXPECT_EQ(wizard.company_name_edit->maxLength(), 200);
    EXPECT_EQ(wizard.currency_edit->maxLength(), 5);
}

// Years run 1 April to 31 March: any day from April to December starts a year in that calendar
// year, and January to March belong to the year that began the April before, so 31 March 2026
// still falls in 2025-26.
TEST_F(WizardTest, ProposesTheFinancialYearThatHoldsToday) {
    struct Case {
        const char* today;
        const char* name;
        QDate start, end;
    };
    const Case cases[] = {
        {"2027-02-10 10:00:00", "2026-27", QDate(2026, 4, 1), QDate(2027, 3, 31)},
        {"2026-05-20 10:00:00", "2026-27", QDate(2026, 4, 1), QDate(2027, 3, 31)},
        {"2026-12-14 10:00:00", "2026-27", QDate(2026, 4, 1), QDate(2027, 3, 31)},
        {"2026-03-31 10:00:00", "2025-26", QDate(2025, 4, 1), QDate(2026, 3, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today);
        // The override lives for one iteration, and the wizard is built after it, so its
        // constructor reads the pinned date.
        ClockOverride clock(std::make_shared<FixedClock>(DateTime::parse(c.today).value()));
        SetupWizard wizard(session());
        EXPECT_EQ(wizard.fy_name_edit->text(), c.name);
        EXPECT_EQ(wizard.fy_start_edit->date(), c.start);
        EXPECT_EQ(wizard.fy_end_edit->date(), c.end);
    }
}

TEST_F(WizardTest, PagesAreCompleteOnlyWithTheirRequiredFields) {
    SetupWizard wizard(session());
    // Pages are taken in pageIds() order: company, address, year, admin, then bank and stores.
    QWizardPage* company = wizard.page(wizard.pageIds()[0]);
    QWizardPage* address = wizard.page(wizard.pageIds()[1]);
    QWizardPage* year = wizard.page(wizard.pageIds()[2]);
    QWizardPage* admin = wizard.page(wizard.pageIds()[3]);
    QWizardPage* stores = wizard.page(wizard.pageIds()[4]);
    // User name and e-mail are set first, so the admin-page cases turn on the password until they
    // change those fields.
    wizard.admin_username_edit->setText("admin");
    wizard.admin_email_edit->setText("admin@example.in");
    struct Case {
        const char* name;
        std::function<void()> edit;
        QWizardPage* page;
        bool complete;
    };
    // Cases run in order on one wizard and each edit stays in place, so a case's expectation
    // depends on every case before it. Names made only of blanks count as empty. Password length
    // counts leading blanks, so "  pw1" is 5 characters and fails while "  pw12" passes, yet six
    // blanks still fail. An empty GSTIN or no bank at all is accepted, and lower-case GSTIN and
    // IFSC values are accepted.
    const Case cases[] = {
        {"nothing typed", [] {}, company, false},
        {"a name but no state", [&] { wizard.company_name_edit->setText("A"); }, company, false},
        {"a state chosen",
         [&] { wizard.state_combo->setCurrentIndex(wizard.state_combo->findData("24")); }, company,
         true},
        {"legal name cleared", [&] { wizard.company_name_edit->setText("   "); }, company, false},
        {"name again", [&] { wizard.company_name_edit->setText("A"); }, company, true},
        {"a mistyped GSTIN", [&] { wizard.gstin_edit->setText("27AAPFU0939F1ZW"); }, company,
         false},
        {"a half-typed GSTIN", [&] { wizard.gstin_edit->setText("27AAPFU"); }, company, false},
        {"a valid GSTIN", [&] { wizard.gstin_edit->setText("27aapfu0939f1zv"); }, company, true},
        {"no address", [] {}, address, false},
        {"an address", [&] { wizard.address_edit->setText("12 Market Road"); }, address, true},
        {"blank year name", [&] { wizard.fy_name_edit->setText("  "); }, year, false},
        {"year name again", [&] { wizard.fy_name_edit->setText("2025-26"); }, year, true},
        {"end equals start", [&] { wizard.fy_end_edit->setDate(wizard.fy_start_edit->date()); },
         year, false},
        {"end before start", [&] { wizard.fy_end_edit->setDate(QDate(2000, 1, 1)); }, year, false},
        {"end after start",
         [&] { wizard.fy_end_edit->setDate(wizard.fy_start_edit->date().addYears(1)); }, year,
         true},
        {"empty password", [&] { wizard.admin_password_edit->setText(""); }, admin, false},
        {"five characters", [&] { wizard.admin_password_edit->setText("  pw1"); }, admin, false},
        {"only blanks", [&] { wizard.admin_password_edit->setText("      "); }, admin, false},
        {"six with leading blanks", [&] { wizard.admin_password_edit->setText("  pw12"); }, admin,
         true},
        {"blank user name", [&] { wizard.admin_username_edit->setText(" "); }, admin, false},
        {"user name again", [&] { wizard.admin_username_edit->setText("admin"); }, admin, true},
        {"blank e-mail", [&] { wizard.admin_email_edit->setText(""); }, admin, false},
        {"no bank at all", [] {}, stores, true},
        {"an account number without its bank",
         [&] { wizard.bank_account_number_edit->setText("30012345678"); }, stores, false},
        {"its bank", [&] { wizard.bank_name_edit->setText("State Bank of India"); }, stores, true},
        {"an IFSC without its zero", [&] { wizard.bank_ifsc_edit->setText("SBIN1001234"); }, stores,
         false},
        {"a right IFSC", [&] { wizard.bank_ifsc_edit->setText("sbin0001234"); }, stores, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        EXPECT_EQ(c.page->isComplete(), c.complete);
    }
    // A valid date range leaves the hint empty, and making the end equal the start fills it in.
    EXPECT_EQ(wizard.fy_hint_label->text(), "");
    wizard.fy_end_edit->setDate(wizard.fy_start_edit->date());
    EXPECT_EQ(wizard.fy_hint_label->text(), "End Date must be after Start Date.");
}

TEST_F(WizardTest, AGstinIsCheckedAsTypedAndChoosesItsState) {
    SetupWizard wizard(session());
    // The wizard is shown so isVisible on the error label reflects the label's own state.
    wizard.show();
    wizard.state_combo->setCurrentIndex(wizard.state_combo->findData("24"));
    // The first two characters already pick the state, overriding the 24 chosen above.
    wizard.gstin_edit->setText("29AAGCB7");  // still being typed: no complaint yet
    EXPECT_TRUE(wizard.gstin_error_label->text().isEmpty());
    EXPECT_EQ(wizard.state_combo->currentData().toString(), "29");
    wizard.gstin_edit->setText("29AAGCB7383J1Z5");
    EXPECT_TRUE(wizard.gstin_error_label->text().contains("check digit"));
    EXPECT_TRUE(wizard.gstin_error_label->isVisible());
    // The "invalid" property is set on the edit as well as showing the label, so the field itself
    // is marked.
    EXPECT_TRUE(wizard.gstin_edit->property("invalid").toBool());
    wizard.gstin_edit->setText("29AAGCB7383J1Z4");
    EXPECT_TRUE(wizard.gstin_error_label->text().isEmpty());
    EXPECT_FALSE(wizard.gstin_edit->property("invalid").toBool());
    wizard.gstin_edit->setText("29AAGC");
    // Leaving the field checks even a half-typed value, reporting the character count found.
    emit wizard.gstin_edit->editingFinished();  // moving on judges what is there
    EXPECT_TRUE(wizard.gstin_error_label->text().contains("this one has 6"));
    wizard.gstin_edit->setText("28AAGCB7383J1Z4");  // the former Andhra Pradesh code
    EXPECT_EQ(wizard.state_combo->currentData().toString(), "37");
}

TEST_F(WizardTest, FinishStoresWhatWasTypedAndNoBankUnlessGiven) {
    test::PromptsScope prompts;
    SetupWizard wizard(session());
    fill_required(wizard);
    // Blanks around the GSTIN are trimmed and letters upper-cased before saving; its leading code
    // replaces the state set by fill_required, and the state is stored by name.
    wizard.gstin_edit->setText(" 29aagcb7383j1z4 ");
    wizard.city_edit->setText("Bengaluru");
    wizard.postal_code_edit->setText("560001");
    wizard.accept();
    ASSERT_EQ(prompts->last_title(), "Setup Completed");
    EXPECT_EQ(count(session(),
                    "SELECT count(*) FROM companies WHERE tax_identifier = '29AAGCB7383J1Z4' AND "
                    "state = 'Karnataka' AND address_line1 = '12 Market Road' AND "
                    "city = 'Bengaluru' AND postal_code = '560001'"),
              1);
    // Empty bank fields create no bank account row.
    EXPECT_EQ(count(session(), "SELECT count(*) FROM bank_accounts"), 0);
}

TEST_F(WizardTest, ThePasswordIsKeptExactlyAsTyped) {
    test::PromptsScope prompts;
    SetupWizard wizard(session());
    fill_required(wizard);
    // The password is not trimmed before hashing, unlike the other text fields.
    wizard.admin_password_edit->setText("  pw with blanks ");
    wizard.accept();
    const auto user = UserRepository(session()).get_by_username("admin");
    ASSERT_TRUE(user);
    EXPECT_TRUE(AuthService::verify_password("  pw with blanks ", user->password_hash));
}

class LoginDialogTest : public test::DatabaseTest {};

TEST_F(LoginDialogTest, EmptyFieldsAreRefusedWithoutAskingTheService) {
    // The admin is committed so the dialog's reads see it.
    AuthService(session()).create_super_admin("admin", "admin@example.in", "secret1", "Admin");
    session().commit();
    LoginDialog dialog(session());
    // With both fields empty, the check fails before any sign-in, so no row reaches user_sessions.
    dialog.password_edit()->setText("");
    dialog.sign_in_button()->click();
    EXPECT_EQ(dialog.error_label()->text(), "Please enter both username and password.");
    EXPECT_EQ(count(session(), "SELECT count(*) FROM user_sessions"), 0);
    dialog.username_edit()->setText("admin@example.in");  // the e-mail works too
    dialog.password_edit()->setText("secret1");
    dialog.sign_in_button()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.authenticated_user);
    EXPECT_EQ(dialog.authenticated_user->username, "admin");
    // A successful sign-in leaves a 36-character session token.
    EXPECT_EQ(dialog.session_token->size(), 36);
}

TEST_F(LoginDialogTest, AFailedSignInDisablesTheButtonWithACountdown) {
    AuthService(session()).create_super_admin("admin", "admin@example.in", "secret1", "Admin");
    session().commit();
    // A fixed clock makes the countdown move only when the test advances it.
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 12, 1), 9));
    ClockOverride fixed(clock);
    LoginDialog dialog(session());
    const QString label = dialog.sign_in_button()->text();
    dialog.password_edit()->setText("wrong");
    dialog.sign_in_button()->click();
    EXPECT_EQ(dialog.error_label()->text(), "Invalid username or password.");
    EXPECT_FALSE(dialog.sign_in_button()->isEnabled());
    EXPECT_EQ(dialog.sign_in_button()->text(), "Try again in 1 s");
    // Enter in the password field does nothing meanwhile.
    dialog.password_edit()->setText("secret1");
    // Enter is ignored while the button is disabled, even with the right password typed.
    QTest::keyClick(dialog.password_edit(), Qt::Key_Return);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Exactly one failure is audited, so the ignored Enter made no second attempt.
    EXPECT_EQ(count(session(), "SELECT count(*) FROM audit_logs WHERE action = 'Login Failed'"), 1);

    // The interface keeps running while it counts down.
    clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.sign_in_button()->isEnabled(); }, 3000));
    EXPECT_EQ(dialog.sign_in_button()->text(), label);
    dialog.sign_in_button()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, AWrongPasswordIsClearedAndTheFieldFocused) {
    AuthService(session()).create_super_admin("admin", "admin@example.in", "secret1", "Admin");
    session().commit();
    LoginDialog dialog(session());
    dialog.show();
    // The dialog must be shown and active, or focus changes do not take effect and focusWidget
    // would not report the password field.
    QApplication::setActiveWindow(&dialog);
    dialog.username_edit()->setFocus();
    dialog.password_edit()->setText("wrong");
    dialog.sign_in_button()->click();
    EXPECT_EQ(dialog.error_label()->text(), "Invalid username or password.");
    EXPECT_TRUE(dialog.password_edit()->text().isEmpty());
    EXPECT_EQ(dialog.focusWidget(), dialog.password_edit());
}

TEST_F(LoginDialogTest, TheFooterClaimsOnlyWhatIsTrue) {
    AuthService(session()).create_super_admin("admin", "admin@example.in", "secret1", "Admin");
    session().commit();
    LoginDialog dialog(session());
    const QString note = dialog.security_note_label()->text();
    // Sessions are not encrypted and nothing uses AES-256; passwords are Argon2id hashes.
    EXPECT_FALSE(note.contains("AES")) << note.toStdString();
    EXPECT_FALSE(note.contains("Encrypted Session")) << note.toStdString();
    ASSERT_TRUE(note.contains("Argon2id")) << note.toStdString();
    // Password hashes are stored in the Argon2id encoded form, whose prefix names the algorithm.
    const auto hash = value_as_text(session().scalar("SELECT password_hash FROM users"));
    EXPECT_TRUE(hash && hash->startsWith("$argon2id$"));
}

TEST_F(LoginDialogTest, CompanyCardShowsWhatTheCompanyHolds) {
    // Only soft-deleted companies: the neutral card.
    const auto gone = make_company("<b>Gone</b>");
    session().execute("UPDATE companies SET is_deleted = 1 WHERE id = ?", {gone});
    session().commit();
    {
        LoginDialog dialog(session());
        EXPECT_EQ(dialog.company_name_label()->text(), "Halvane Enterprise Solutions");
        EXPECT_EQ(dialog.company_details_label()->text(), "Secure Business Accounting Instance");
    }
    Company c;
    c.name = "<i>Acme</i>";
    // company_details is static and needs no database; with only a name it gives the generic line.
    EXPECT_EQ(LoginDialog::company_details(c), "Secure Business Accounting Instance");
    c.city = "Pune";
    c.phone = "+91 9820012345";
    c.email = "a@b.in";
    // A phone number wins over e-mail, and parts are joined with a spaced bullet.
    EXPECT_EQ(LoginDialog::company_details(c), "Pune  •  Ph: +91 9820012345");
    c.tax_identifier = "27AABCM1234F1Z5";
    c.state = "Maharashtra";
    c.phone.reset();
    // The GSTIN comes first and city and state join with a comma; with the phone gone, the e-mail
    // is shown.
    EXPECT_EQ(LoginDialog::company_details(c),
              "GSTIN: 27AABCM1234F1Z5  •  Pune, Maharashtra  •  a@b.in");

    make_company("<i>Acme</i>");
    LoginDialog dialog(session());
    EXPECT_EQ(dialog.company_name_label()->text(), "<i>Acme</i>");
    EXPECT_EQ(dialog.company_name_label()->textFormat(),
              Qt::PlainText);  // record text never becomes markup
}

class AccountDialogsTest : public test::BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        // The admin is made after the base SetUp, which provides the session and company_id_.
        admin_ = test::admin_user(session(), "Admin");
    }
    User admin_;
};

TEST_F(AccountDialogsTest, UserDialogCreatesAndEditsWithItsChecks) {
    test::PromptsScope prompts;
    UserDialog create(session(), std::nullopt, admin_);
    create.username_edit->setText("meera");
    create.full_name_edit->setText("Meera Iyer");
    create.email_edit->setText("meera@example.in");
    // Without a password nothing is saved; the single user is the fixture's admin.
    create.save_button->click();
    EXPECT_EQ(prompts->last_text(), "Please enter a password for the new user.");
    EXPECT_EQ(count(session(), "SELECT count(*) FROM users"), 1);
    create.password_edit->setText("pw1234");
    // Roles are listed as "<name> (Role)" and chosen by that text.
    create.role_combo->setCurrentIndex(create.role_combo->findText("Cashier (Role)"));
    create.save_button->click();
    EXPECT_EQ(create.result(), QDialog::Accepted);
    const auto meera = UserRepository(session()).get_by_username("meera");
    ASSERT_TRUE(meera);
    EXPECT_EQ(AuthService(session()).role_names(meera->id), QStringList{"Cashier"});

    UserDialog edit(session(), *meera, admin_);
    // An existing user's name cannot be changed in the edit form.
    EXPECT_FALSE(edit.username_edit->isEnabled());
    EXPECT_EQ(edit.role_combo->currentText(), "Cashier (Role)");
    edit.full_name_edit->setText("Meera R. Iyer");
    edit.save_button->click();  // empty password keeps the old one
    const auto edited = UserRepository(session()).get_by_id(meera->id);
    EXPECT_EQ(edited->full_name, "Meera R. Iyer");
    EXPECT_TRUE(AuthService::verify_password("pw1234", edited->password_hash));

    UserDialog clash(session(), std::nullopt, admin_);
    clash.username_edit->setText("meera");
    clash.full_name_edit->setText("Another");
    clash.email_edit->setText("other@example.in");
    clash.password_edit->setText("pw1234");
    // A duplicate name is refused with the service's message and the transaction is rolled back.
    clash.save_button->click();
    EXPECT_EQ(prompts->last_title(), "Error");
    EXPECT_EQ(prompts->last_text(), "Failed to save user: Username 'meera' already exists.");
    EXPECT_FALSE(session().in_transaction());
}

TEST_F(AccountDialogsTest, FinancialYearDialogDefaultsChecksAndSaves) {
    test::PromptsScope prompts;
    ClockOverride clock(
        std::make_shared<FixedClock>(DateTime::parse("2026-01-15 10:00:00").value()));
    NewFinancialYearDialog dialog(session(), company_id_);
    // In January the year that holds today began the April before.
    EXPECT_EQ(dialog.name_edit->text(), "2025-26");
    EXPECT_EQ(dialog.start_edit->date(), QDate(2025, 4, 1));
    EXPECT_EQ(dialog.end_edit->date(), QDate(2026, 3, 31));
    dialog.name_edit->setText("2027-28");
    dialog.start_edit->setDate(QDate(2027, 4, 1));
    // Equal start and end dates are refused before anything is written.
    dialog.end_edit->setDate(QDate(2027, 4, 1));
    dialog.save_button->click();
    EXPECT_EQ(prompts->last_text(), "Start Date must be before End Date.");
    dialog.name_edit->setText("2026-27");  // the fixture's year already has it
    dialog.end_edit->setDate(QDate(2028, 3, 31));
    dialog.save_button->click();
    // The failure prefix shows the error came from the save itself, and created_fy stays empty.
    EXPECT_TRUE(prompts->last_text().startsWith("Failed to create Financial Year: "));
    EXPECT_FALSE(dialog.created_fy);
    dialog.name_edit->setText("2027-28");
    // With a free name the year is created and made current.
    dialog.save_button->click();
    ASSERT_TRUE(dialog.created_fy);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(
        count(session(),
              "SELECT count(*) FROM financial_years WHERE name = '2027-28' AND is_current = 1"),
        1);
}

TEST_F(AccountDialogsTest, ProfileDialogSavesDetailsAndChangesThePassword) {
    test::PromptsScope prompts;
    UserProfileDialog dialog(session(), admin_, false);
    int updated = 0;
    QObject::connect(&dialog, &UserProfileDialog::profile_updated, [&] { ++updated; });
    // An e-mail without "@" is refused before saving.
    dialog.email_edit->setText("no-at-sign");
    dialog.save_details_button->click();
    EXPECT_EQ(prompts->last_text(), "Please provide a valid email address.");
    dialog.email_edit->setText("boss@example.in");
    dialog.full_name_edit->setText("Big Boss");
    // open_path answers the file dialog, so upload takes this path even though no file exists
    // there.
    prompts->open_path = "/no/such/photo.png";
    dialog.upload_button->click();
    dialog.save_details_button->click();
    // profile_updated fires once per successful save.
    EXPECT_EQ(updated, 1);
    const auto saved = UserRepository(session()).get_by_id(admin_.id);
    EXPECT_EQ(saved->email, "boss@example.in");
    EXPECT_EQ(saved->avatar_path.value_or(""), "/no/such/photo.png");
    // A missing photo file falls back to initials text.
    EXPECT_EQ(dialog.photo_label->text(), "BI");  // the photo file is missing: initials

    dialog.current_password_edit->setText("wrong1");
    dialog.new_password_edit->setText("newpass");
    dialog.confirm_password_edit->setText("newpass");
    dialog.change_password_button->click();
    EXPECT_EQ(prompts->last_text(), "Current password is incorrect.");
    // A wrong current password leaves the typed new password in place.
    EXPECT_EQ(dialog.new_password_edit->text(), "newpass");  // nothing cleared
    dialog.current_password_edit->setText("secret1");
    dialog.confirm_password_edit->setText("newpas");
    dialog.change_password_button->click();
    EXPECT_EQ(prompts->last_text(), "New password and Confirm password do not match.");
    dialog.confirm_password_edit->setText("newpass");
    // After success the current-password field is cleared and the new hash verifies.
    dialog.change_password_button->click();
    EXPECT_EQ(prompts->last_text(), "Password updated successfully!");
    EXPECT_TRUE(dialog.current_password_edit->text().isEmpty());
    EXPECT_TRUE(AuthService::verify_password(
        "newpass", UserRepository(session()).get_by_id(admin_.id)->password_hash));
}

}  // namespace
}  // namespace orv
