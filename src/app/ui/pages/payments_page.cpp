/*
 * The Receipts & Payments register: a filterable table of the company's receipts and payments,
 * with cancelling, receipt printing and a summary of what each payment settled. The constructor
 * builds the header buttons, the kind, party and cancelled filters and the table, then loads once;
 * afterwards any filter change reruns refresh_data behind guard_action. refresh_data rebuilds the
 * party list, builds a RegisterFilter from the three filters, fills the table with one Record per
 * row and then updates the buttons, which also follow every selection change. save_receipt_pdf is
 * shared with the party page, which calls it after a receipt is posted.
 */
#include "app/ui/pages/payments_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/receipt_pdf.h"
#include "app/ui/action_guard.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// The State header doubles as the record key; its index in HEADERS locates the column for the
// delegate and for hiding.
const QString STATE = QStringLiteral("State");
const QString CANCELLED = QStringLiteral("Cancelled");
const QStringList HEADERS = {"Number",          "Date",      "Type",       "Party",
                             "Method",          "Bank",      "Amount (₹)", "Allocated (₹)",
                             "Unallocated (₹)", "Reference", "State"};

// Draws a cancelled payment's row in the table's disabled look (the palette's
// own, so both themes follow).
class CancelledRowDelegate : public QStyledItemDelegate {
public:
    CancelledRowDelegate(int state_column, QObject* parent)
        : QStyledItemDelegate(parent), state_column_(state_column) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The State cell is read from the row's sibling, which still holds its text while the
        // column is hidden. A cancelled row loses State_Enabled in every cell, so the palette
        // greys it, and only column 0, the number, is struck through.
        if (index.sibling(index.row(), state_column_).data().toString() == CANCELLED) {
            option->state &= ~QStyle::State_Enabled;
            option->font.setStrikeOut(index.column() == 0);
        }
    }

private:
    int state_column_;
};

// The bank by name and the last digits of its account, as a pass book shows it.
QString bank_text(const QString& bank_name, const QString& account_number) {
    // Only when both parts are empty is "-" shown. Account numbers of four or fewer characters
    // show whole; "00123456789" shows as the bank name followed by "…6789".
    if (bank_name.isEmpty() && account_number.isEmpty()) return QStringLiteral("-");
    if (account_number.size() <= 4) return QStringLiteral("%1 %2").arg(bank_name, account_number);
    return QStringLiteral("%1 …%2").arg(bank_name, account_number.right(4));
}

}  // namespace

PaymentsPage::PaymentsPage(const PageContext& context, QWidget* parent) : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    QHBoxLayout* header = make_page_header(
        QStringLiteral("Receipts & Payments"),
        QStringLiteral("Money received from customers and paid to suppliers, in every year."));
    print_button = new QPushButton(QStringLiteral("🖨  Print Receipt"));
    connect(print_button, &QPushButton::clicked, this, &PaymentsPage::print_selected);
    header->addWidget(print_button);
    cancel_button = new QPushButton(QStringLiteral("Cancel Payment"));
    cancel_button->setObjectName(QStringLiteral("dangerBtn"));
    connect(cancel_button, &QPushButton::clicked, this, &PaymentsPage::cancel_selected);
    header->addWidget(cancel_button);
    layout->addLayout(header);

    auto* filters = new QHBoxLayout();
    filters->setSpacing(10);
    kind_combo = new QComboBox();
    kind_combo->addItem(QStringLiteral("Receipts and payments"));
    kind_combo->addItem(QStringLiteral("Receipts"), QStringLiteral("Receipt"));
    kind_combo->addItem(QStringLiteral("Payments"), QStringLiteral("Payment"));
    party_combo = new QComboBox();
    party_combo->setMinimumWidth(260);
    show_cancelled = new QCheckBox(QStringLiteral("Show cancelled"));
    filters->addWidget(new QLabel(QStringLiteral("Show:")));
    filters->addWidget(kind_combo);
    filters->addWidget(new QLabel(QStringLiteral("Party:")));
    filters->addWidget(party_combo);
    filters->addWidget(show_cancelled);
    filters->addStretch();
    layout->addLayout(filters);

    register_table = new DataTable(HEADERS, nullptr, 25, false);
    register_table->set_export_permission(
        [this] { return access().can(QStringLiteral("reports.export")); });
    // Every column as wide as its contents: a stretched one is squeezed to
    // nothing when the amounts already fill the width.
    stretch_columns(*register_table, {});
    // The delegate is parented to the table widget, which owns it.
    register_table->table()->setItemDelegate(
        new CancelledRowDelegate(int(HEADERS.indexOf(STATE)), register_table->table()));
    connect(register_table, &DataTable::row_double_clicked, this,
            [this](qint64 id) { show_allocations(id); });
    connect(register_table->table(), &QTableWidget::itemSelectionChanged, this,
            &PaymentsPage::update_buttons);
    layout->addWidget(register_table, 1);

    auto reload = [this] {
        // loading_ covers load_parties, whose clear and setCurrentIndex emit currentIndexChanged;
        // without this check each would start a nested refresh_data while the list is half built.
        if (loading_) return;
        guard_action(this, &session, QStringLiteral("Error"),
                     QStringLiteral("Failed to load payments: %1"), [this] { refresh_data(); });
    };
    connect(kind_combo, &QComboBox::currentIndexChanged, this, reload);
    connect(party_combo, &QComboBox::currentIndexChanged, this, reload);
    connect(show_cancelled, &QCheckBox::toggled, this, reload);

    refresh_data();
}

