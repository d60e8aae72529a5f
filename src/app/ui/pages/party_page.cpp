/*
 * Shared behaviour of the customer and supplier pages; the code tests party_type_ against
 * "Customer" and treats any other value as a supplier. A subclass takes its layout from
 * build_frame and its table from make_directory_table, and calls update_permissions only after
 * both, since that method sets payment_button and new_button. Each action first checks its
 * permission with access().require, builds or loads what it needs inside guard_action so that an
 * error is shown instead of a half-open form, runs its dialog, and on acceptance calls reload and
 * shows a success toast. Deletion runs run_with_error_toast twice: once to sort the chosen
 * parties, once to write.
 */
#include "app/ui/pages/party_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStringList>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/party_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/account_ledger_dialog.h"
#include "app/ui/dialogs/party_dialog.h"
#include "app/ui/dialogs/payment_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/pages/payments_page.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/toast_notification.h"

namespace orv {
namespace {

// Required for creating, editing and deleting, and for the table's bulk delete.
const QString MANAGE = QStringLiteral("party.manage");

}  // namespace

PartyPage::PartyPage(const PageContext& context, const QString& party_type, QWidget* parent)
    : Page(context, parent), party_type_(party_type) {}

// Returns true whatever open_new_party does, even when the permission check refuses.
bool PartyPage::new_record() {
    open_new_party();
    return true;
}

// An absent value and an empty string both become "-".
QString PartyPage::or_dash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

bool PartyPage::may_manage() const {
    return access().can(MANAGE);
}

QVBoxLayout* PartyPage::build_frame(const QString& title, const QString& subtitle,
                                    const QString& payment_label, const QString& new_label) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    QHBoxLayout* header = make_page_header(title, subtitle);
    // The double-click edits a party; its ledger opens from here.
    ledger_button = new QPushButton(QStringLiteral("Ledger"));
    ledger_button->setToolTip(
        QStringLiteral("Open the selected %1's ledger account").arg(party_type_.toLower()));
    connect(ledger_button, &QPushButton::clicked, this, &PartyPage::open_party_ledger);
    // Without accounting.view the ledger button is still added, but disabled and with a tooltip
    // saying why; the other two buttons get their state from update_permissions.
    if (!access().can(QStringLiteral("accounting.view"))) {
        ledger_button->setEnabled(false);
        ledger_button->setToolTip(QStringLiteral("Your role does not allow viewing the ledgers."));
    }
    header->addWidget(ledger_button);
    payment_button = new QPushButton(payment_label);
    connect(payment_button, &QPushButton::clicked, this, &PartyPage::open_payment);
    header->addWidget(payment_button);
    new_button = new QPushButton(new_label);
    new_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(new_button, &QPushButton::clicked, this, &PartyPage::open_new_party);
    header->addWidget(new_button);
    layout->addLayout(header);
    return layout;
}

DataTable* PartyPage::make_directory_table(const QStringList& headers) {
    directory_table = new DataTable(headers);
    // The permission lambdas read access() when the table calls them, not when the table is built.
    directory_table->set_export_permission(
        [this] { return access().can(QStringLiteral("reports.export")); });
    directory_table->set_bulk_delete_permission([this] { return may_manage(); });
    connect(directory_table, &DataTable::bulk_delete_requested, this, &PartyPage::delete_parties);
    connect(directory_table, &DataTable::row_double_clicked, this,
            [this](qint64 id) { edit_party(id); });
    // Enter on a row edits it, as a double-click does.
    auto* edit_key = new QShortcut(QKeySequence(Qt::Key_Return), directory_table->table());
    // Qt::WidgetShortcut makes Return act only while the table widget has focus; with no row
    // selected the handler does nothing.
    edit_key->setContext(Qt::WidgetShortcut);
    connect(edit_key, &QShortcut::activated, this, [this] {
        const auto record = directory_table->get_selected_item();
        if (record) edit_party(record->value(QStringLiteral("id")).toLongLong());
    });
    return directory_table;
}

QString PartyPage::payment_permission() const {
    // Any type other than "Customer" gets purchase.create.
    return party_type_ == QLatin1String("Customer") ? QStringLiteral("sales.create")
                                                    : QStringLiteral("purchase.create");
}

