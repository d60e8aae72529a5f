#include "app/ui/dialogs/setup_wizard.h"

#include <functional>

#include <QApplication>
#include <QFormLayout>
#include <QProgressDialog>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/company_provisioning.h"
#include "app/ui/dialog_keys.h"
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
    fy_hint_label->setObjectName(QStringLiteral("errorText"));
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
    install_dialog_keys(this);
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
    answers.company.state = optional_text(state_edit);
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