void PaymentsPage::load_parties() {
    // Kept while the same party is still there.
    const QVariant chosen = party_combo->currentData();
    party_combo->clear();
    party_combo->addItem(QStringLiteral("All parties"));
    PartyService parties(session);
    for (const auto& c : parties.list_customers(company_id)) {
        // The C or S prefix keeps a customer and a supplier with the same id apart; refresh_data
        // splits it off again.
        party_combo->addItem(QStringLiteral("%1 (%2)").arg(c.name, c.customer_code),
                             QStringLiteral("C%1").arg(c.id));
    }
    for (const auto& s : parties.list_suppliers(company_id)) {
        party_combo->addItem(QStringLiteral("%1 (%2)").arg(s.name, s.supplier_code),
                             QStringLiteral("S%1").arg(s.id));
    }
    // The chosen party's data is looked up again after the rebuild; a party no longer listed gives
    // -1 and falls back to "All parties". That entry has no data, so when it or nothing was chosen
    // currentData is invalid and index 0 is used.
    const int at = chosen.isValid() ? party_combo->findData(chosen) : 0;
    party_combo->setCurrentIndex(at < 0 ? 0 : at);
}

void PaymentsPage::refresh_data() {
    loading_ = true;
    load_parties();
    loading_ = false;

    PaymentQueries::RegisterFilter filter;
    // The first kind entry has no data, so no type filter is set; the others carry "Receipt" or
    // "Payment".
    if (const QVariant kind = kind_combo->currentData(); kind.isValid()) {
        filter.payment_type = kind.toString();
    }
    if (const QString party = party_combo->currentData().toString(); !party.isEmpty()) {
        // For "C12", mid(1) gives 12 and customer_id is set; any other prefix sets supplier_id.
        const std::int64_t id = party.mid(1).toLongLong();
        if (party.startsWith(QLatin1Char('C'))) {
            filter.customer_id = id;
        } else {
            filter.supplier_id = id;
        }
    }
    filter.include_cancelled = show_cancelled->isChecked();
    // The State column shows only when cancelled rows can appear; otherwise every visible row
    // would read "Posted".
    register_table->table()->setColumnHidden(int(HEADERS.indexOf(STATE)),
                                             !filter.include_cancelled);
    QList<Record> records;
    for (const auto& r : PaymentService(session).register_rows(company_id, filter)) {
        // A cancelled payment shows zero allocated and zero unallocated; otherwise allocated is
        // the amount less the unallocated part, so 10,000 with 2,500 unallocated shows 7,500.
        const Decimal allocated = r.cancelled ? Decimal() : r.amount - r.unallocated_amount;
        // Besides the visible columns, each record carries "id", "payment_type" and "cancelled",
        // which update_buttons and the actions read back from the selection.
        records << Record{
            {QStringLiteral("id"), QVariant::fromValue<qlonglong>(r.id)},
            {QStringLiteral("Number"), r.payment_number},
            {QStringLiteral("Date"), format_date(r.payment_date)},
            {QStringLiteral("Type"), r.payment_type},
            {QStringLiteral("Party"), r.party_name.isEmpty() ? QStringLiteral("-") : r.party_name},
            {QStringLiteral("Method"), r.payment_method},
            {QStringLiteral("Bank"), bank_text(r.bank_name, r.account_number)},
            {QStringLiteral("Amount (₹)"), format_currency(r.amount)},
            {QStringLiteral("Allocated (₹)"), format_currency(allocated)},
            {QStringLiteral("Unallocated (₹)"),
             format_currency(r.cancelled ? Decimal() : r.unallocated_amount)},
            {QStringLiteral("Reference"), r.reference_number.value_or(QStringLiteral("-"))},
            {STATE, r.cancelled ? CANCELLED : QStringLiteral("Posted")},
            {QStringLiteral("payment_type"), r.payment_type},
            {QStringLiteral("cancelled"), r.cancelled}};
    }
    register_table->set_data(records);
    update_buttons();
}