void PartyPage::update_permissions() {
    const bool may_pay = access().can(payment_permission());
    payment_button->setEnabled(may_pay);
    // A disabled button keeps a tooltip naming what the role lacks instead of the action.
    payment_button->setToolTip(
        may_pay ? QStringLiteral("For the selected %1").arg(party_type_.toLower())
                : QStringLiteral("Your role does not allow recording this payment."));
    const bool allowed = may_manage();
    new_button->setEnabled(allowed);
    new_button->setToolTip(
        allowed
            ? QStringLiteral("New %1 (Ctrl+N)").arg(party_type_)
            : QStringLiteral("Your role does not allow managing %1s.").arg(party_type_.toLower()));
}

void PartyPage::reload() {
    // The template keeps a literal placeholder: for a Customer, arg turns "Failed to load %1s: %2"
    // into "Failed to load customers: %1", which guard_action then fills with the error message.
    // The form messages below use the same trick.
    guard_action(
        this, &session, QStringLiteral("Error"),
        QStringLiteral("Failed to load %1s: %2").arg(party_type_.toLower(), QStringLiteral("%1")),
        [this] { refresh_data(); });
}

void PartyPage::open_new_party() {
    if (!access().require(this, MANAGE)) return;
    std::unique_ptr<PartyDialog> dialog;
    // The dialog is built inside the guard; when building fails, the guard reports the error and
    // returns false, so exec is not reached with an empty pointer.
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the %1 form: %2")
                          .arg(party_type_.toLower(), QStringLiteral("%1")),
                      [&] {
                          dialog = std::make_unique<PartyDialog>(session, company_id, party_type_,
                                                                 this, &access());
                      })) {
        return;
    }
    // A rejected or closed dialog changes nothing, so there is no reload or toast.
    if (dialog->exec() != QDialog::Accepted) return;
    reload();
    show_toast(window(), QStringLiteral("%1 created successfully!").arg(party_type_),
               QStringLiteral("success"));
}

void PartyPage::edit_party(std::int64_t party_id) {
    if (!access().require(this, MANAGE)) return;
    std::unique_ptr<PartyDialog> dialog;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the %1: %2")
                          .arg(party_type_.toLower(), QStringLiteral("%1")),
                      [&] {
                          // The party is loaded through require_customer or require_supplier
                          // inside the guard, so an error loading it shows a message and no form
                          // opens.
                          PartyService parties(session);
                          if (party_type_ == QLatin1String("Customer")) {
                              dialog = std::make_unique<PartyDialog>(
                                  session, company_id,
                                  parties.require_customer(company_id, party_id), this, &access());
                          } else {
                              dialog = std::make_unique<PartyDialog>(
                                  session, company_id,
                                  parties.require_supplier(company_id, party_id), this, &access());
                          }
                      })) {
        return;
    }
    if (dialog->exec() != QDialog::Accepted) return;
    reload();
    show_toast(window(), QStringLiteral("%1 updated successfully!").arg(party_type_),
               QStringLiteral("success"));
}

void PartyPage::open_payment() {
    if (!access().require(this, payment_permission())) return;
    // A customer's money comes in as a "Receipt"; a supplier's goes out as a "Payment".
    const bool receipt = party_type_ == QLatin1String("Customer");
    std::optional<std::int64_t> party;
    // A selected row preselects its party; with none the dialog gets an empty party.
    if (const auto record = directory_table->get_selected_item()) {
        party = record->value(QStringLiteral("id")).toLongLong();
    }
    std::unique_ptr<PaymentDialog> dialog;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the payment form: %1"), [&] {
                          dialog = std::make_unique<PaymentDialog>(
                              session, company_id, financial_year_id,
                              receipt ? QStringLiteral("Receipt") : QStringLiteral("Payment"), this,
                              party, &access());
                      })) {
        return;
    }
    if (dialog->exec() != QDialog::Accepted) return;
    reload();
    show_toast(window(),
               receipt ? QStringLiteral("Payment receipt recorded successfully!")
                       : QStringLiteral("Supplier payment recorded successfully!"),
               QStringLiteral("success"));
    // The dialog object outlives exec, so its posted payment is read here; only a posted receipt
    // offers the PDF, and declining the question saves nothing.
    const auto& posted = dialog->posted();
    if (receipt && posted &&
        prompts().question(
            this, QStringLiteral("Print Receipt"),
            QStringLiteral("Save a printable receipt for %1?").arg(posted->payment_number))) {
        save_receipt_pdf(this, session, company_id, posted->id, posted->payment_number);
    }
}

