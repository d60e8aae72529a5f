#include "app/ui/dialogs/setup_wizard.h"

#include <functional>

#include <QApplication>
#include <QFormLayout>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/database/models/company.h"
#include "app/database/models/inventory.h"
#include "app/database/models/payment.h"
#include "app/database/models/user.h"
#include "app/database/session.h"
#include "app/services/auth_service.h"
#include "app/services/company_provisioning.h"
#include "app/services/gst_state_codes.h"
#include "app/services/identifier_checks.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"
#include "app/utils/assets.h"
#include "app/utils/clock.h"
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

// A field with an example as its hint, empty until the user types.
QLineEdit* add_line(QFormLayout* form, const QString& label, const QString& hint) {
    auto* edit = new QLineEdit();
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(30);
    form->addRow(label, edit);
    return edit;
}

QDateEdit* add_date(QFormLayout* form, const QString& label, const QDate& date) {
    auto* edit = new QDateEdit(date);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    edit->setMinimumHeight(30);
    form->addRow(label, edit);
    return edit;
}

QLabel* add_error(QFormLayout* form) {
    auto* label = make_field_error_label();
    form->addRow(QString(), label);
    return label;
}

std::optional<QString> optional_text(const QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

SetupWizard::SetupWizard(Session& session, QWidget* parent) : QWizard(parent), session_(session) {
    setWindowTitle(QStringLiteral("Orvessa — First-Run Setup Wizard"));
    const QIcon icon = get_app_icon();
    if (!icon.isNull()) setWindowIcon(icon);
    setFixedSize(640, 540);
    setWizardStyle(QWizard::ModernStyle);

    auto* company =
        new RulePage(QStringLiteral("Company Information"),
                     QStringLiteral("Enter your business as it is registered. Fields marked * are "
                                    "required."),
                     8);
    company_name_edit = add_line(company->form, QStringLiteral("Company Legal Name *:"),
                                 QStringLiteral("e.g. Sharma Traders Private Limited"));
    limit_to_column(company_name_edit, Company::TABLE, "name");
    trade_name_edit = add_line(company->form, QStringLiteral("Trade Name:"),
                               QStringLiteral("As printed on invoices; blank: the legal name"));
    limit_to_column(trade_name_edit, Company::TABLE, "trade_name");
    gstin_edit = add_line(company->form, QStringLiteral("GSTIN:"),
                          QStringLiteral("15 characters; leave blank if not registered"));
    limit_to_column(gstin_edit, Company::TABLE, "tax_identifier");
    gstin_error_label = add_error(company->form);
    state_combo = new QComboBox();
    state_combo->setMinimumHeight(30);
    state_combo->setPlaceholderText(QStringLiteral("Choose the state of registration"));
    for (const auto& state : gst_states()) {
        state_combo->addItem(QStringLiteral("%1 (%2)").arg(state.name, state.code), state.code);
    }
    state_combo->setCurrentIndex(-1);
    company->form->addRow(QStringLiteral("State *:"), state_combo);
    phone_edit = add_line(company->form, QStringLiteral("Phone Number:"),
                          QStringLiteral("e.g. 98200 12345"));
    limit_to_column(phone_edit, Company::TABLE, "phone");
    email_edit = add_line(company->form, QStringLiteral("Email Address:"),
                          QStringLiteral("e.g. accounts@yourbusiness.in"));
    limit_to_column(email_edit, Company::TABLE, "email");
    currency_edit =
        add_line(company->form, QStringLiteral("Currency Symbol:"), QStringLiteral("₹"));
    currency_edit->setText(QStringLiteral("₹"));
    limit_to_column(currency_edit, Company::TABLE, "currency_symbol");
    company->rule = [this] {
        return !company_name_edit->text().trimmed().isEmpty() &&
               check_gstin(gstin_edit->text()).ok() && state_combo->currentIndex() >= 0;
    };
    company->watch(company_name_edit);
    connect(gstin_edit, &QLineEdit::textChanged, this, [this] { on_gstin_edited(false); });
    connect(gstin_edit, &QLineEdit::editingFinished, this, [this] { on_gstin_edited(true); });
    connect(state_combo, &QComboBox::currentIndexChanged, company, &QWizardPage::completeChanged);
    addPage(company);

    auto* address = new RulePage(QStringLiteral("Business Address"),
                                 QStringLiteral("The address printed on every tax invoice."), 10);
    address_edit = add_line(address->form, QStringLiteral("Address *:"),
                            QStringLiteral("Shop / building, street, area"));
    limit_to_column(address_edit, Company::TABLE, "address_line1");
    city_edit = add_line(address->form, QStringLiteral("City:"), QStringLiteral("e.g. Pune"));
    limit_to_column(city_edit, Company::TABLE, "city");
    postal_code_edit =
        add_line(address->form, QStringLiteral("PIN Code:"), QStringLiteral("e.g. 411030"));
    limit_to_column(postal_code_edit, Company::TABLE, "postal_code");
    address->rule = [this] { return !address_edit->text().trimmed().isEmpty(); };
    address->watch(address_edit);
    addPage(address);

    // The year that holds today, so that today's invoices have a year to go to.
    const FinancialYearSpan proposed = indian_financial_year_containing(Clock::current()->today());
    auto* year = new RulePage(
        QStringLiteral("Financial Year Setup"),
        QStringLiteral("The financial year you are working in (1 April to 31 March)."), 12);
    fy_name_edit = add_line(year->form, QStringLiteral("Financial Year Name *:"),
                            QStringLiteral("e.g. %1").arg(proposed.name));
    fy_name_edit->setText(proposed.name);
    limit_to_column(fy_name_edit, FinancialYear::TABLE, "name");
    fy_start_edit =
        add_date(year->form, QStringLiteral("Start Date *:"), to_qdate(proposed.start_date));
    fy_end_edit = add_date(year->form, QStringLiteral("End Date *:"), to_qdate(proposed.end_date));
    fy_hint_label = add_error(year->form);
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
        show_field_problem(nullptr, fy_hint_label, hint);
        emit year->completeChanged();
    };
    connect(fy_name_edit, &QLineEdit::textChanged, this, update_hint);
    connect(fy_start_edit, &QDateEdit::dateChanged, this, update_hint);
    connect(fy_end_edit, &QDateEdit::dateChanged, this, update_hint);
    addPage(year);

    auto* admin =
        new RulePage(QStringLiteral("Administrator Account"),
                     QStringLiteral("Create the primary Super Administrator account."), 10);
    admin_full_name_edit =
        add_line(admin->form, QStringLiteral("Full Name:"), QStringLiteral("e.g. Priya Sharma"));
    limit_to_column(admin_full_name_edit, User::TABLE, "full_name");
    admin_username_edit =
        add_line(admin->form, QStringLiteral("Username *:"), QStringLiteral("e.g. admin"));
    limit_to_column(admin_username_edit, User::TABLE, "username");
    admin_email_edit = add_line(admin->form, QStringLiteral("Email *:"),
                                QStringLiteral("e.g. owner@yourbusiness.in"));
    limit_to_column(admin_email_edit, User::TABLE, "email");
    admin_password_edit = add_line(admin->form, QStringLiteral("Password *:"), QString());
    admin_password_edit->setEchoMode(QLineEdit::Password);
    admin_password_rule_label = new QLabel(password_rule_text());
    admin_password_rule_label->setObjectName(QStringLiteral("subtitleLabel"));
    admin->form->addRow(QString(), admin_password_rule_label);
    admin_password_error_label = add_error(admin->form);
    admin->rule = [this] {
        return !admin_username_edit->text().trimmed().isEmpty() &&
               !admin_email_edit->text().trimmed().isEmpty() &&
               !admin_password_edit->text().trimmed().isEmpty() &&
               password_rule_problem(admin_password_edit->text()).isEmpty();
    };
    admin->watch(admin_username_edit);
    admin->watch(admin_email_edit);
    admin->watch(admin_password_edit);
    connect(admin_password_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        show_field_problem(admin_password_edit, admin_password_error_label,
                           text.isEmpty() ? QString() : password_rule_problem(text));
    });
    addPage(admin);

    auto* stores = new RulePage(
        QStringLiteral("Warehouse & Banking"),
        QStringLiteral("Your first warehouse, and the bank account printed on invoices (optional: "
                       "leave the account number blank to add it later)."),
        8);
    warehouse_name_edit = add_line(stores->form, QStringLiteral("Warehouse Name:"),
                                   QStringLiteral("Blank: Main Warehouse"));
    limit_to_column(warehouse_name_edit, Warehouse::TABLE, "name");
    bank_name_edit = add_line(stores->form, QStringLiteral("Bank Name:"),
                              QStringLiteral("e.g. State Bank of India"));
    limit_to_column(bank_name_edit, BankAccount::TABLE, "bank_name");
    bank_account_number_edit = add_line(stores->form, QStringLiteral("Account Number:"),
                                        QStringLiteral("As on your cheque book"));
    limit_to_column(bank_account_number_edit, BankAccount::TABLE, "account_number");
    bank_ifsc_edit = add_line(stores->form, QStringLiteral("IFSC:"),
                              QStringLiteral("11 characters, e.g. SBIN0001234"));
    limit_to_column(bank_ifsc_edit, BankAccount::TABLE, "ifsc_swift_code");
    bank_branch_edit =
        add_line(stores->form, QStringLiteral("Branch:"), QStringLiteral("e.g. Laxmi Road, Pune"));
    limit_to_column(bank_branch_edit, BankAccount::TABLE, "branch");
    bank_error_label = add_error(stores->form);
    // The problem with the bank details as they stand, if any.
    auto bank_problem = [this]() -> std::pair<QWidget*, QString> {
        const IdentifierCheck ifsc = check_ifsc(bank_ifsc_edit->text());
        if (!ifsc.ok()) return {bank_ifsc_edit, ifsc.problem};
        if (!bank_account_number_edit->text().trimmed().isEmpty() &&
            bank_name_edit->text().trimmed().isEmpty()) {
            return {bank_name_edit,
                    QStringLiteral("Please enter the bank's name for this account.")};
        }
        return {nullptr, QString()};
    };
    stores->rule = [bank_problem] { return bank_problem().second.isEmpty(); };
    for (QLineEdit* edit : {bank_name_edit, bank_account_number_edit, bank_ifsc_edit}) {
        stores->watch(edit);
        connect(edit, &QLineEdit::textChanged, this, [this, bank_problem] {
            const auto [field, problem] = bank_problem();
            for (QLineEdit* marked : {bank_ifsc_edit, bank_name_edit}) {
                show_field_problem(marked, nullptr, field == marked ? problem : QString());
            }
            show_field_problem(nullptr, bank_error_label, problem);
        });
    }
    addPage(stores);
    install_dialog_keys(this);
}

