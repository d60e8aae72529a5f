/*
 * Lists the company's purchase bills in one table and acts on them. Refresh, the New button and
 * Ctrl+N open the bill dialog, and a bulk action cancels the selected bills. refresh_data turns
 * each bill and its supplier name from PurchaseService into a Record keyed by the column headers
 * plus an id, then reapplies the role's rights to the buttons. reload wraps refresh_data so that a
 * load failure shows as an error box; select_record, the dialog and the cancel action all reload
 * through it. Each action checks its right again before it runs.
 */
#include "app/ui/pages/purchase_page.h"

#include <memory>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/purchase_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/new_purchase_bill_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// These texts are both the table's column headers and the keys of each Record built in
// refresh_data. Supplier and Status are also looked up by name in the constructor, so a renamed
// header must be changed in all three places.
const QStringList BILL_HEADERS = {
    QStringLiteral("Bill #"),  QStringLiteral("Date"),        QStringLiteral("Supplier"),
    QStringLiteral("Taxable"), QStringLiteral("Input Tax"),   QStringLiteral("Total (₹)"),
    QStringLiteral("Paid"),    QStringLiteral("Balance Due"), QStringLiteral("Status")};

}  // namespace

PurchasePage::PurchasePage(const PageContext& context, QWidget* parent) : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    QHBoxLayout* header =
        make_page_header(QStringLiteral("Purchase Bills & Vendor Orders"),
                         QStringLiteral("Manage vendor bills, input tax credit, and supplier "
                                        "payables."));
    refresh_button = new QPushButton(QStringLiteral("Refresh"));
    connect(refresh_button, &QPushButton::clicked, this, &PurchasePage::reload);
    header->addWidget(refresh_button);
    new_bill_button = new QPushButton(QStringLiteral("+ New Purchase Bill"));
    new_bill_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(new_bill_button, &QPushButton::clicked, this, &PurchasePage::open_new_bill);
    header->addWidget(new_bill_button);
    layout->addLayout(header);

    // Ctrl+N enters a new bill while the page is in front.
    auto* shortcut = new QShortcut(QKeySequence::New, this);
    // WidgetWithChildrenShortcut limits Ctrl+N to the time when focus is inside this page, so it
    // does not fire while another page has focus.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &PurchasePage::open_new_bill);

    // Bills are cancelled rather than erased: their own bulk action asks with
    // a text that says so. Roles that may not delete bills do not see it.
    bills_table = new DataTable(BILL_HEADERS, nullptr, 25, false);
    // The returned button is kept so that update_permissions can hide it for roles without
    // purchase.delete.
    delete_button = bills_table->add_bulk_action(
        QStringLiteral("Delete Selected Bills"),
        [this](const QList<Record>& records) { cancel_bills(records); }, QStringLiteral("🗑️"));
    delete_button->setToolTip(
        QStringLiteral("Cancels the selected bills with debit notes; paid bills are refused"));
    // The callable reads access() whenever the table calls it, so export follows the user's
    // current rights.
    bills_table->set_export_permission(
        [this] { return access().can(QStringLiteral("reports.export")); });
    stretch_columns(*bills_table, {QStringLiteral("Supplier")});
    // Badges are cell widgets, which the contents size does not count.
    QHeaderView* h = bills_table->table()->horizontalHeader();
    const int status = int(bills_table->headers().indexOf(QStringLiteral("Status")));
    h->setSectionResizeMode(status, QHeaderView::Fixed);
    bills_table->table()->setColumnWidth(status, 132);
    layout->addWidget(bills_table, 1);

    // Loaded directly once every button exists, so update_permissions at the end of refresh_data
    // has all of them to set.
    refresh_data();
}

// Runs at the end of every refresh_data, so a change of rights shows on the next refresh.
void PurchasePage::update_permissions() {
    const bool can_create = access().can(QStringLiteral("purchase.create"));
    new_bill_button->setEnabled(can_create);
    new_bill_button->setToolTip(can_create
                                    ? QStringLiteral("Enter a supplier's bill (Ctrl+N)")
                                    : QStringLiteral("Your role does not allow entering bills."));
    delete_button->setVisible(access().can(QStringLiteral("purchase.delete")));
}

