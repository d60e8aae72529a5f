/*
 * Records a customer receipt or a supplier payment and shows, before posting, how the amount will
 * split across the party's open invoices or bills, an opening balance and an advance. The
 * constructor builds the form and fills the party and bank lists. It then loads the chosen party's
 * open items into a table with one allocation spin per row. Changing the party reloads the table,
 * and changing the amount or any allocation recomputes the preview through allocate_payment.
 * post() checks the form and the permission, then sends the amount and the per-row requests to
 * PaymentService in one committed write unit, keeping the result only on success.
 */
#include "app/ui/dialogs/payment_dialog.h"

#include <algorithm>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QVBoxLayout>

#include "app/database/models/payment.h"
#include "app/database/session.h"
#include "app/services/company_service.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"
#include "app/ui/widgets/searchable_combo_box.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// The methods offered, in order, so Cash is the default. Only the text "Cash" is treated
// specially: it disables the bank choice and posts without a bank account.
const QStringList METHODS = {"Cash", "Bank Transfer", "UPI", "Cheque", "Card", "Other"};
constexpr int INPUT_HEIGHT = 38;

// A money field from 0 up to `maximum`. An allocation spin gets its row's balance as the maximum,
// so it cannot ask for more than is due.
QDoubleSpinBox* money_spin(double maximum) {
    auto* spin = new QDoubleSpinBox();
    spin->setRange(0.0, maximum);
    spin->setDecimals(2);
    spin->setLocale(QLocale(QLocale::English, QLocale::India));  // 1,00,000.00 grouping
    spin->setGroupSeparatorShown(true);
    spin->setAlignment(Qt::AlignRight);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return spin;
}

// A spin box's value as the services take it: two places, as shown.
Decimal spin_amount(const QDoubleSpinBox* spin) {
    // Rounding here makes the preview, the requests and the posted amount all use the same
    // two-place value the spin shows.
    return Decimal::from_double(spin->value()).quantize(2);
}

// These cells only show values; the allocation column holds a spin widget instead of an item.
QTableWidgetItem* read_only(const QString& text, Qt::Alignment align = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

}  // namespace

// Only the exact text "Receipt" makes a customer receipt; any other type makes a supplier payment.
// The calls run in a fixed order. The widgets must exist before the lists fill them, and a given
// party is selected before the table loads. load_documents() is called directly so the table
// matches the final selection.
PaymentDialog::PaymentDialog(Session& session, std::int64_t company_id,
                             std::int64_t financial_year_id, const QString& payment_type,
                             QWidget* parent, std::optional<std::int64_t> party_id,
                             const AccessControl* access)
    : QDialog(parent),
      session_(session),
      company_id_(company_id),
      financial_year_id_(financial_year_id),
      receipt_(payment_type == QLatin1String("Receipt")),
      access_(access) {
    build();
    load_parties();
    load_banks();
    if (party_id) party_combo->select_id(*party_id);
    load_documents();
}