void SetupWizard::on_gstin_edited(bool finished) {
    const IdentifierCheck check = check_gstin(gstin_edit->text());
    // A number still being typed is not wrong yet: its problem shows once it
    // has 15 characters, holds one no GSTIN has, or the user moves on.
    static const QRegularExpression letters_and_digits(QStringLiteral("^[0-9A-Z]*$"));
    const bool judge =
        finished || check.value.size() >= 15 || !letters_and_digits.match(check.value).hasMatch();
    show_field_problem(gstin_edit, gstin_error_label, judge ? check.problem : QString());
    // The state follows the code the number opens with (a former code reads as today's).
    const auto code =
        check.value.size() >= 2
            ? gst_state_code_of_gstin(check.value.left(2) + QString(13, QLatin1Char('0')))
            : std::nullopt;
    if (code) {
        const int index = state_combo->findData(*code);
        if (index >= 0) state_combo->setCurrentIndex(index);
    }
    if (auto* page = currentPage()) emit page->completeChanged();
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

    ProvisioningAnswers answers;
    answers.company.name = company_name_edit->text().trimmed();
    answers.company.trade_name = optional_text(trade_name_edit);
    answers.company.tax_identifier = optional_text(gstin_edit);
    answers.company.phone = optional_text(phone_edit);
    answers.company.email = optional_text(email_edit);
    answers.company.address_line1 = optional_text(address_edit);
    answers.company.city = optional_text(city_edit);
    answers.company.postal_code = optional_text(postal_code_edit);
    if (const auto name = gst_state_name_of_code(state_combo->currentData().toString())) {
        answers.company.state = *name;
    }
    answers.company.currency_symbol = currency_edit->text().trimmed();
    answers.company.is_default = true;
    answers.financial_year = {.name = fy_name_edit->text().trimmed(),
                              .start_date = from_qdate(fy_start_edit->date()),
                              .end_date = from_qdate(fy_end_edit->date())};
    answers.administrator = {.username = admin_username_edit->text().trimmed(),
                             .email = admin_email_edit->text().trimmed(),
                             .password = admin_password_edit->text(),
                             .full_name = admin_full_name_edit->text().trimmed()};
    answers.warehouse_name = warehouse_name_edit->text().trimmed();
    answers.bank.bank_name = bank_name_edit->text().trimmed();
    answers.bank.account_number = bank_account_number_edit->text().trimmed();
    answers.bank.ifsc_swift_code = optional_text(bank_ifsc_edit);
    answers.bank.branch = optional_text(bank_branch_edit);

    try {
        CompanyProvisioning(session_).provision(answers, step);
        session_.commit();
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
