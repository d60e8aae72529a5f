/*
 * Builds and runs the manual journal voucher dialog: a date and reference header, a table whose
 * rows each hold an account picker, debit and credit boxes and a note, a running balance line, and
 * a general narration. Each change to an amount calls update_balance, which reads the rows through
 * table_lines and sums them with journal_totals. post reads the same rows, drops those without an
 * amount, checks the count and the balance, then writes the entry inside a write unit and closes
 * on success. One accounts model is built in the constructor and shared by every row's picker.
 */
#include "app/ui/dialogs/journal_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QVBoxLayout>

#include "app/database/models/account.h"
#include "app/database/session.h"
#include "app/services/chart_tree_service.h"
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

// The range starts at 0, so a line's side is chosen by its column, never by a sign.
QDoubleSpinBox* amount_spin() {
    auto* spin = new QDoubleSpinBox();
    spin->setRange(0, 100000000);
    spin->setDecimals(2);
    spin->setLocale(QLocale(QLocale::English, QLocale::India));  // 1,00,000.00 grouping
    spin->setGroupSeparatorShown(true);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return spin;
}

// The box's value as the exact decimal it shows: the double's shortest text,
// at the box's two places.
Decimal spin_amount(const QDoubleSpinBox* spin) {
    // Example: a box showing 0.1 gives 0.10, so the label's sums and the posted sums compare as
    // exact decimals rather than doubles.
    return Decimal::from_double(spin->value()).quantize(2);
}

// Reads the top-level window's current_theme property. A null parent, or any value other than
// "dark", counts as light.
bool theme_is_dark(QWidget* parent) {
    if (parent == nullptr) return false;
    return parent->window()->property("current_theme").toString() == QLatin1String("dark");
}

}  // namespace

// A given is_dark wins; otherwise the parent window's theme decides.
JournalDialog::JournalDialog(Session& session, std::int64_t company_id,
                             std::int64_t financial_year_id, std::optional<bool> is_dark,
                             QWidget* parent, const AccessControl* access)
    : QDialog(parent),
      dark(is_dark.value_or(theme_is_dark(parent))),
      session_(session),
      company_id_(company_id),
      financial_year_id_(financial_year_id),
      access_(access) {
    setWindowTitle(QStringLiteral("New Journal Voucher / Entry"));
    setFixedSize(880, 620);
    setObjectName(QStringLiteral("journalDialog"));
    // The style sheets colour the dialog by its theme.
    setProperty("theme", dark ? QStringLiteral("dark") : QStringLiteral("light"));

    // Each item shows "name (code)" and carries the account id that current_id later returns.
    // Items follow the service's by-name order. The model is parented to the dialog, so it
    // outlives every row's picker that uses it.
    accounts_model_ = new QStandardItemModel(this);
    for (const auto& a : ChartTreeService(session_).accounts_by_name(company_id_)) {
        accounts_model_->appendRow(SearchableComboBox::make_item(
            QStringLiteral("%1 (%2)").arg(a.name, a.code), a.account_id, {a.code}, {a.code}));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 20);
    layout->setSpacing(14);

    auto* head = new QFrame();
    head->setObjectName(QStringLiteral("card"));
    auto* head_row = new QHBoxLayout(head);
    head_row->addWidget(new QLabel(QStringLiteral("Entry Date *:")));
    date_edit = new QDateEdit(to_qdate(Clock::current()->today()));
    date_edit->setCalendarPopup(true);
    date_edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    date_edit->setMinimumWidth(150);
    head_row->addWidget(date_edit);
    head_row->addSpacing(16);
    head_row->addWidget(new QLabel(QStringLiteral("Reference / Voucher #:")));
    reference_edit = new QLineEdit();
    limit_to_column(reference_edit, JournalEntry::TABLE, "reference_number");
    reference_edit->setPlaceholderText(QStringLiteral("e.g. JV-2026-001"));
    head_row->addWidget(reference_edit, 1);
    layout->addWidget(head);

    auto* caption = new QLabel(QStringLiteral("Journal Lines (Double-Entry Debit & Credit):"));
    caption->setObjectName(QStringLiteral("sectionHeader"));
    layout->addWidget(caption);
    lines_table = new QTableWidget(0, 4);
    lines_table->setHorizontalHeaderLabels(
        {QStringLiteral("Account / Ledger *"), QStringLiteral("Debit (₹)"),
         QStringLiteral("Credit (₹)"), QStringLiteral("Line Narration")});
    lines_table->verticalHeader()->setVisible(false);
    lines_table->verticalHeader()->setDefaultSectionSize(46);
    lines_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    lines_table->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* header = lines_table->horizontalHeader();
    // Account and amount columns keep their set widths; only the narration column stretches with
    // the dialog.
    header->setSectionResizeMode(ACCOUNT, QHeaderView::Fixed);
    header->setSectionResizeMode(DEBIT, QHeaderView::Fixed);
    header->setSectionResizeMode(CREDIT, QHeaderView::Fixed);
    header->setSectionResizeMode(NOTE, QHeaderView::Stretch);
    lines_table->setColumnWidth(ACCOUNT, 320);
    lines_table->setColumnWidth(DEBIT, 150);
    lines_table->setColumnWidth(CREDIT, 150);
    layout->addWidget(lines_table, 1);

    auto* actions = new QHBoxLayout();
    add_line_button = new QPushButton(QStringLiteral("+ Add Line Item"));
    connect(add_line_button, &QPushButton::clicked, this, &JournalDialog::add_line);
    actions->addWidget(add_line_button);
    remove_line_button = new QPushButton(QStringLiteral("- Remove Selected Line"));
    remove_line_button->setObjectName(QStringLiteral("dangerBtn"));
    connect(remove_line_button, &QPushButton::clicked, this, &JournalDialog::remove_selected_line);
    actions->addWidget(remove_line_button);
    actions->addStretch();
    balance_label = new QLabel();
    balance_label->setObjectName(QStringLiteral("balanceLabel"));
    actions->addWidget(balance_label);
    layout->addLayout(actions);

    auto* narration_caption = new QLabel(QStringLiteral("General Entry Narration:"));
    narration_caption->setObjectName(QStringLiteral("sectionHeader"));
    layout->addWidget(narration_caption);
    narration_edit = new QPlainTextEdit();
    narration_edit->setMaximumHeight(55);
    narration_edit->setPlaceholderText(QStringLiteral("General entry narration / notes..."));
    layout->addWidget(narration_edit);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_button);
    post_button = new QPushButton(QStringLiteral("💾 Post Journal Entry"));
    post_button->setObjectName(QStringLiteral("primaryBtn"));
    post_button->setToolTip(QStringLiteral("Post the voucher (Ctrl+Enter)"));
    connect(post_button, &QPushButton::clicked, this, &JournalDialog::post);
    buttons->addWidget(post_button);
    layout->addLayout(buttons);
    // Enter in an amount must not post a half-typed voucher: only Ctrl+Enter does.
    for (auto* b : {add_line_button, remove_line_button, cancel_button, post_button}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Two rows to start, since post needs at least two lines with amounts. The balance text is set
    // before the dialog is first shown.
    add_line();
    add_line();
    update_balance();
    install_dialog_keys(this, post_button);
}