void PaymentDialog::build() {
    setWindowTitle(receipt_ ? QStringLiteral("Receive Customer Payment")
                            : QStringLiteral("Make Supplier Payment"));
    // Wider than a bare form: the table shows what the payment will settle.
    setFixedSize(860, 620);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);

    auto* form = new QFormLayout();
    form->setSpacing(10);
    party_combo = new SearchableComboBox();
    party_combo->lineEdit()->setPlaceholderText(QStringLiteral("Search name or code..."));
    date_edit = new QDateEdit();
    date_edit->setCalendarPopup(true);
    date_edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    // The service refuses a date outside the year: today, kept inside it.
    if (const auto fy = CompanyService(session_).get_financial_year(financial_year_id_)) {
        date_edit->setDateRange(to_qdate(fy->start_date), to_qdate(fy->end_date));
    }
    date_edit->setDate(to_qdate(Clock::current()->today()));
    method_combo = new QComboBox();
    method_combo->addItems(METHODS);
    bank_combo = new QComboBox();
    reference_edit = new QLineEdit();
    limit_to_column(reference_edit, Payment::TABLE, "reference_number");
    reference_edit->setPlaceholderText(QStringLiteral("Cheque / UTR / Transaction reference..."));
    reference_edit->setMaxLength(100);  // the column's width
    amount_spin = money_spin(100000000.0);
    for (QWidget* w : std::initializer_list<QWidget*>{party_combo, date_edit, method_combo,
                                                      bank_combo, reference_edit, amount_spin}) {
        w->setMinimumHeight(INPUT_HEIGHT);
    }
    form->addRow(receipt_ ? QStringLiteral("Customer *:") : QStringLiteral("Supplier *:"),
                 party_combo);
    form->addRow(QStringLiteral("Payment Date *:"), date_edit);
    form->addRow(QStringLiteral("Payment Method *:"), method_combo);
    form->addRow(QStringLiteral("Bank Account:"), bank_combo);
    form->addRow(QStringLiteral("Reference Number:"), reference_edit);
    form->addRow(QStringLiteral("Payment Amount (₹) *:"), amount_spin);
    layout->addLayout(form);

    auto* caption = new QLabel(QStringLiteral("Outstanding Invoices / Bills:"));
    caption->setObjectName(QStringLiteral("sectionTitle"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);

    // Columns are addressed by the NUMBER to SETTLES constants. Rows follow the order of
    // documents_, with an optional opening balance row last.
    documents_table = new QTableWidget(0, COLUMN_COUNT);
    documents_table->setHorizontalHeaderLabels({receipt_ ? "Invoice #" : "Bill #", "Date", "Total",
                                                "Balance Due", "Allocate (₹)", "Settles (₹)"});
    documents_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    documents_table->verticalHeader()->setVisible(false);
    documents_table->verticalHeader()->setDefaultSectionSize(44);
    documents_table->setSelectionMode(QAbstractItemView::NoSelection);
    documents_table->horizontalHeaderItem(SETTLES)->setToolTip(
        QStringLiteral("What posting will settle, as the amount and the allocations stand"));
    layout->addWidget(documents_table, 1);

    preview_label = new QLabel();
    preview_label->setObjectName(QStringLiteral("subtitleLabel"));
    preview_label->setTextFormat(Qt::PlainText);
    preview_label->setWordWrap(true);
    layout->addWidget(preview_label);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_button);
    // "&&" shows one "&" (a single one would mark a keyboard mnemonic).
    post_button = new QPushButton(QStringLiteral("💾 Post Payment && Allocate"));
    post_button->setObjectName(QStringLiteral("primaryBtn"));
    post_button->setMinimumHeight(42);
    post_button->setToolTip(QStringLiteral("Post the payment (Ctrl+Enter)"));
    connect(post_button, &QPushButton::clicked, this, &PaymentDialog::post);
    buttons->addWidget(post_button);
    layout->addLayout(buttons);

    install_dialog_keys(this, post_button);
    // The signals are connected last, after every widget they touch exists. Both the amount and
    // each allocation spin lead to update_preview().
    connect(party_combo, &QComboBox::currentIndexChanged, this, &PaymentDialog::load_documents);
    connect(method_combo, &QComboBox::currentIndexChanged, this, &PaymentDialog::update_method);
    connect(amount_spin, &QDoubleSpinBox::valueChanged, this, &PaymentDialog::update_preview);
}

void PaymentDialog::load_parties() {
    PartyService parties(session_);
    auto* model = new QStandardItemModel(party_combo);
    // Receipts list customers and payments list suppliers. Each item shows "name (code)", carries
    // the id as its data, and also passes the code to make_item.
    if (receipt_) {
        for (const auto& c : parties.list_customers(company_id_)) {
            model->appendRow(SearchableComboBox::make_item(
                QStringLiteral("%1 (%2)").arg(c.name, c.customer_code), c.id, {},
                {c.customer_code}));
        }
    } else {
        for (const auto& s : parties.list_suppliers(company_id_)) {
            model->appendRow(SearchableComboBox::make_item(
                QStringLiteral("%1 (%2)").arg(s.name, s.supplier_code), s.id, {},
                {s.supplier_code}));
        }
    }
    party_combo->set_item_model(model);
    // The first party is selected when any exist. With none, the table stays empty and post()
    // refuses for lack of a party.
    if (model->rowCount() > 0) party_combo->setCurrentIndex(0);
}

void PaymentDialog::load_banks() {
    PaymentService payments(session_);
    // Each account is listed as "bank name - account number", with its id as the item data that
    // post() reads.
    for (const auto& b : payments.banks().get_all(company_id_, 0, -1, QStringLiteral("id"))) {
        bank_combo->addItem(QStringLiteral("%1 - %2").arg(b.bank_name, b.account_number),
                            QVariant::fromValue<qlonglong>(b.id));
    }
    // Run once here so the bank combo starts in the state the current method needs; after that the
    // method signal keeps it in step.
    update_method();
}

void PaymentDialog::update_method() {
    // Any method but Cash takes a bank account. With Cash the combo is disabled and post() leaves
    // bank_account_id unset.
    bank_combo->setEnabled(method_combo->currentText() != QLatin1String("Cash"));
}

