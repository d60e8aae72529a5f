/*
 * Shows one account's ledger from AccountLedgerService. reload opens the ledger for the chosen
 * dates and resets the table to an opening row. load_more then appends pages, carrying the running
 * balance and cursor forward, until the service returns no next cursor and the closing row is
 * added. Scrolling near the bottom requests further pages, and double-clicking a row resolves its
 * entry id to a voucher. The three exports share save_as for the permission check, the file name
 * and error handling. Both open_account_ledger functions check that the account can be opened
 * before they build the modal dialog.
 */
#include "app/ui/dialogs/account_ledger_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/voucher_view_dialog.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// This one permission enables the export buttons, and it is checked again when one of them is
// pressed.
const QString EXPORT = QStringLiteral("reports.export");

// A zero amount shows blank, so each line shows only the side it posts to.
QString amount_or_blank(const Decimal& d) {
    return d.is_zero() ? QString() : format_currency(d);
}

// A file name without characters that file systems refuse.
QString file_part(QString text) {
    // Each run of other characters becomes one underscore, so "A/C 10" becomes "A_C_10".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    return text.replace(unsafe, QStringLiteral("_"));
}

}  // namespace

AccountLedgerDialog::AccountLedgerDialog(Session& session, std::int64_t company_id,
                                         std::int64_t account_id, const Date& from, const Date& to,
                                         QWidget* parent, const AccessControl* access)
    : QDialog(parent),
      session_(session),
      company_id_(company_id),
      account_id_(account_id),
      access_(access) {
    setWindowTitle(QStringLiteral("Account Ledger"));
    resize(1100, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);

    auto* bar = new QHBoxLayout();
    bar->addWidget(new QLabel(QStringLiteral("From:")));
    from_edit = new QDateEdit(to_qdate(from));
    to_edit = new QDateEdit(to_qdate(to));
    for (auto* edit : {from_edit, to_edit}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        edit->setMinimumWidth(130);
    }
    bar->addWidget(from_edit);
    bar->addWidget(new QLabel(QStringLiteral("To:")));
    bar->addWidget(to_edit);
    show_button = new QPushButton(QStringLiteral("Show"));
    show_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(show_button, &QPushButton::clicked, this, [this] { reload(); });
    bar->addWidget(show_button);
    bar->addStretch();
    excel_button = new QPushButton(QStringLiteral("📊 Export Excel"));
    csv_button = new QPushButton(QStringLiteral("📄 Export CSV"));
    pdf_button = new QPushButton(QStringLiteral("🖨 Print PDF"));
    connect(excel_button, &QPushButton::clicked, this, &AccountLedgerDialog::export_excel);
    connect(csv_button, &QPushButton::clicked, this, &AccountLedgerDialog::export_csv);
    connect(pdf_button, &QPushButton::clicked, this, &AccountLedgerDialog::print_pdf);
    for (auto* b : {excel_button, csv_button, pdf_button}) {
        b->setAutoDefault(false);
        // Buttons are enabled or disabled once, at construction; a later change of role only shows
        // up through the check in save_as.
        b->setEnabled(may_export());
        if (!may_export())
            b->setToolTip(QStringLiteral("Your role does not allow exporting reports."));
        bar->addWidget(b);
    }
    show_button->setAutoDefault(false);
    layout->addLayout(bar);

    summary_label = new QLabel();
    summary_label->setObjectName(QStringLiteral("sectionHeader"));
    summary_label->setTextFormat(Qt::PlainText);
    summary_label->setWordWrap(true);
    layout->addWidget(summary_label);

    lines_table = new QTableWidget(0, 8);
    lines_table->setHorizontalHeaderLabels(
        {QStringLiteral("Date"), QStringLiteral("Voucher #"), QStringLiteral("Voucher Type"),
         QStringLiteral("Narration"), QStringLiteral("Other Account"), QStringLiteral("Debit (₹)"),
         QStringLiteral("Credit (₹)"), QStringLiteral("Balance (₹)")});
    lines_table->verticalHeader()->setVisible(false);
    lines_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    lines_table->setAlternatingRowColors(true);
    auto* header = lines_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    // A zero width leaves that column (Narration) to the Stretch mode set just above.
    const int widths[] = {100, 120, 120, 0, 200, 120, 120, 150};
    for (int c = 0; c < 8; ++c) {
        if (widths[c] > 0) lines_table->setColumnWidth(c, widths[c]);
    }
    connect(lines_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // The opening and closing rows carry no entry id, so double-clicking them does nothing.
        if (const auto entry = entry_of_row(row)) show_voucher(this, session_, company_id_, *entry);
    });
    // The next page is read when the user scrolls near the end.
    connect(lines_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Pages are requested within 5 steps of the bottom. Once next_ is empty, further scrolling
        // reads nothing.
        if (next_ && value >= lines_table->verticalScrollBar()->maximum() - 5) load_more();
    });
    layout->addWidget(lines_table, 1);
    status_label = new QLabel();
    layout->addWidget(status_label);

    // The first page loads during construction. If it fails, an error box is shown and the table
    // stays empty.
    reload();
}