std::optional<Record> PaymentsPage::selected() const {
    return register_table->get_selected_item();
}

// The cancel button is hidden from a role with neither delete permission, and enabled only for a
// live row whose own type the role may delete: sales.delete for a receipt, purchase.delete for a
// payment. Printing needs a live receipt. With nothing selected both are disabled.
void PaymentsPage::update_buttons() {
    const auto r = selected();
    const bool live = r && !r->value(QStringLiteral("cancelled")).toBool();
    const bool receipt = r && r->value(QStringLiteral("payment_type")) == QLatin1String("Receipt");
    const QString code =
        receipt ? QStringLiteral("sales.delete") : QStringLiteral("purchase.delete");
    const bool may_cancel = access().can(QStringLiteral("sales.delete")) ||
                            access().can(QStringLiteral("purchase.delete"));
    cancel_button->setVisible(may_cancel);
    cancel_button->setEnabled(live && access().can(code));
    cancel_button->setToolTip(live && !access().can(code)
                                  ? QStringLiteral("Your role does not allow cancelling this.")
                                  : QString());
    print_button->setEnabled(live && receipt);
}

// Runs inside guard_action, so an error from require_payment or settled_documents reaches the user
// as an error message. The lines are a heading, then one per settled document with its total and
// the part this payment paid.
QString PaymentsPage::allocations_text(std::int64_t payment_id) {
    PaymentService payments(session);
    const Payment p = payments.require_payment(company_id, payment_id);
    const bool receipt = p.payment_type == QLatin1String("Receipt");
    QStringList lines;
    lines << QStringLiteral("%1 of %2, %3")
                 .arg(p.payment_number, format_date(p.payment_date), format_currency(p.amount));
    // A cancelled payment stops after the heading; no settled documents are listed.
    if (p.is_deleted) {
        lines << QStringLiteral("Cancelled: its allocations were withdrawn.");
        return lines.join(QLatin1Char('\n'));
    }
    const auto settled = payments.settled_documents(p);
    if (settled.empty()) {
        lines << QStringLiteral("It settled no %1.")
                     .arg(receipt ? QStringLiteral("invoice") : QStringLiteral("bill"));
    }
    for (const auto& s : settled) {
        lines << QStringLiteral("%1 of %2 (total %3): %4")
                     .arg(s.number, format_date(s.date), format_currency(s.total_amount),
                          format_currency(s.allocated_amount));
    }
    // Only a positive remainder gets a line.
    if (p.unallocated_amount.sign() > 0) {
        lines << QStringLiteral("Not allocated (opening balance or advance): %1")
                     .arg(format_currency(p.unallocated_amount));
    }
    return lines.join(QLatin1Char('\n'));
}

