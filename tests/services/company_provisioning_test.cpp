#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/config/permissions.h"
#include "app/database/repositories/account_repository.h"
#include "app/database/repositories/bank_account_repository.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/database/repositories/user_repository.h"
#include "app/database/repositories/warehouse_repository.h"
#include "app/services/auth_service.h"
#include "app/services/book_check_service.h"
#include "app/services/company_provisioning.h"
#include "app/services/company_service.h"
#include "app/services/inventory_service.h"
#include "app/services/taxation_service.h"
#include "support/database_test.h"
#include "support/provisioned_book.h"
#include "support/table_rows.h"

namespace orv {
namespace {

ProvisioningAnswers answers_for(const QString& company, const QString& admin) {
    ProvisioningAnswers a;
    a.company = {.name = company,
                 .tax_identifier = "27AABCM1234F1ZX",
                 .state = "Maharashtra",
                 .currency_symbol = "Rs."};
    a.financial_year = {
        .name = "2026-27", .start_date = Date(2026, 4, 1), .end_date = Date(2027, 3, 31)};
    a.administrator = {.username = admin,
                       .email = admin + "@example.in",
                       .password = " secret1",
                       .full_name = "Meera Iyer"};
    a.warehouse_name = "Bhiwandi Godown";
    a.bank = {.account_name = "Current Account",
              .bank_name = "State Bank",
              .account_number = "30012345678",
              .branch = "Fort, Mumbai",
              .opening_balance = Decimal(2500)};
    return a;
}

class CompanyProvisioningTest : public test::DatabaseTest {
protected:
    ProvisionedCompany provision(const ProvisioningAnswers& answers,
                                 const CompanyProvisioning::ProgressCallback& progress = {}) {
        return CompanyProvisioning(session()).provision(answers, progress);
    }
};

TEST_F(CompanyProvisioningTest, SetsUpBooksReadyForWork) {
    const auto made = provision(answers_for("Acme Traders", "meera"));
    EXPECT_FALSE(session().in_transaction()) << "provisioning commits its own unit";

    const auto company = CompanyRepository(session()).get_by_id(made.company_id);
    ASSERT_TRUE(company);
    EXPECT_EQ(company->name, "Acme Traders");
    EXPECT_EQ(company->trade_name, "Acme Traders");
    EXPECT_EQ(company->currency_symbol, "Rs.");
    EXPECT_TRUE(company->is_default);

    const auto year = FinancialYearRepository(session()).get_current_fy(made.company_id);
    ASSERT_TRUE(year);
    EXPECT_EQ(year->id, made.financial_year_id);
    EXPECT_EQ(year->name, "2026-27");
    EXPECT_EQ(year->start_date, Date(2026, 4, 1));
    EXPECT_EQ(year->end_date, Date(2027, 3, 31));

    // The administrator signs in with the password exactly as given and may do everything.
    const auto login = AuthService(session()).authenticate("meera", " secret1");
    ASSERT_TRUE(login.success);
    EXPECT_EQ(login.user->id, made.admin_user_id);
    EXPECT_TRUE(login.user->is_superuser);
    EXPECT_EQ(login.user->full_name, "Meera Iyer");
    EXPECT_FALSE(AuthService::verify_password("secret1", login.user->password_hash));
    EXPECT_EQ(UserRepository(session()).permission_codes(made.admin_user_id).size(),
              ALL_PERMISSIONS.size());

    AccountRepository accounts(session());
    for (const char* code : {"CASH01", "SALES01", "ROUND01"}) {
        EXPECT_TRUE(accounts.get_by_code(made.company_id, code)) << code;
    }

    struct Rate {
        QString name;
        std::int64_t id;
        const char *rate, *cgst, *sgst;
        bool is_default;
    };
    const Rate rates[] = {{"GST 18%", made.gst18_rate_id, "18.000", "9.000", "9.000", true},
                          {"GST 12%", made.gst12_rate_id, "12.000", "6.000", "6.000", false},
                          {"GST 5%", made.gst5_rate_id, "5.000", "2.500", "2.500", false}};
    const auto stored = TaxationService(session()).get_tax_rates(made.company_id);
    ASSERT_EQ(stored.size(), std::size(rates));
    for (const auto& want : rates) {
        SCOPED_TRACE(want.name.toStdString());
        const auto got = std::find_if(stored.begin(), stored.end(),
                                      [&](const TaxRate& r) { return r.id == want.id; });
        ASSERT_NE(got, stored.end());
        EXPECT_EQ(got->name, want.name);
        EXPECT_EQ(got->rate_percent, Decimal::parse(want.rate));
        EXPECT_EQ(got->cgst_percent, Decimal::parse(want.cgst));
        EXPECT_EQ(got->sgst_percent, Decimal::parse(want.sgst));
        EXPECT_EQ(got->igst_percent, Decimal::parse(want.rate));
        EXPECT_EQ(got->cess_percent, Decimal());
        EXPECT_EQ(got->is_default, want.is_default);
    }

    const auto warehouse = WarehouseRepository(session()).get_default_warehouse(made.company_id);
    ASSERT_TRUE(warehouse);
    EXPECT_EQ(warehouse->id, made.warehouse_id);
    EXPECT_EQ(warehouse->code, "WH-MAIN");
    EXPECT_EQ(warehouse->name, "Bhiwandi Godown");

    QStringList units;
    for (const auto& u : InventoryService(session()).list_units(made.company_id)) {
        units << QString("%1 %2 %3 %4")
                     .arg(u.id)
                     .arg(u.name, u.symbol, u.allow_decimals ? "decimals" : "whole");
    }
    EXPECT_EQ(units,
              QStringList({QString("%1 Pieces PCS whole").arg(made.pieces_unit_id),
                           QString("%1 Box BOX whole").arg(made.box_unit_id),
                           QString("%1 Kilograms KG decimals").arg(made.kilograms_unit_id)}));

    const auto bank = BankAccountRepository(session()).get_default_bank(made.company_id);
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->id, made.bank_account_id);
    EXPECT_EQ(bank->account_name, "Current Account");
    EXPECT_EQ(bank->bank_name, "State Bank");
    EXPECT_EQ(bank->account_number, "30012345678");
    EXPECT_EQ(bank->branch, "Fort, Mumbai");
    EXPECT_EQ(bank->opening_balance, Decimal(2500));
    const auto ledger = accounts.get_by_id(bank->ledger_account_id);
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->code, "BANK-5678");