bool AccountLedgerDialog::may_export() const {
    // Without an AccessControl, every export is allowed.
    return access_ == nullptr || access_->can(EXPORT);
}

std::optional<std::int64_t> AccountLedgerDialog::entry_of_row(int row) const {
    const auto* item = lines_table->item(row, 0);
    if (item == nullptr) return std::nullopt;
    // The opening and closing rows have no ENTRY_ROLE data, so they give an invalid variant and no
    // entry.
    const QVariant v = item->data(ENTRY_ROLE);
    if (!v.isValid()) return std::nullopt;
    return v.toLongLong();
}

void AccountLedgerDialog::append_row(const QStringList& cells, std::optional<std::int64_t> entry_id,
                                     bool bold) {
    const int row = lines_table->rowCount();
    lines_table->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // Columns 5 to 7 hold amounts and are aligned right.
        item->setTextAlignment((c >= 5 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (bold) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        // The id is stored only in the first column, which is the cell entry_of_row reads.
        if (c == 0 && entry_id) item->setData(ENTRY_ROLE, QVariant::fromValue(*entry_id));
        lines_table->setItem(row, c, item);
    }
}

bool AccountLedgerDialog::reload() {
    AccountLedger ledger;
    // The ledger is read into a local first, so a failed read leaves ledger_ and the table as they
    // were.
    const bool ok = guard_action(this, &session_, QStringLiteral("Error"),
                                 QStringLiteral("Failed to load the ledger: %1"), [&] {
                                     ledger = AccountLedgerService(session_).open(
                                         company_id_, account_id_, from_qdate(from_edit->date()),
                                         from_qdate(to_edit->date()));
                                 });
    if (!ok) return false;
    ledger_ = ledger;
    setWindowTitle(QStringLiteral("Ledger: %1 (%2)").arg(ledger_.name, ledger_.code));
    summary_label->setText(
        QStringLiteral(
            "%1 (%2)   ·   Opening: %3   ·   Debit: %4   ·   Credit: %5   ·   Closing: %6")
            .arg(ledger_.name, ledger_.code, AccountLedgerService::balance_text(ledger_.opening),
                 format_currency(ledger_.period_debit), format_currency(ledger_.period_credit),
                 AccountLedgerService::balance_text(ledger_.closing)));
    // The table, the line count, the running balance and the cursor are reset together, so the
    // pages that follow build on this ledger's opening balance rather than on the previous one.
    lines_table->setRowCount(0);
    line_count_ = 0;
    balance_ = ledger_.opening;
    // An engaged cursor with entry_id 0 stands for the first page; load_more turns it into no
    // cursor for the service.
    next_ = AccountLedgerCursor{};  // the first page
    append_row(
        {format_date(ledger_.from), QString(), QString(), QStringLiteral("Opening Balance"),
         QString(), QString(), QString(), AccountLedgerService::balance_text(ledger_.opening)},
        std::nullopt, true);
    load_more();
    return true;
}

bool AccountLedgerDialog::load_more() {
    if (!next_) return false;
    // The service gets no cursor for the first page and the previous page's cursor after that,
    // together with balance_ as the running balance to continue from.
    const std::optional<AccountLedgerCursor> after =
        next_->entry_id == 0 ? std::nullopt : next_;  // the empty cursor marks the first page
    AccountLedgerPage page;
    if (!guard_action(this, &session_, QStringLiteral("Error"),
                      QStringLiteral("Failed to load the ledger: %1"), [&] {
                          page = AccountLedgerService(session_).page(ledger_, after, balance_);
                      })) {
        // Clearing the cursor stops scroll-triggered reads from repeating the error box.
        next_.reset();
        return false;
    }
    // Repaints are paused while a page of rows is inserted, so the table is drawn once.
    lines_table->setUpdatesEnabled(false);
    for (const auto& r : page.rows) {
        const auto& l = r.line;
        append_row({format_date(l.entry_date), l.entry_number, l.voucher_type, l.narration,
                    l.other_account, amount_or_blank(l.debit), amount_or_blank(l.credit),
                    AccountLedgerService::balance_text(r.balance)},
                   l.entry_id, false);
    }
    lines_table->setUpdatesEnabled(true);
    line_count_ += int(page.rows.size());
    // balance_after is passed into the next page call, so each page's running balance continues
    // from the last line shown.
    balance_ = page.balance_after;
    next_ = page.next;
    // The closing row is added only after the last page. It shows the ledger's period totals, not
    // a sum of the rows on screen.
    if (!next_) show_closing_row();
    update_status();
    return true;
}

void AccountLedgerDialog::show_closing_row() {
    append_row(
        {format_date(ledger_.to), QString(), QString(), QStringLiteral("Closing Balance"),
         QString(), format_currency(ledger_.period_debit), format_currency(ledger_.period_credit),
         AccountLedgerService::balance_text(ledger_.closing)},
        std::nullopt, true);
}

void AccountLedgerDialog::update_status() {
    status_label->setText(
        next_ ? QStringLiteral("Showing the first %1 lines; scroll down for more.").arg(line_count_)
              : QStringLiteral("%1 lines.").arg(line_count_));
}

void AccountLedgerDialog::save_as(const QString& caption, const QString& extension,
                                  const QString& filter,
                                  const std::function<void(const QString&)>& write) {
    // The check is repeated on click, since the button state was fixed at construction; require
    // shows the warning itself.
    if (access_ != nullptr && !access_->require(this, EXPORT)) return;
    // The default name joins the cleaned account code, both period dates as Date::to_qstring
    // writes them, and the extension.
    const QString default_name = QStringLiteral("Ledger_%1_%2_%3.%4")
                                     .arg(file_part(ledger_.code), ledger_.from.to_qstring(),
                                          ledger_.to.to_qstring(), extension);
    const QString path = prompts().save_file_name(this, caption, default_name, filter);
    // An empty path means the user cancelled the file dialog, and nothing is written.
    if (path.isEmpty()) return;
    // The success toast appears only when write returned without throwing.
    if (guard_action(this, &session_, QStringLiteral("Error"),
                     QStringLiteral("Failed to export the ledger: %1"), [&] { write(path); })) {
        show_toast(window(), QStringLiteral("Ledger saved to %1").arg(path),
                   QStringLiteral("success"));
    }
}

void AccountLedgerDialog::export_excel() {
    save_as(QStringLiteral("Export Ledger to Excel"), QStringLiteral("xlsx"),
            QStringLiteral("Excel Files (*.xlsx)"), [this](const QString& p) {
                // Exports use ledger_, the ledger from the last successful reload, so dates typed
                // since then without pressing Show are not applied.
                AccountLedgerService(session_).export_to_excel(ledger_, p);
            });
}

void AccountLedgerDialog::export_csv() {
    save_as(QStringLiteral("Export Ledger to CSV"), QStringLiteral("csv"),
            QStringLiteral("CSV Files (*.csv)"),
            [this](const QString& p) { AccountLedgerService(session_).export_to_csv(ledger_, p); });
}

void AccountLedgerDialog::print_pdf() {
    save_as(QStringLiteral("Print Ledger to PDF"), QStringLiteral("pdf"),
            QStringLiteral("PDF Files (*.pdf)"),
            [this](const QString& p) { AccountLedgerService(session_).print_to_pdf(ledger_, p); });
}

void open_account_ledger(QWidget* parent, Session& session, std::int64_t company_id,
                         std::int64_t account_id, const Date& from, const Date& to,
                         const AccessControl* access) {
    // The ledger is opened here only to turn a refusal into an error box; the dialog's constructor
    // opens it again for display.
    if (!guard_action(parent, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the ledger: %1"), [&] {
                          // Refuses another company's or a deleted account before showing.
                          AccountLedgerService(session).open(company_id, account_id, from, to);
                      })) {
        return;
    }
    // The dialog lives on the stack and exec blocks until it closes.
    AccountLedgerDialog dialog(session, company_id, account_id, from, to, parent, access);
    dialog.exec();
}

void open_account_ledger(QWidget* parent, Session& session, std::int64_t company_id,
                         std::int64_t financial_year_id, std::int64_t account_id,
                         const AccessControl* access) {
    std::pair<Date, Date> period;
    // The financial year's start and end dates become the period; the date-range overload then
    // does the checking and the opening.
    if (!guard_action(parent, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the ledger: %1"), [&] {
                          period = AccountLedgerService(session).year_period(company_id,
                                                                             financial_year_id);
                      })) {
        return;
    }
    open_account_ledger(parent, session, company_id, account_id, period.first, period.second,
                        access);
}

}  // namespace orv