void PartyPage::delete_parties(const QList<Record>& records) {
    if (!access().require(this, MANAGE)) return;
    const QString failed = QStringLiteral("Failed to bulk delete %1s: ").arg(party_type_.toLower());
    // Parties still in the books are not deleted: the user may make them inactive instead.
    std::vector<std::int64_t> deletable, in_use;
    QStringList refusals;
    // First pass: deletion_refusal is asked for each record, an empty text meaning it may go;
    // otherwise the text is kept and the id set aside. Choosing three parties of which one is
    // still in the books gives two deletable, one in use, and the question "Make it inactive
    // instead?".
    if (!run_with_error_toast(this, session, failed, [&] {
            PartyService parties(session);
            for (const auto& record : records) {
                const auto id = record.value(QStringLiteral("id")).toLongLong();
                const QString refusal = parties.deletion_refusal(company_id, party_type_, id);
                if (refusal.isEmpty()) {
                    deletable.push_back(id);
                } else {
                    refusals << refusal;
                    in_use.push_back(id);
                }
            }
        })) {
        return;
    }
    const bool deactivate =
        offer_to_make_inactive(this, refusals, in_use.size(), party_type_.toLower());
    // Stops when nothing is deletable and no deactivation was accepted, which covers every party
    // being refused and declined, and an empty selection.
    if (deletable.empty() && !deactivate) return;
    const bool ok = run_with_error_toast(this, session, failed, [&] {
        // Deletes and deactivations share one WriteUnit committed only at the end, so an error on
        // any party leaves the session rolled back by run_with_error_toast with none of them
        // applied.
        WriteUnit unit(session);
        PartyService parties(session);
        for (const auto id : deletable) parties.delete_party(company_id, party_type_, id);
        if (deactivate) {
            for (const auto id : in_use)
                parties.set_party_active(company_id, party_type_, id, false);
        }
        unit.commit();
    });
    if (!ok) return;
    reload();
    // Lists only what happened, e.g. "Successfully deleted 2 customer(s)! 1 customer(s) made
    // inactive."
    QStringList done;
    if (!deletable.empty()) {
        done << QStringLiteral("Successfully deleted %1 %2(s)!")
                    .arg(deletable.size())
                    .arg(party_type_.toLower());
    }
    if (deactivate) {
        done << QStringLiteral("%1 %2(s) made inactive.")
                    .arg(in_use.size())
                    .arg(party_type_.toLower());
    }
    show_toast(window(), done.join(QLatin1Char(' ')), QStringLiteral("success"));
}

void PartyPage::open_party_ledger() {
    if (!access().require(this, QStringLiteral("accounting.view"))) return;
    // The ledger needs a selected row; without one the user is told to pick a party.
    const auto record = directory_table->get_selected_item();
    if (!record) {
        prompts().information(this, QStringLiteral("Ledger"),
                              QStringLiteral("Select a %1 first.").arg(party_type_.toLower()));
        return;
    }
    const auto party_id = record->value(QStringLiteral("id")).toLongLong();
    std::optional<std::int64_t> account_id;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the ledger: %1"), [&] {
                          PartyService parties(session);
                          // Only the account_id of the loaded party is kept.
                          account_id =
                              party_type_ == QLatin1String("Customer")
                                  ? parties.require_customer(company_id, party_id).account_id
                                  : parties.require_supplier(company_id, party_id).account_id;
                      })) {
        return;
    }
    // A party without a ledger account gets a message and nothing opens.
    if (!account_id) {
        prompts().information(
            this, QStringLiteral("Ledger"),
            QStringLiteral("This %1 has no ledger account.").arg(party_type_.toLower()));
        return;
    }
    // The ledger covers the page's financial year.
    open_account_ledger(this, session, company_id, financial_year_id, *account_id, &access());
}

}  // namespace orv
