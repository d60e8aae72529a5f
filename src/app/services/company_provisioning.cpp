#include "app/services/company_provisioning.h"

#include "app/services/accounting_service.h"
#include "app/services/auth_service.h"
#include "app/services/inventory_service.h"
#include "app/services/payment_service.h"
#include "app/services/taxation_service.h"
#include "app/services/validation_error.h"

namespace orv {
namespace {

QString text_or(const QString& text, const QString& fallback) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

}  // namespace

ProvisionedCompany CompanyProvisioning::provision(const ProvisioningAnswers& answers,
                                                  const ProgressCallback& progress) {
    auto step = [&progress](const QString& text, int percent) {
        if (progress) progress(text, percent);
    };
    // One unit for everything: each service's own unit becomes a savepoint
    // inside it. Inside a caller's unit this one is a savepoint too, and the
    // caller's commit makes it durable.
    WriteUnit unit(session_);
    CompanyService companies(session_);
    AuthService auth(session_);
    AccountingService accounting(session_);
    TaxationService taxation(session_);
    InventoryService inventory(session_);
    PaymentService payments(session_);
    ProvisionedCompany made;

    step(QStringLiteral("Step 1/7: Creating primary organization profile..."), 15);
    NewCompany company = answers.company;
    company.currency_symbol = text_or(company.currency_symbol, QStringLiteral("₹"));
    made.company_id = companies.create_company(company).id;

    step(QStringLiteral("Step 2/7: Configuring active accounting period..."), 30);
    const auto& year = answers.financial_year;
    made.financial_year_id =
        companies
            .create_financial_year(made.company_id, year.name, year.start_date, year.end_date, true)
            .id;

    step(QStringLiteral("Step 3/7: Seeding RBAC permissions & creating Administrator..."), 45);
    const auto& admin = answers.administrator;
    auth.seed_permissions();
    made.admin_user_id =
        auth.create_super_admin(admin.username, admin.email, admin.password,
                                text_or(admin.full_name, QStringLiteral("Administrator")))
            .id;

    step(QStringLiteral("Step 4/7: Initializing Ind AS Chart of Accounts..."), 60);
    accounting.init_standard_chart_of_accounts(made.company_id);

    step(QStringLiteral("Step 5/7: Configuring standard GST tax schedules..."), 75);
    made.gst18_rate_id =
        taxation
            .create_tax_rate(made.company_id, QStringLiteral("GST 18%"), Decimal::parse("18.000"),
                             Decimal::parse("9.000"), Decimal::parse("9.000"),
                             Decimal::parse("18.000"), Decimal(), true)
            .id;
    made.gst12_rate_id =
        taxation
            .create_tax_rate(made.company_id, QStringLiteral("GST 12%"), Decimal::parse("12.000"),
                             Decimal::parse("6.000"), Decimal::parse("6.000"),
                             Decimal::parse("12.000"), Decimal(), false)
            .id;
    made.gst5_rate_id =
        taxation
            .create_tax_rate(made.company_id, QStringLiteral("GST 5%"), Decimal::parse("5.000"),
                             Decimal::parse("2.500"), Decimal::parse("2.500"),
                             Decimal::parse("5.000"), Decimal(), false)
            .id;

    step(QStringLiteral("Step 6/7: Setting up central warehouse and measurement units..."), 85);
    made.warehouse_id =
        inventory
            .create_warehouse(made.company_id, QStringLiteral("WH-MAIN"),
                              text_or(answers.warehouse_name, QStringLiteral("Main Warehouse")),
                              std::nullopt, std::nullopt, true)
            .id;
    made.pieces_unit_id =
        inventory.create_unit(made.company_id, QStringLiteral("Pieces"), QStringLiteral("PCS")).id;
    made.box_unit_id =
        inventory.create_unit(made.company_id, QStringLiteral("Box"), QStringLiteral("BOX")).id;
    made.kilograms_unit_id =
        inventory
            .create_unit(made.company_id, QStringLiteral("Kilograms"), QStringLiteral("KG"), true)
            .id;

    step(QStringLiteral("Step 7/7: Configuring default operating bank account..."), 95);
    const auto& bank = answers.bank;
    if (!bank.account_number.trimmed().isEmpty()) {
        if (bank.bank_name.trimmed().isEmpty()) {
            throw ValidationError(
                QStringLiteral("Please enter the bank's name for account number %1.")
                    .arg(bank.account_number.trimmed()));
        }
        made.bank_account_id =
            payments
                .create_bank_account(
                    made.company_id,
                    {.account_name =
                         text_or(bank.account_name, QStringLiteral("Primary Operating Bank")),
                     .bank_name = bank.bank_name.trimmed(),
                     .account_number = bank.account_number.trimmed(),
                     .ifsc_swift_code = bank.ifsc_swift_code,
                     .branch = bank.branch,
                     .opening_balance = bank.opening_balance,
                     .is_default = true})
                .id;
    }

    unit.commit();
    return made;
}

}  // namespace orv