void PaymentDialog::load_documents() {
    // Everything from the previous party is cleared first, so an empty load or one that fails
    // leaves an empty table and a zero opening balance.
    documents_.clear();
    opening_due_ = Decimal();
    documents_table->setRowCount(0);
    const auto party = party_combo->current_id();
    if (party) {
        guard_action(this, nullptr, QStringLiteral("Error"),
                     QStringLiteral("Failed to load the open documents: %1"), [&] {
                         auto items = PaymentService(session_).open_items(
                             company_id_, receipt_ ? PartyKind::CUSTOMER : PartyKind::SUPPLIER,
                             *party);
                         documents_ = std::move(items.documents);
                         opening_due_ = items.opening_due;
                     });
    }
    Decimal total_due;
    // Adds one row whose allocation spin starts at the full balance and cannot exceed it. Document
    // rows carry their id as the document_id property; the opening balance row carries none.
    auto add_row = [&](const QString& number, const QString& date, const QString& total,
                       const Decimal& balance, std::optional<std::int64_t> id) {
        const int row = documents_table->rowCount();
        documents_table->insertRow(row);
        documents_table->setItem(row, NUMBER, read_only(number));
        documents_table->setItem(row, DATE, read_only(date));
        documents_table->setItem(row, TOTAL, read_only(total, Qt::AlignRight));
        documents_table->setItem(row, BALANCE, read_only(format_currency(balance), Qt::AlignRight));
        auto* spin = money_spin(balance.to_double());
        spin->setValue(balance.to_double());
        if (id) spin->setProperty("document_id", QVariant::fromValue<qlonglong>(*id));
        // The spin is connected after its value is set, so building the rows triggers no preview.
        connect(spin, &QDoubleSpinBox::valueChanged, this, &PaymentDialog::update_preview);
        documents_table->setCellWidget(row, ALLOCATE, spin);
        documents_table->setItem(row, SETTLES, read_only(QString(), Qt::AlignRight));
        // total_due includes the opening balance whenever that row is shown.
        total_due += balance;
    };
    for (const auto& d : documents_) {
        // Total is rebuilt as paid plus still due: 4,000 paid and 6,000 due shows 10,000 under
        // Total and 6,000 under Balance Due.
        add_row(d.number, format_date(d.date), format_currency(d.paid_amount + d.balance_due),
                d.balance_due, d.id);
    }
    // The opening row goes last, at index document_count(); requests() and update_preview() rely
    // on that position.
    if (has_opening_row()) {
        add_row(QStringLiteral("Opening balance"), QStringLiteral("-"), QStringLiteral("-"),
                opening_due_, std::nullopt);
    }
    // The amount defaults to everything due, so balances of 6,000 and 2,500 plus an opening 1,000
    // give 9,500. Its signal is blocked so the preview runs once, from the next line, instead of
    // twice.
    const QSignalBlocker quiet(amount_spin);
    amount_spin->setValue(total_due.to_double());
    update_preview();
}

QDoubleSpinBox* PaymentDialog::allocation_spin(int row) const {
    // Returns null if the cell holds no QDoubleSpinBox.
    return qobject_cast<QDoubleSpinBox*>(documents_table->cellWidget(row, ALLOCATE));
}

std::optional<std::vector<AllocationRequest>> PaymentDialog::requests() const {
    std::vector<AllocationRequest> out;
    // Row i's spin is read against documents_[i], which is why the table rows must keep the order
    // of documents_.
    for (int row = 0; row < document_count(); ++row) {
        const Decimal wanted = spin_amount(allocation_spin(row));
        // Only positive amounts become requests; a row at zero is left out rather than sent as a
        // zero.
        if (wanted.sign() > 0) out.push_back({documents_[row].id, wanted});
    }
    if (!out.empty()) return out;
    // Nothing asked for the documents but the opening balance: the amount
    // settles that, and the documents are left as they are.
    if (has_opening_row() && spin_amount(allocation_spin(document_count())).sign() > 0) {
        // A non-empty list with id 0 and a zero amount is returned here instead of nullopt, which
        // would hand the choice to the oldest-first path.
        return std::vector<AllocationRequest>{{0, Decimal()}};
    }
    return std::nullopt;  // every row at zero: oldest documents first
}