    const auto findings = BookCheckService(session()).verify_books(made.company_id);
    EXPECT_TRUE(findings.empty()) << findings.front().toStdString();
}

TEST_F(CompanyProvisioningTest, BlankAnswersTakeTheWizardsDefaults) {
    ProvisioningAnswers a = answers_for("Acme Traders", "admin");
    a.company.currency_symbol = "  ";
    a.administrator.full_name = "";
    a.warehouse_name = " ";
    a.bank = {};  // no bank details given: no made-up account to print on invoices
    const auto made = provision(a);

    EXPECT_EQ(CompanyRepository(session()).get_by_id(made.company_id)->currency_symbol, "₹");
    EXPECT_EQ(UserRepository(session()).get_by_id(made.admin_user_id)->full_name, "Administrator");
    EXPECT_EQ(WarehouseRepository(session()).get_by_id(made.warehouse_id)->name, "Main Warehouse");
    EXPECT_EQ(made.bank_account_id, 0);
    EXPECT_FALSE(BankAccountRepository(session()).get_default_bank(made.company_id));
    EXPECT_TRUE(BookCheckService(session()).verify_books(made.company_id).empty());
}

TEST_F(CompanyProvisioningTest, ABankAccountNeedsOnlyItsNumberAndBank) {
    ProvisioningAnswers a = answers_for("Acme Traders", "admin");
    a.bank = {.bank_name = " Canara Bank ",
              .account_number = " 0123456789 ",
              .ifsc_swift_code = "cnrb0001234"};
    const auto made = provision(a);
    const auto bank = BankAccountRepository(session()).get_by_id(made.bank_account_id);
    ASSERT_TRUE(bank);
    EXPECT_TRUE(bank->is_default);
    EXPECT_EQ(bank->account_name, "Primary Operating Bank");
    EXPECT_EQ(bank->bank_name, "Canara Bank");
    EXPECT_EQ(bank->account_number, "0123456789");
    EXPECT_EQ(bank->ifsc_swift_code, "CNRB0001234");  // stored in capitals
}

TEST_F(CompanyProvisioningTest, ReportsTheSevenStepsInOrderEachBeforeItsWork) {
    std::vector<std::pair<QString, int>> reported;
    std::vector<bool> company_existed;
    provision(answers_for("Acme Traders", "admin"), [&](const QString& text, int percent) {
        reported.emplace_back(text, percent);
        company_existed.push_back(
            CompanyRepository(session()).get_by_name("Acme Traders").has_value());
    });
    const std::vector<std::pair<QString, int>> expected = {
        {"Step 1/7: Creating primary organization profile...", 15},
        {"Step 2/7: Configuring active accounting period...", 30},
        {"Step 3/7: Seeding RBAC permissions & creating Administrator...", 45},
        {"Step 4/7: Initializing Ind AS Chart of Accounts...", 60},
        {"Step 5/7: Configuring standard GST tax schedules...", 75},
        {"Step 6/7: Setting up central warehouse and measurement units...", 85},
        {"Step 7/7: Configuring default operating bank account...", 95},
    };
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(company_existed, std::vector<bool>({false, true, true, true, true, true, true}));
}

