/*
 * Builds and runs one form for creating or editing a customer or supplier, and picks the rows to
 * show from two facts fixed at construction: the normalised party type and whether a party id was
 * given. Each public constructor hands off to a private one that stores that state and calls
 * build(), then fills the widgets. A new party gets the next code from PartyService, and an
 * existing one gets its stored values. save() checks the form, the tax number and the permission,
 * then creates or updates the party in one WriteUnit under guard_action. Only after a commit does
 * it record the saved id and accept.
 */
#include "app/ui/dialogs/party_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/identifier_checks.h"
#include "app/services/party_service.h"
#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"

namespace orv {
namespace {

// The trimmed text, or none when blank.
std::optional<QString> optional_text(const QString& text) {
    // Trimming first means a field holding only spaces is stored as no value, not as blank text.
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A field held to its column's declared width (the same for both kinds of party).
QLineEdit* line_edit(const QString& placeholder, const char* column) {
    auto* edit = new QLineEdit();
    edit->setPlaceholderText(placeholder);
    // Every field is limited by the Customer table's column. The supplier's code column has a
    // different name, so build() limits that one field again.
    limit_to_column(edit, Customer::TABLE, column);
    return edit;
}

// A money field from `minimum` up to 100,000,000 with two decimals. Callers pass 0 for a credit
// limit and -100,000,000 for an opening balance, which may be owed either way.
QDoubleSpinBox* amount_spin(double minimum) {
    auto* spin = new QDoubleSpinBox();
    spin->setRange(minimum, 100000000.0);
    spin->setDecimals(2);
    spin->setLocale(QLocale(QLocale::English, QLocale::India));  // 1,00,000.00 grouping
    spin->setGroupSeparatorShown(true);
    spin->setAlignment(Qt::AlignRight);
    // The theme draws no arrows; the arrow keys and the wheel still step.
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return spin;
}

}  // namespace

// Any type other than a case-insensitive "customer" is taken as a supplier: "CUSTOMER" gives
// Customer and "Vendor" gives Supplier. Every member is set in the initialiser list before build()
// runs, because build() asks is_customer() and is_edit_mode() which rows to create.
PartyDialog::PartyDialog(Session& session, std::int64_t company_id, const QString& party_type,
                         std::optional<std::int64_t> party_id, QWidget* parent,
                         const AccessControl* access)
    : QDialog(parent),
      session_(session),
      company_id_(company_id),
      party_type_(party_type.toLower() == QLatin1String("customer") ? QStringLiteral("Customer")
                                                                    : QStringLiteral("Supplier")),
      party_id_(party_id),
      access_(access) {
    build();
}

PartyDialog::PartyDialog(Session& session, std::int64_t company_id, const QString& party_type,
                         QWidget* parent, const AccessControl* access)
    : PartyDialog(session, company_id, party_type, std::nullopt, parent, access) {
    // The code the series would give next; saving passes it on as typed, and
    // the series moves past it because it looks at the stored codes.
    code_edit->setText(PartyService(session_).peek_party_code(company_id_, party_type_));
    // The code arrives already filled in, so typing starts at the name.
    name_edit->setFocus();
}

PartyDialog::PartyDialog(Session& session, std::int64_t company_id, const Customer& customer,
                         QWidget* parent, const AccessControl* access)
    : PartyDialog(session, company_id, QStringLiteral("Customer"), customer.id, parent, access) {
    // Passing the customer's id fixed edit mode, so build() has made active_check and no opening
    // balance field. The stored values now overwrite the defaults, such as the 30 days of credit
    // terms.
    code_edit->setText(customer.customer_code);
    name_edit->setText(customer.name);
    phone_edit->setText(customer.phone.value_or(QString()));
    email_edit->setText(customer.email.value_or(QString()));
    tax_edit->setText(customer.tax_number.value_or(QString()));
    state_edit->setText(customer.state.value_or(QString()));
    address_edit->setPlainText(customer.billing_address.value_or(QString()));
    // The Decimal becomes a double for the spin box; save() turns it back into a Decimal rounded
    // to two places.
    credit_limit_spin->setValue(customer.credit_limit.to_double());
    terms_spin->setValue(int(customer.payment_terms_days));
    active_check->setChecked(customer.is_active);
    name_edit->setFocus();
}

PartyDialog::PartyDialog(Session& session, std::int64_t company_id, const Supplier& supplier,
                         QWidget* parent, const AccessControl* access)
    : PartyDialog(session, company_id, QStringLiteral("Supplier"), supplier.id, parent, access) {
    // A supplier has no credit limit, so credit_limit_spin is null here and is left alone. Its
    // address and credit terms come from fields with names of their own.
    code_edit->setText(supplier.supplier_code);
    name_edit->setText(supplier.name);
    phone_edit->setText(supplier.phone.value_or(QString()));
    email_edit->setText(supplier.email.value_or(QString()));
    tax_edit->setText(supplier.tax_number.value_or(QString()));
    state_edit->setText(supplier.state.value_or(QString()));
    address_edit->setPlainText(supplier.address.value_or(QString()));
    terms_spin->setValue(int(supplier.credit_terms_days));
    active_check->setChecked(supplier.is_active);
    name_edit->setFocus();
}

void PartyDialog::build() {
    // The title reads "New Customer", "Edit Supplier" and so on, in a fixed 500 by 520 window.
    setWindowTitle((is_edit_mode() ? QStringLiteral("Edit ") : QStringLiteral("New ")) +
                   party_type_);
    setFixedSize(500, 520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    auto* form = new QFormLayout();
    form->setVerticalSpacing(8);

    code_edit = line_edit(
        is_customer() ? QStringLiteral("e.g., CUST-001") : QStringLiteral("e.g., SUPP-001"),
        "customer_code");
    // A supplier's code is held to the supplier table's own column instead, which replaces the
    // customer limit that line_edit() set.
    if (!is_customer()) limit_to_column(code_edit, Supplier::TABLE, "supplier_code");
    form->addRow(QStringLiteral("Party Code *:"), code_edit);
    name_edit = line_edit(QStringLiteral("e.g., Acme Corporation Ltd"), "name");
    form->addRow(QStringLiteral("Legal / Contact Name *:"), name_edit);
    phone_edit = line_edit(QStringLiteral("+91 98000 00000"), "phone");
    form->addRow(QStringLiteral("Phone Number:"), phone_edit);
    email_edit = line_edit(QStringLiteral("accounts@acmecorp.example"), "email");
    form->addRow(QStringLiteral("Email Address:"), email_edit);
    tax_edit = line_edit(QStringLiteral("GSTIN / VAT / Tax ID"), "tax_number");
    form->addRow(QStringLiteral("GST / Tax ID:"), tax_edit);
    tax_error_label = make_field_error_label();
    form->addRow(QString(), tax_error_label);
    // A party's number may be a foreign tax id: only a GSTIN-shaped one is checked.
    connect(tax_edit, &QLineEdit::textChanged, this, [this] {
        // This runs on every keystroke, so the problem under the field appears and clears as the
        // user types; save() repeats the same check.
        const IdentifierCheck check = check_party_tax_number(tax_edit->text());
        show_field_problem(tax_edit, tax_error_label, check.problem);
    });
    state_edit = line_edit(QStringLiteral("e.g., Maharashtra"), "state");
    form->addRow(QStringLiteral("State / Region:"), state_edit);
    address_edit = new QPlainTextEdit();
    address_edit->setPlaceholderText(QStringLiteral("Billing street address, city, pin code..."));
    address_edit->setMinimumHeight(60);  // two lines stay readable in the fixed-size form
    address_edit->setMaximumHeight(70);
    address_edit->setTabChangesFocus(true);  // Tab moves on through the form
    form->addRow(QStringLiteral("Address:"), address_edit);
    // Only customers get a credit limit. For a supplier the spin stays null, and save() reads that
    // as a zero limit.
    if (is_customer()) {
        credit_limit_spin = amount_spin(0.0);
        form->addRow(QStringLiteral("Credit Limit (₹):"), credit_limit_spin);
    }
    // Credit terms run from 0 to 365 days and start at 30 for a new party.
    terms_spin = new QSpinBox();
    terms_spin->setRange(0, 365);
    terms_spin->setValue(30);
    terms_spin->setAlignment(Qt::AlignRight);
    terms_spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    form->addRow(QStringLiteral("Credit Terms (Days):"), terms_spin);
    // New and existing parties show different rows. The opening balance appears only when
    // creating, since only the create calls take it, and the active flag appears only when
    // editing.
    if (!is_edit_mode()) {
        opening_balance_spin = amount_spin(-100000000.0);
        opening_balance_spin->setToolTip(is_customer()
                                             ? QStringLiteral("Positive: the customer owes you")
                                             : QStringLiteral("Positive: you owe the supplier"));
        form->addRow(QStringLiteral("Opening Balance (₹):"), opening_balance_spin);
    } else {
        active_check = new QCheckBox(QStringLiteral("Offered for new documents"));
        active_check->setToolTip(QStringLiteral("An inactive %1 stays in every report and in its "
                                                "history")
                                     .arg(party_type_.toLower()));
        form->addRow(QStringLiteral("Active:"), active_check);
    }
    layout->addLayout(form);
    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    // Cancel is not an auto-default button, so Enter goes to the default Save button.
    cancel_button->setAutoDefault(false);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_button);
    save_button = new QPushButton(QStringLiteral("Save ") + party_type_);
    save_button->setObjectName(QStringLiteral("primaryBtn"));
    save_button->setDefault(true);
    connect(save_button, &QPushButton::clicked, this, &PartyDialog::save);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);
    install_dialog_keys(this, save_button);
}

void PartyDialog::save() {
    // Both required fields are trimmed, so a code of only spaces counts as missing. When both are
    // empty, focus goes to the code field.
    const QString code = code_edit->text().trimmed();
    const QString name = name_edit->text().trimmed();
    if (code.isEmpty() || name.isEmpty()) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please fill in Party Code and Name."));
        (code.isEmpty() ? code_edit : name_edit)->setFocus();
        return;
    }
    // A party saved earlier with a mistyped GSTIN opens as it is; saving asks for the correction.
    const IdentifierCheck tax_check = check_party_tax_number(tax_edit->text());
    // A false result stops the save with the field focused, after show_field_problem has been
    // given the problem.
    if (!show_field_problem(tax_edit, tax_error_label, tax_check.problem)) {
        tax_edit->setFocus();
        return;
    }
    // The permission is asked only after the form passes, and only when an AccessControl was
    // given. A refusal leaves the dialog open with the entries intact.
    if (access_ != nullptr && !access_->require(this, QStringLiteral("party.manage"))) return;

