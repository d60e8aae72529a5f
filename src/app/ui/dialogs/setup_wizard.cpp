#include "app/ui/dialogs/setup_wizard.h"

#include <functional>

#include <QApplication>
#include <QFormLayout>
#include <QProgressDialog>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/accounting_service.h"
#include "app/services/auth_service.h"
#include "app/services/company_service.h"
#include "app/services/inventory_service.h"
#include "app/services/payment_service.h"
#include "app/services/taxation_service.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"
#include "app/utils/assets.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

// A wizard page whose completeness is a rule over its fields.
class RulePage : public QWizardPage {
public:
    RulePage(const QString& title, const QString& subtitle, int row_spacing) {
        setTitle(title);
        setSubTitle(subtitle);
        form = new QFormLayout(this);
        form->setVerticalSpacing(row_spacing);
        form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    }
    bool isComplete() const override { return !rule || rule(); }
    // Re-evaluates the rule after every edit of a field it reads.
    void watch(QLineEdit* edit) {
        QObject::connect(edit, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    }

    QFormLayout* form = nullptr;
    std::function<bool()> rule;
};

QLineEdit* add_line(QFormLayout* form, const QString& label, const QString& text) {
    auto* edit = new QLineEdit(text);
    edit->setMinimumHeight(32);
    form->addRow(label, edit);
    return edit;
}

QDateEdit* add_date(QFormLayout* form, const QString& label, const QDate& date) {
    auto* edit = new QDateEdit(date);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    edit->setMinimumHeight(32);
    form->addRow(label, edit);
    return edit;
}

std::optional<QString> optional_text(const QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString text_or(const QLineEdit* edit, const QString& fallback) {
    const QString text = edit->text().trimmed();
    return text.isEmpty() ? fallback : text;
}

}  // namespace

SetupWizard::SetupWizard(Session& session, QWidget* parent) : QWizard(parent), session_(session) {
    setWindowTitle(QStringLiteral("Orvessa — First-Run Setup Wizard"));
    const QIcon icon = get_app_icon();
    if (!icon.isNull()) setWindowIcon(icon);
    setFixedSize(620, 480);
    setWizardStyle(QWizard::ModernStyle);

    auto* company =
        new RulePage(QStringLiteral("Company Information"),
                     QStringLiteral("Enter your primary organization business details."), 10);
    company_name_edit = add_line(company->form, QStringLiteral("Company Legal Name *:"),
                                 QStringLiteral("My Enterprise Ltd"));
    trade_name_edit =
        add_line(company->form, QStringLiteral("Trade Name:"), QStringLiteral("My Enterprise"));
    gstin_edit = add_line(company->form, QStringLiteral("GSTIN / Tax ID:"),
                          QStringLiteral("27AABCM1234F1Z5"));
    phone_edit =
        add_line(company->form, QStringLiteral("Phone Number:"), QStringLiteral("+91 9820012345"));
    email_edit = add_line(company->form, QStringLiteral("Email Address:"),
                          QStringLiteral("accounts@myenterprise.in"));
    state_edit =
        add_line(company->form, QStringLiteral("State / Region:"), QStringLiteral("Maharashtra"));
    currency_edit =
        add_line(company->form, QStringLiteral("Currency Symbol:"), QStringLiteral("₹"));
    company->rule = [this] { return !company_name_edit->text().trimmed().isEmpty(); };
    company->watch(company_name_edit);
    addPage(company);

    auto* year =
        new RulePage(QStringLiteral("Financial Year Setup"),
                     QStringLiteral("Define the active accounting financial year period."), 12);
    fy_name_edit =
        add_line(year->form, QStringLiteral("Financial Year Name *:"), QStringLiteral("2025-26"));
    fy_start_edit = add_date(year->form, QStringLiteral("Start Date *:"), QDate(2025, 4, 1));
    fy_end_edit = add_date(year->form, QStringLiteral("End Date *:"), QDate(2026, 3, 31));
    fy_hint_label = new QLabel();
    fy_hint_label->setStyleSheet(QStringLiteral("QLabel { color: #dc2626; font-weight: 600; }"));
    fy_hint_label->setWordWrap(true);
    year->form->addRow(QString(), fy_hint_label);
    // A year without a name, or one that ends before it starts, would break
    // every voucher date check later: the page refuses both.
    year->rule = [this] {
        return !fy_name_edit->text().trimmed().isEmpty() &&
               fy_end_edit->date() > fy_start_edit->date();
    };
    auto update_hint = [this, year] {
        QString hint;
        if (fy_name_edit->text().trimmed().isEmpty()) {
            hint = QStringLiteral("Please enter a Financial Year name.");
        } else if (!(fy_end_edit->date() > fy_start_edit->date())) {
            hint = QStringLiteral("End Date must be after Start Date.");
        }
        fy_hint_label->setText(hint);
        emit year->completeChanged();
    };
    connect(fy_name_edit, &QLineEdit::textChanged, this, update_hint);
    connect(fy_start_edit, &QDateEdit::dateChanged, this, update_hint);
    connect(fy_end_edit, &QDateEdit::dateChanged, this, update_hint);
    addPage(year);

    auto* admin =
        new RulePage(QStringLiteral("Administrator Account"),
                     QStringLiteral("Create the primary Super Administrator account."), 12);
    admin_full_name_edit =
        add_line(admin->form, QStringLiteral("Full Name:"), QStringLiteral("System Administrator"));
    admin_username_edit =
        add_line(admin->form, QStringLiteral("Username *:"), QStringLiteral("admin"));
    admin_email_edit =
        add_line(admin->form, QStringLiteral("Email *:"), QStringLiteral("admin@myenterprise.in"));
    admin_password_edit = add_line(admin->form, QStringLiteral("Password *:"), QString());
    admin_password_edit->setEchoMode(QLineEdit::Password);
    admin->rule = [this] {
        return !admin_username_edit->text().trimmed().isEmpty() &&
               !admin_password_edit->text().trimmed().isEmpty();
    };
    admin->watch(admin_username_edit);
    admin->watch(admin_password_edit);
    addPage(admin);

    auto* stores = new RulePage(
        QStringLiteral("Warehouse & Banking"),
        QStringLiteral("Configure your initial storage warehouse and operating bank account."), 12);
    warehouse_name_edit = add_line(stores->form, QStringLiteral("Primary Warehouse Name:"),
                                   QStringLiteral("Main Central Warehouse"));
    bank_name_edit =
        add_line(stores->form, QStringLiteral("Primary Bank Name:"), QStringLiteral("HDFC Bank"));
    addPage(stores);
}

void SetupWizard::accept() {
    QProgressDialog progress(QStringLiteral("Initializing company database..."), QString(), 0, 100,
                             this);
    progress.setWindowTitle(QStringLiteral("Setting Up Orvessa ERP"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.show();
    auto step = [&progress](const QString& text, int value) {
        progress.setLabelText(text);
        progress.setValue(value);
        QApplication::processEvents();
    };
    step(progress.labelText(), 5);

    try {
        // One unit for everything: each service's own unit becomes part of it.
        WriteUnit unit(session_);
        CompanyService companies(session_);
        AuthService auth(session_);
        AccountingService accounting(session_);
        TaxationService taxation(session_);
        InventoryService inventory(session_);
        PaymentService payments(session_);

        step(QStringLiteral("Step 1/7: Creating primary organization profile..."), 15);
        NewCompany data;
        data.name = company_name_edit->text().trimmed();
        data.trade_name = optional_text(trade_name_edit);
        data.tax_identifier = optional_text(gstin_edit);
        data.phone = optional_text(phone_edit);
        data.email = optional_text(email_edit);
        data.state = optional_text(state_edit);
        data.currency_symbol = text_or(currency_edit, QStringLiteral("₹"));
        data.is_default = true;
        const Company company = companies.create_company(data);

        step(QStringLiteral("Step 2/7: Configuring active accounting period..."), 30);
        companies.create_financial_year(company.id, fy_name_edit->text().trimmed(),
                                        from_qdate(fy_start_edit->date()),
                                        from_qdate(fy_end_edit->date()), true);

        step(QStringLiteral("Step 3/7: Seeding RBAC permissions & creating Administrator..."), 45);
        auth.seed_permissions();
        auth.create_super_admin(admin_username_edit->text().trimmed(),
                                admin_email_edit->text().trimmed(), admin_password_edit->text(),
                                text_or(admin_full_name_edit, QStringLiteral("Administrator")));

        step(QStringLiteral("Step 4/7: Initializing Ind AS Chart of Accounts..."), 60);
        accounting.init_standard_chart_of_accounts(company.id);

        step(QStringLiteral("Step 5/7: Configuring standard GST tax schedules..."), 75);
        taxation.create_tax_rate(company.id, QStringLiteral("GST 18%"), Decimal::parse("18.000"),
                                 Decimal::parse("9.000"), Decimal::parse("9.000"),
                                 Decimal::parse("18.000"), Decimal(), true);
        taxation.create_tax_rate(company.id, QStringLiteral("GST 12%"), Decimal::parse("12.000"),
                                 Decimal::parse("6.000"), Decimal::parse("6.000"),
                                 Decimal::parse("12.000"), Decimal(), false);
        taxation.create_tax_rate(company.id, QStringLiteral("GST 5%"), Decimal::parse("5.000"),
                                 Decimal::parse("2.500"), Decimal::parse("2.500"),
                                 Decimal::parse("5.000"), Decimal(), false);

        step(QStringLiteral("Step 6/7: Setting up central warehouse and measurement units..."), 85);
        inventory.create_warehouse(company.id, QStringLiteral("WH-MAIN"),
                                   text_or(warehouse_name_edit, QStringLiteral("Main Warehouse")),
                                   std::nullopt, std::nullopt, true);
        inventory.create_unit(company.id, QStringLiteral("Pieces"), QStringLiteral("PCS"));
        inventory.create_unit(company.id, QStringLiteral("Box"), QStringLiteral("BOX"));
        inventory.create_unit(company.id, QStringLiteral("Kilograms"), QStringLiteral("KG"), true);

        step(QStringLiteral("Step 7/7: Configuring default operating bank account..."), 95);
        NewBankAccount bank;
        bank.account_name = QStringLiteral("Primary Operating Bank");
        bank.bank_name = text_or(bank_name_edit, QStringLiteral("HDFC Bank"));
        bank.account_number = QStringLiteral("100012345678");
        bank.is_default = true;
        payments.create_bank_account(company.id, bank);

        unit.commit();
    } catch (const std::exception& e) {
        progress.close();
        try {
            session_.rollback();
        } catch (...) {
        }
        ORV_LOG_ERROR("First-run setup failed: {}", e.what());
        prompts().critical(
            this, QStringLiteral("Setup Failed"),
            QStringLiteral("An error occurred during setup: %1").arg(QString::fromUtf8(e.what())));
        return;  // stays open on its last page
    }
    progress.setValue(100);
    progress.close();
    prompts().information(
        this, QStringLiteral("Setup Completed"),
        QStringLiteral("Setup completed successfully! Please log in with your new administrator "
                       "credentials."));
    QWizard::accept();
}

}  // namespace orv