TEST_F(CompanyProvisioningTest, AFailureAtAnyStepLeavesNothing) {
    const auto empty = test::rows_per_table(session());
    for (int failing = 1; failing <= 7; ++failing) {
        SCOPED_TRACE(failing);
        int step = 0;
        EXPECT_THROW(provision(answers_for("Acme Traders", "admin"),
                               [&](const QString&, int) {
                                   if (++step == failing) throw std::runtime_error("power cut");
                               }),
                     std::runtime_error);
        EXPECT_FALSE(session().in_transaction());
        EXPECT_EQ(test::rows_per_table(session()), empty);
    }
    // Nothing stands in the way of the next try.
    provision(answers_for("Acme Traders", "admin"));
    EXPECT_TRUE(CompanyRepository(session()).get_by_name("Acme Traders"));
}

TEST_F(CompanyProvisioningTest, ARefusalMidwayKeepsTheFileAsItWas) {
    provision(answers_for("Acme Traders", "admin"));
    const auto before = test::rows_per_table(session());
    struct Case {
        const char* name;
        ProvisioningAnswers answers;
    };
    ProvisioningAnswers same_admin = answers_for("Second Co", "admin");
    ProvisioningAnswers backwards_year = answers_for("Second Co", "second");
    backwards_year.financial_year.end_date = Date(2026, 3, 31);
    ProvisioningAnswers wrong_gstin = answers_for("Second Co", "second");
    wrong_gstin.company.tax_identifier = "27AABCM1234F1Z5";  // check character mistyped
    ProvisioningAnswers short_password = answers_for("Second Co", "second");
    short_password.administrator.password = "abc12";
    ProvisioningAnswers nameless_bank = answers_for("Second Co", "second");
    nameless_bank.bank.bank_name = " ";
    ProvisioningAnswers wrong_ifsc = answers_for("Second Co", "second");
    wrong_ifsc.bank.ifsc_swift_code = "SBIN1234567";
    const Case cases[] = {
        {"a company name in use", answers_for("Acme Traders", "second")},
        {"a year that ends before it starts", backwards_year},
        {"an administrator name in use", same_admin},
        {"a GSTIN that fails its check character", wrong_gstin},
        {"a password shorter than the rule", short_password},
        {"an account number without its bank", nameless_bank},
        {"an IFSC without its zero", wrong_ifsc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(provision(c.answers));
        EXPECT_FALSE(session().in_transaction());
        EXPECT_EQ(test::rows_per_table(session()), before);
    }
}

TEST_F(CompanyProvisioningTest, InsideTheCallersUnitTheCallerDecides) {
    const auto empty = test::rows_per_table(session());
    {
        WriteUnit callers(session());
        provision(answers_for("Acme Traders", "admin"));
        EXPECT_TRUE(session().in_transaction()) << "the caller's unit stays open";
    }  // left uncommitted: rolled back
    EXPECT_EQ(test::rows_per_table(session()), empty);
}

// The seeded books the fixtures copy hold exactly what provisioning makes, and
// every copy starts from them whatever the test before it wrote.
TEST_F(CompanyProvisioningTest, EachSeededBookIsAFreshCopyOfTheProvisionedOne) {
    const auto direct = provision(test::standard_answers());
    const auto provisioned = test::rows_per_table(session());
    for (int copy = 1; copy <= 2; ++copy) {
        SCOPED_TRACE(copy);
        const auto made = test::use_provisioned_book();
        EXPECT_EQ(test::rows_per_table(session()), provisioned);
        EXPECT_EQ(made.company_id, direct.company_id);
        EXPECT_EQ(made.financial_year_id, direct.financial_year_id);
        EXPECT_EQ(made.warehouse_id, direct.warehouse_id);
        EXPECT_EQ(made.bank_account_id, direct.bank_account_id);
        EXPECT_TRUE(AuthService(session()).authenticate("admin", "secret1").success);
        EXPECT_TRUE(BookCheckService(session()).verify_books(made.company_id).empty());

        CompanyService(session()).create_company({.name = "Scribbles", .is_default = false});
        session().commit();
    }
}

}  // namespace
}  // namespace orv