// Each row gets fresh widgets owned by the table. Only the debit and credit boxes trigger
// update_balance, because the balance depends on amounts alone, not on the account or note.
void JournalDialog::add_line() {
    const int row = lines_table->rowCount();
    lines_table->insertRow(row);
    auto* account = new SearchableComboBox();
    account->set_item_model(accounts_model_);
    account->view()->setMinimumHeight(180);
    lines_table->setCellWidget(row, ACCOUNT, account);
    auto* debit = amount_spin();
    auto* credit = amount_spin();
    connect(debit, &QDoubleSpinBox::valueChanged, this, &JournalDialog::update_balance);
    connect(credit, &QDoubleSpinBox::valueChanged, this, &JournalDialog::update_balance);
    lines_table->setCellWidget(row, DEBIT, debit);
    lines_table->setCellWidget(row, CREDIT, credit);
    auto* note = new QLineEdit();
    limit_to_column(note, JournalLine::TABLE, "narration");
    note->setPlaceholderText(QStringLiteral("Line item note..."));
    lines_table->setCellWidget(row, NOTE, note);
}

// Keeps at least two rows. It does nothing when no row is current. Example: with 3 rows and row 1
// current, row 1 goes, 2 remain, and the balance is recomputed without its amounts.
void JournalDialog::remove_selected_line() {
    const int row = lines_table->currentRow();
    if (lines_table->rowCount() <= 2 || row < 0) return;
    lines_table->removeRow(row);
    update_balance();
}

// Each accessor returns the widget add_line placed in that cell, cast back to its type.
SearchableComboBox* JournalDialog::account_box(int row) const {
    return qobject_cast<SearchableComboBox*>(lines_table->cellWidget(row, ACCOUNT));
}
QDoubleSpinBox* JournalDialog::debit_spin(int row) const {
    return qobject_cast<QDoubleSpinBox*>(lines_table->cellWidget(row, DEBIT));
}
QDoubleSpinBox* JournalDialog::credit_spin(int row) const {
    return qobject_cast<QDoubleSpinBox*>(lines_table->cellWidget(row, CREDIT));
}
QLineEdit* JournalDialog::note_edit(int row) const {
    return qobject_cast<QLineEdit*>(lines_table->cellWidget(row, NOTE));
}