void PaymentsPage::show_allocations(std::int64_t payment_id) {
    QString text;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to read the allocations: %1"),
                      [&] { text = allocations_text(payment_id); })) {
        return;
    }
    prompts().information(this, QStringLiteral("Allocations"), text);
}

void PaymentsPage::cancel_selected() {
    // Repeats the checks of update_buttons: nothing happens without a live selection, and the
    // permission follows the payment's type.
    const auto r = selected();
    if (!r || r->value(QStringLiteral("cancelled")).toBool()) return;
    const bool receipt = r->value(QStringLiteral("payment_type")) == QLatin1String("Receipt");
    if (!access().require(
            this, receipt ? QStringLiteral("sales.delete") : QStringLiteral("purchase.delete"))) {
        return;
    }
    const QString number = r->value(QStringLiteral("Number")).toString();
    const QString what = receipt ? QStringLiteral("receipt") : QStringLiteral("payment");
    // arg fills every "%1", so the word receipt or payment appears in both of its places in the
    // question.
    if (!prompts().question(
            this, QStringLiteral("Cancel Payment"),
            QStringLiteral("Cancel the %1 %2 of %3 (%4)?\n\nThe %5 it settled become open "
                           "again, a reversing journal entry is posted today and the bank "
                           "balance is restored. The %1 keeps its number and stays in the list "
                           "as cancelled.")
                .arg(what, number, r->value(QStringLiteral("Amount (₹)")).toString(),
                     r->value(QStringLiteral("Party")).toString(),
                     receipt ? QStringLiteral("invoices") : QStringLiteral("bills")))) {
        return;
    }
    const auto id = r->value(QStringLiteral("id")).toLongLong();
    // The user's id is passed to cancel_payment along with the company and payment.
    const auto user = access().user().id;
    const bool ok = guard_action(this, &session, QStringLiteral("Error"),
                                 QStringLiteral("Failed to cancel the payment: %1"), [&] {
                                     // The cancellation is written in its own WriteUnit and
                                     // committed only when cancel_payment returns without error.
                                     WriteUnit unit(session);
                                     PaymentService(session).cancel_payment(company_id, id, user);
                                     unit.commit();
                                 });
    if (!ok) return;
    // The reload has its own guard and message, so a failed reload after a successful cancel
    // reports a load failure and the success toast still follows.
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load payments: %1"), [this] { refresh_data(); });
    show_toast(window(),
               QStringLiteral("%1 %2 cancelled.").arg(receipt ? "Receipt" : "Payment", number),
               QStringLiteral("success"));
}

void PaymentsPage::print_selected() {
    const auto r = selected();
    // The same conditions as the print button's enabled state.
    if (!r || r->value(QStringLiteral("cancelled")).toBool() ||
        r->value(QStringLiteral("payment_type")) != QLatin1String("Receipt")) {
        return;
    }
    save_receipt_pdf(this, session, company_id, r->value(QStringLiteral("id")).toLongLong(),
                     r->value(QStringLiteral("Number")).toString());
}

bool save_receipt_pdf(QWidget* parent, Session& session, std::int64_t company_id,
                      std::int64_t payment_id, const QString& receipt_number) {
    const QString path = prompts().save_file_name(
        parent, QStringLiteral("Save Receipt"),
        QStringLiteral("Receipt_%1.pdf").arg(receipt_number), QStringLiteral("PDF Files (*.pdf)"));
    // An empty path returns false and nothing is written.
    if (path.isEmpty()) return false;
    const bool ok = guard_action(
        parent, &session, QStringLiteral("Error"), QStringLiteral("Failed to save the receipt: %1"),
        [&] { generate_receipt_pdf(session, company_id, payment_id, path); });
    // True only when the PDF was generated; the toast names the path.
    if (ok) {
        show_toast(parent->window(), QStringLiteral("Receipt saved to %1").arg(path),
                   QStringLiteral("success"));
    }
    return ok;
}

}  // namespace orv