PaymentDialog::Preview PaymentDialog::preview() const {
    Preview p;
    const Decimal amount = spin_amount(amount_spin).quantize(4);
    const auto asked = requests();
    // With requests, the named documents are settled as asked; without them, the overload that
    // takes no requests decides.
    p.allocation =
        asked ? allocate_payment(amount, *asked, documents_) : allocate_payment(amount, documents_);
    // What no document took settles the opening balance first.
    p.opening = std::min(p.allocation.unallocated, opening_due_);
    // Example: an amount of 10,000 where the documents take 7,000 leaves 3,000 unallocated. With
    // 2,000 opening due, the opening gets 2,000 and the advance 1,000. With -500 due, the minimum
    // is negative and is clamped to 0, so the advance is 3,000.
    if (p.opening.sign() < 0) p.opening = Decimal();
    p.advance = p.allocation.unallocated - p.opening;
    return p;
}

void PaymentDialog::update_preview() {
    const Preview p = preview();
    Decimal to_documents;
    for (int row = 0; row < document_count(); ++row) {
        Decimal applied;
        // Settlements are summed per document, so several entries for the same id add up in that
        // row's Settles cell.
        for (const auto& s : p.allocation.settlements) {
            if (s.document_id == documents_[row].id) applied += s.applied;
        }
        to_documents += applied;
        documents_table->item(row, SETTLES)->setText(format_currency(applied));
    }
    if (has_opening_row()) {
        documents_table->item(document_count(), SETTLES)->setText(format_currency(p.opening));
    }
    QStringList parts;
    // With amounts as format_currency writes them, the label reads like "On posting: 7,000 to
    // invoices · 2,000 to the opening balance · 1,000 left unallocated (advance)".
    parts << QStringLiteral("On posting: %1 to %2")
                 .arg(format_currency(to_documents),
                      receipt_ ? QStringLiteral("invoices") : QStringLiteral("bills"));
    if (has_opening_row()) {
        parts << QStringLiteral("%1 to the opening balance").arg(format_currency(p.opening));
    }
    parts << QStringLiteral("%1 left unallocated (advance)").arg(format_currency(p.advance));
    preview_label->setText(parts.join(QStringLiteral(" · ")));
}

void PaymentDialog::post() {
    // The party combo is settled before its id is read for the check below.
    party_combo->settle();
    const auto party = party_combo->current_id();
    const Decimal amount = spin_amount(amount_spin);
    // Both a selected party and an amount above zero, as rounded by spin_amount, are required.
    if (!party || amount.sign() <= 0) {
        prompts().warning(
            this, QStringLiteral("Validation Error"),
            QStringLiteral("Please select a party and enter a valid payment amount."));
        return;
    }
    const QString method = method_combo->currentText();
    const bool cash = method == QLatin1String("Cash");
    if (!cash && bank_combo->count() == 0) {
        // Posting it to cash would put money in the till that went through a bank.
        prompts().warning(this, QStringLiteral("No Bank Account"),
                          QStringLiteral("A %1 payment goes through a bank account, and this "
                                         "company has none yet. Add a bank account under Banking "
                                         "& Cash first, or choose Cash.")
                              .arg(method));
        return;
    }
    // Receipts need sales.create and supplier payments need purchase.create. The permission is
    // asked only when an AccessControl was given, and only after the form has passed its checks.
    if (access_ != nullptr &&
        !access_->require(
            this, receipt_ ? QStringLiteral("sales.create") : QStringLiteral("purchase.create"))) {
        return;
    }
    NewPayment data;
    data.financial_year_id = financial_year_id_;
    data.party_id = *party;
    data.payment_date = from_qdate(date_edit->date());
    data.amount = amount;
    data.payment_method = method;
    // The bank id is sent only for non-cash methods; the check above ensured at least one account
    // exists for them.
    if (!cash) data.bank_account_id = bank_combo->currentData().toLongLong();
    const QString reference = reference_edit->text().trimmed();
    // A blank reference stays unset instead of becoming an empty string.
    if (!reference.isEmpty()) data.reference_number = reference;
    // The same requests the preview used go to the service, and nullopt leaves the allocation to
    // it.
    data.allocations = requests();

    const bool ok =
        guard_action(this, &session_, QStringLiteral("Error"),
                     QStringLiteral("Failed to record payment: %1"), [&] {
                         WriteUnit unit(session_);
                         PaymentService payments(session_);
                         posted_ = receipt_ ? payments.receive_customer_payment(company_id_, data)
                                            : payments.make_supplier_payment(company_id_, data);
                         unit.commit();
                     });
    // posted_ is assigned before commit(), so a failure after the service call could leave it set;
    // it is cleared here. The dialog stays open, and only a committed post reaches accept().
    if (!ok) {
        posted_.reset();
        return;
    }
    accept();
}

}  // namespace orv