// An unpicked account becomes id 0. A note that is blank or only spaces leaves narration unset.
// Rows with no amounts are kept here; post filters them.
std::vector<JournalLineInput> JournalDialog::table_lines() const {
    std::vector<JournalLineInput> lines;
    for (int row = 0; row < lines_table->rowCount(); ++row) {
        JournalLineInput line;
        line.account_id = account_box(row)->current_id().value_or(0);
        line.debit = spin_amount(debit_spin(row));
        line.credit = spin_amount(credit_spin(row));
        const QString note = note_edit(row)->text().trimmed();
        if (!note.isEmpty()) line.narration = note;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Example: debit 1,000.00 against credit 750.00 gives the two sums, then "Unbalanced (Diff: …)"
// with 250.00 passed through format_currency.
QString JournalDialog::balance_text(const JournalTotals& totals) {
    const QString sums = QStringLiteral("Total Debit: %1 | Total Credit: %2")
                             .arg(format_currency(totals.debit), format_currency(totals.credit));
    if (totals.balanced()) return sums + QStringLiteral(" | Balanced ✓");
    return sums +
           QStringLiteral(" | Unbalanced (Diff: %1) ✕").arg(format_currency(totals.difference()));
}

// Sums every row, empty ones included. These add zero, so the label agrees with post's totals over
// the active rows.
void JournalDialog::update_balance() {
    const JournalTotals totals = journal_totals(table_lines());
    balance_label->setText(balance_text(totals));
    // The "balanced" property lets the style sheet colour the label green or red.
    balance_label->setProperty("balanced", totals.balanced());
    // A dynamic property is read again only when the style is re-applied.
    balance_label->style()->unpolish(balance_label);
    balance_label->style()->polish(balance_label);
}

// The permission check runs only when the dialog was given an access object.
void JournalDialog::post() {
    if (access_ != nullptr && !access_->require(this, QStringLiteral("accounting.journal.create")))
        return;
    // Pick up an account typed but not yet confirmed.
    for (int row = 0; row < lines_table->rowCount(); ++row) account_box(row)->settle();
    // A row counts when its debit or its credit is above zero; zero rows are dropped whatever
    // account they hold. Example: rows (A, 500, 0), (B, 0, 500) and (C, 0, 0) post as two lines.
    std::vector<JournalLineInput> active;
    for (auto& line : table_lines()) {
        if (line.debit > Decimal() || line.credit > Decimal()) active.push_back(std::move(line));
    }
    // Fewer than two lines with amounts cannot make a double entry, so nothing is written and the
    // dialog stays open.
    if (active.size() < 2) {
        prompts().warning(
            this, QStringLiteral("Validation Error"),
            QStringLiteral("Journal entry must contain at least 2 active line items."));
        return;
    }
    // Totals come from the active rows only, through the same function the live label uses, so an
    // entry the label shows as balanced passes this check.
    const JournalTotals totals = journal_totals(active);
    if (!totals.balanced()) {
        prompts().critical(
            this, QStringLiteral("Unbalanced Entry"),
            QStringLiteral("Double-entry error: Total Debit (%1) does not equal Total Credit "
                           "(%2). Difference: %3")
                .arg(format_currency(totals.debit), format_currency(totals.credit),
                     format_currency(totals.difference())));
        return;
    }
    const QString reference = reference_edit->text().trimmed();
    const QString narration = narration_edit->toPlainText().trimmed();
    // guard_action reports any thrown error with the given message. commit is reached only after
    // post_journal_entry returns, so a failed posting is never committed. An empty reference or
    // narration is passed as nullopt, not as an empty string.
    const bool ok = guard_action(
        this, &session_, QStringLiteral("Error"),
        QStringLiteral("Failed to post journal entry: %1"), [&] {
            WriteUnit unit(session_);
            AccountingService(session_).post_journal_entry(
                company_id_, financial_year_id_, from_qdate(date_edit->date()),
                QStringLiteral("Journal Entry"), active,
                reference.isEmpty() ? std::nullopt : std::optional<QString>(reference),
                narration.isEmpty() ? std::nullopt : std::optional<QString>(narration));
            unit.commit();
        });
    // The dialog closes only after a successful post; on failure it stays open with the typed
    // lines intact.
    if (ok) accept();
}

}  // namespace orv