// Each row carries the bill's id under "id", which is not a column; cancel_bills reads it back
// from the selected records. Amounts are formatted here, so the table holds display text, not
// numbers.
void PurchasePage::refresh_data() {
    QList<Record> bills;
    for (const auto& [bill, supplier] : PurchaseService(session).list_bills(company_id)) {
        bills << Record{{QStringLiteral("id"), QVariant::fromValue<qlonglong>(bill.id)},
                        {QStringLiteral("Bill #"), bill.bill_number},
                        {QStringLiteral("Date"), format_date(bill.bill_date)},
                        {QStringLiteral("Supplier"), supplier},
                        {QStringLiteral("Taxable"), format_currency(bill.taxable_amount)},
                        {QStringLiteral("Input Tax"), format_currency(bill.total_tax)},
                        {QStringLiteral("Total (₹)"), format_currency(bill.total_amount)},
                        {QStringLiteral("Paid"), format_currency(bill.paid_amount)},
                        {QStringLiteral("Balance Due"), format_currency(bill.balance_due)},
                        {QStringLiteral("Status"), bill.status}};
    }
    bills_table->set_data(bills);
    update_permissions();
}

void PurchasePage::reload() {
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load purchase bills: %1"), [this] { refresh_data(); });
}

bool PurchasePage::select_record(const QString& record_type, std::int64_t record_id) {
    // Only purchase_invoice records live on this page; for any other type nothing changes and the
    // answer is false.
    if (record_type != QLatin1String("purchase_invoice")) return false;
    if (show_record_in_table(*bills_table, record_id)) return true;
    // A bill entered since the last refresh.
    reload();
    return show_record_in_table(*bills_table, record_id);
}

void PurchasePage::open_new_bill() {
    if (!access().require(this, QStringLiteral("purchase.create"))) return;
    // The dialog is built inside guard_action, so a failure while loading the form shows an error
    // box and returns before exec. unique_ptr frees the dialog on every return path.
    std::unique_ptr<NewPurchaseBillDialog> dialog;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the bill form: %1"), [&] {
                          dialog = std::make_unique<NewPurchaseBillDialog>(
                              session, company_id, financial_year_id, context().access, this);
                      })) {
        return;
    }
    // A rejected dialog changes nothing, so there is nothing to reload.
    if (dialog->exec() != QDialog::Accepted) return;
    reload();
    // created_bill can be empty even after Accepted; the row is selected only when it is set.
    if (dialog->created_bill()) show_record_in_table(*bills_table, dialog->created_bill()->id);
    show_toast(window(), QStringLiteral("Purchase Bill saved and inventory added successfully!"),
               QStringLiteral("success"));
}

void PurchasePage::cancel_bills(const QList<Record>& records) {
    if (!access().require(this, QStringLiteral("purchase.delete"))) return;
    QList<qint64> ids;
    // Records without a valid id are skipped; if none has one, the user is not asked anything.
    for (const auto& r : records) {
        const QVariant id = r.value(QStringLiteral("id"));
        if (id.isValid()) ids << id.toLongLong();
    }
    if (ids.isEmpty()) return;
    const QString question =
        QStringLiteral(
            "Delete %1 selected purchase bill(s)?\n\n"
            "Posted bills are cancelled, not erased: for each one a debit note dated today "
            "reverses its journal entry and its input tax, its goods go back out of the "
            "warehouse's stock, the supplier's balance is reduced, and it leaves this list.\n\n"
            "A bill against which any payment has been made cannot be cancelled; if one of the "
            "selected bills is such a bill, none is changed.")
            .arg(ids.size());
    if (!prompts().question(this, QStringLiteral("Confirm Bill Cancellation"), question)) return;
    const auto user = access().user().id;
    // All cancels share one WriteUnit, and commit is reached only after every
    // cancel_purchase_invoice has returned, so a throw from any bill skips it.
    // run_with_error_toast then reports the error and returns false, and the list is not reloaded.
    if (!run_with_error_toast(this, session, QStringLiteral("Bulk bill deletion failed: "), [&] {
            WriteUnit unit(session);
            PurchaseService purchases(session);
            for (const qint64 id : ids) purchases.cancel_purchase_invoice(company_id, id, user);
            unit.commit();
        })) {
        return;
    }
    reload();
    show_toast(window(),
               QStringLiteral("Successfully deleted %1 purchase bill(s)!").arg(ids.size()),
               QStringLiteral("success"));
}

}  // namespace orv