    const auto phone = optional_text(phone_edit->text());
    const auto email = optional_text(email_edit->text());
    // The tax number sent is the check's stored() form, not the raw text.
    const auto tax_number = tax_check.stored();
    const auto state = optional_text(state_edit->text());
    const auto address = optional_text(address_edit->toPlainText());
    // A missing spin yields zero. These zeros are never sent, because the supplier calls take no
    // credit limit and the update calls take no opening balance.
    const Decimal credit_limit = credit_limit_spin
                                     ? Decimal::from_double(credit_limit_spin->value()).quantize(2)
                                     : Decimal();
    const Decimal opening = opening_balance_spin
                                ? Decimal::from_double(opening_balance_spin->value()).quantize(2)
                                : Decimal();
    const std::int64_t terms = terms_spin->value();

    std::int64_t saved = 0;
    // QString::arg replaces every copy of the lowest-numbered placeholder, so the second %1 is
    // appended only after party_type_ is filled in. "Failed to save Supplier: %1" then reaches
    // guard_action with one placeholder left.
    const bool ok = guard_action(
        this, &session_, QStringLiteral("Error"),
        QStringLiteral("Failed to save %1: ").arg(party_type_) + QStringLiteral("%1"), [&] {
            // Every step below shares one write unit, so the create or update and the active flag
            // are committed together, or not at all if any step fails before commit().
            WriteUnit unit(session_);
            PartyService parties(session_);
            if (is_customer()) {
                // party_id_ is dereferenced only in edit mode, where it always holds a value.
                if (is_edit_mode()) {
                    saved = parties
                                .update_customer(company_id_, *party_id_,
                                                 {.customer_code = code,
                                                  .name = name,
                                                  .phone = phone,
                                                  .email = email,
                                                  .tax_number = tax_number,
                                                  .state = state,
                                                  .billing_address = address,
                                                  .credit_limit = credit_limit,
                                                  .payment_terms_days = terms})
                                .id;
                } else {
                    // Before creating, the code is checked as unused in this company, with true
                    // selecting customer codes. An edit skips this check.
                    parties.require_free_code(company_id_, true, code);
                    saved = parties
                                .create_customer(company_id_, {.customer_code = code,
                                                               .name = name,
                                                               .phone = phone,
                                                               .email = email,
                                                               .tax_number = tax_number,
                                                               .billing_address = address,
                                                               .state = state,
                                                               .credit_limit = credit_limit,
                                                               .payment_terms_days = terms,
                                                               .opening_balance = opening})
                                .id;
                }
            } else if (is_edit_mode()) {
                saved = parties
                            .update_supplier(company_id_, *party_id_,
                                             {.supplier_code = code,
                                              .name = name,
                                              .phone = phone,
                                              .email = email,
                                              .tax_number = tax_number,
                                              .state = state,
                                              .address = address,
                                              .credit_terms_days = terms})
                            .id;
            } else {
                // The same check as for customers, with false selecting supplier codes.
                parties.require_free_code(company_id_, false, code);
                saved = parties
                            .create_supplier(company_id_, {.supplier_code = code,
                                                           .name = name,
                                                           .phone = phone,
                                                           .email = email,
                                                           .tax_number = tax_number,
                                                           .address = address,
                                                           .state = state,
                                                           .credit_terms_days = terms,
                                                           .opening_balance = opening})
                            .id;
            }
            // active_check exists only in edit mode, so a new party never goes through
            // set_party_active. For an existing one, the flag is written with the id the update
            // returned.
            if (active_check != nullptr) {
                parties.set_party_active(company_id_, party_type_, saved,
                                         active_check->isChecked());
            }
            unit.commit();
        });
    // On failure the dialog stays open and saved_id() stays empty. Only a committed save records
    // the id before accept() closes with Accepted.
    if (!ok) return;
    saved_id_ = saved;
    accept();
}

}  // namespace orv
