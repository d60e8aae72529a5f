#include "app/ui/pages/accounting_page.h"

#include <functional>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/account_ledger_service.h"
#include "app/services/chart_tree_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/account_ledger_dialog.h"
#include "app/ui/dialogs/journal_dialog.h"
#include "app/ui/dialogs/voucher_view_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/ui_helpers.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const QString JOURNAL_CREATE = QStringLiteral("accounting.journal.create");

QString amount_or_blank(const Decimal& d) {
    return d.is_zero() ? QString() : format_currency(d);
}

enum DayBookColumn {
    DB_DATE = 0,
    DB_NUMBER,
    DB_TYPE,
    DB_PARTICULARS,
    DB_DEBIT,
    DB_CREDIT,
    DB_NOTE
};

}  // namespace

AccountingPage::AccountingPage(const PageContext& context, QWidget* parent)
    : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    QHBoxLayout* header = make_page_header(
        QStringLiteral("Double-Entry Accounting & General Ledger"),
        QStringLiteral("Chart of accounts hierarchy, journal vouchers, and double-entry general "
                       "ledger."));
    refresh_button = new QPushButton(QStringLiteral("Refresh"));
    connect(refresh_button, &QPushButton::clicked, this, [this] {
        guard_action(this, &session, QStringLiteral("Error"),
                     QStringLiteral("Failed to load the books: %1"), [this] { refresh_data(); });
    });
    header->addWidget(refresh_button);
    new_journal_button = new QPushButton(QStringLiteral("+ New Journal Entry"));
    new_journal_button->setObjectName(QStringLiteral("primaryBtn"));
    new_journal_button->setToolTip(QStringLiteral("New journal voucher (Ctrl+N)"));
    connect(new_journal_button, &QPushButton::clicked, this, &AccountingPage::open_new_journal);
    header->addWidget(new_journal_button);
    layout->addLayout(header);

    tabs = new QTabWidget();
    tabs->addTab(build_chart_tab(), QStringLiteral("Chart of Accounts Hierarchy"));
    tabs->addTab(build_journal_tab(), QStringLiteral("Journal Vouchers"));
    tabs->addTab(build_day_book_tab(), QStringLiteral("Day Book"));
    layout->addWidget(tabs, 1);

    auto* shortcut = new QShortcut(QKeySequence::New, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &AccountingPage::open_new_journal);

    update_permissions();
    refresh_data();
}

QWidget* AccountingPage::build_chart_tab() {
    chart_tree = new QTreeWidget();
    chart_tree->setColumnCount(3);
    chart_tree->setHeaderLabels({QStringLiteral("Account Group / Ledger Name"),
                                 QStringLiteral("Code"), QStringLiteral("Net Balance (₹)")});
    chart_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    chart_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    chart_tree->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    chart_tree->header()->setStretchLastSection(false);
    chart_tree->setToolTip(QStringLiteral("Double-click an account to open its ledger"));
    connect(chart_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        const QVariant id = item->data(0, ID_ROLE);
        if (id.isValid()) open_ledger(id.toLongLong());
    });
    return chart_tree;
}

QWidget* AccountingPage::build_journal_tab() {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    journal_table = new DataTable({"Entry #", "Date", "Voucher Type", "Total Debit (₹)",
                                   "Total Credit (₹)", "Ref #", "Narration"},
                                  nullptr, 25, false);
    journal_table->set_export_permission(
        [this] { return access().can(QStringLiteral("reports.export")); });
    stretch_columns(*journal_table, {QStringLiteral("Narration")});
    connect(journal_table, &DataTable::row_double_clicked, this,
            [this](qint64 id) { open_voucher(id); });
    layout->addWidget(journal_table, 1);
    journal_note = new QLabel();
    layout->addWidget(journal_note);
    return box;
}

QWidget* AccountingPage::build_day_book_tab() {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    auto* bar = new QHBoxLayout();
    const QDate today = to_qdate(Clock::current()->today());
    bar->addWidget(new QLabel(QStringLiteral("From:")));
    day_from_edit = new QDateEdit(today);
    bar->addWidget(day_from_edit);
    bar->addWidget(new QLabel(QStringLiteral("To:")));
    day_to_edit = new QDateEdit(today);
    bar->addWidget(day_to_edit);
    for (auto* edit : {day_from_edit, day_to_edit}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        edit->setMinimumWidth(130);
    }
    day_show_button = new QPushButton(QStringLiteral("Show"));
    day_show_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(day_show_button, &QPushButton::clicked, this, &AccountingPage::show_day_book);
    bar->addWidget(day_show_button);
    bar->addStretch();
    layout->addLayout(bar);

    day_book_tree = new QTreeWidget();
    day_book_tree->setColumnCount(7);
    day_book_tree->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Voucher #"),
                                    QStringLiteral("Voucher Type"), QStringLiteral("Particulars"),
                                    QStringLiteral("Debit (₹)"), QStringLiteral("Credit (₹)"),
                                    QStringLiteral("Narration")});
    auto* header = day_book_tree->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(DB_PARTICULARS, QHeaderView::Stretch);
    header->setSectionResizeMode(DB_NOTE, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    day_book_tree->setColumnWidth(DB_DATE, 150);
    day_book_tree->setColumnWidth(DB_NUMBER, 130);
    day_book_tree->setColumnWidth(DB_TYPE, 140);
    day_book_tree->setColumnWidth(DB_DEBIT, 130);
    day_book_tree->setColumnWidth(DB_CREDIT, 130);
    day_book_tree->setToolTip(
        QStringLiteral("Expand a voucher to see its lines; double-click to open it"));
    // A voucher's lines are read when it is first expanded.
    connect(day_book_tree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { load_voucher_lines(item); });
    connect(day_book_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) {
                QTreeWidgetItem* top = item->parent() ? item->parent() : item;
                const QVariant id = top->data(0, ID_ROLE);
                if (id.isValid()) open_voucher(id.toLongLong());
            });
    layout->addWidget(day_book_tree, 1);

    auto* foot = new QHBoxLayout();
    day_book_status = new QLabel();
    foot->addWidget(day_book_status);
    foot->addStretch();
    day_more_button = new QPushButton(QStringLiteral("Load More"));
    connect(day_more_button, &QPushButton::clicked, this, [this] { load_more_day_book(); });
    foot->addWidget(day_more_button);
    layout->addLayout(foot);
    return box;
}

void AccountingPage::update_permissions() {
    const bool allowed = access().can(JOURNAL_CREATE);
    new_journal_button->setEnabled(allowed);
    if (!allowed) {
        new_journal_button->setToolTip(
            QStringLiteral("Your role does not allow posting journal vouchers."));
    }
}

void AccountingPage::refresh_data() {
    refresh_chart();
    refresh_journal_list();
    show_day_book();
}

void AccountingPage::refresh_chart() {
    chart_tree->clear();
    const auto roots = ChartTreeService(session).chart_tree(company_id);
    std::function<void(QTreeWidgetItem*, const ChartBranch&)> add_branch =
        [&](QTreeWidgetItem* parent, const ChartBranch& b) {
            auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(chart_tree);
            node->setText(0, QStringLiteral("📁 %1 (%2)").arg(b.name, b.nature));
            for (const auto& a : b.accounts) {
                auto* leaf = new QTreeWidgetItem(node);
                leaf->setText(0, QStringLiteral("📄 %1").arg(a.name));
                leaf->setText(1, a.code);
                leaf->setText(2, format_currency(a.net_balance));
                leaf->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
                leaf->setData(0, ID_ROLE, QVariant::fromValue(a.account_id));
            }
            for (const auto& c : b.children) add_branch(node, c);
        };
    for (const auto& b : roots) add_branch(nullptr, b);
    chart_tree->expandAll();
}

void AccountingPage::refresh_journal_list() {
    const auto vouchers = AccountLedgerService(session).vouchers(
        company_id, std::nullopt, std::nullopt, std::nullopt, JOURNAL_LIST_LIMIT + 1);
    QList<Record> records;
    for (const auto& v : vouchers) {
        if (records.size() == JOURNAL_LIST_LIMIT) break;
        records.push_back(
            {{"id", QVariant::fromValue(v.id)},
             {"Entry #", v.entry_number},
             {"Date", format_date(v.entry_date)},
             {"Voucher Type", v.voucher_type},
             {"Total Debit (₹)", format_currency(v.total_debit)},
             {"Total Credit (₹)", format_currency(v.total_credit)},
             {"Ref #", v.reference_number && !v.reference_number->isEmpty() ? *v.reference_number
                                                                            : QStringLiteral("-")},
             {"Narration", v.narration.value_or(QString())}});
    }
    journal_table->set_data(records);
    const bool capped = int(vouchers.size()) > JOURNAL_LIST_LIMIT;
    journal_note->setText(
        capped ? QStringLiteral("Showing the newest %L1 vouchers; the Day Book shows any period.")
                     .arg(JOURNAL_LIST_LIMIT)
               : QString());
    journal_note->setVisible(capped);
}

void AccountingPage::show_day_book() {
    day_book_tree->clear();
    day_book_count_ = 0;
    day_book_next_ = VoucherCursor{};  // the empty cursor marks the first page
    load_more_day_book();
}

bool AccountingPage::load_more_day_book() {
    if (!day_book_next_) return false;
    const std::optional<VoucherCursor> after =
        day_book_next_->id == 0 ? std::nullopt : day_book_next_;
    std::vector<VoucherSummary> vouchers;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to load the day book: %1"), [&] {
                          vouchers = AccountLedgerService(session).vouchers(
                              company_id, from_qdate(day_from_edit->date()),
                              from_qdate(day_to_edit->date()), after, DAY_BOOK_PAGE + 1);
                      })) {
        return false;
    }
    const bool more = int(vouchers.size()) > DAY_BOOK_PAGE;
    if (more) vouchers.pop_back();
    for (const auto& v : vouchers) {
        auto* item = new QTreeWidgetItem(day_book_tree);
        item->setText(DB_DATE, format_date(v.entry_date));
        item->setText(DB_NUMBER, v.entry_number);
        item->setText(DB_TYPE, v.voucher_type);
        item->setText(DB_PARTICULARS, v.reference_number && !v.reference_number->isEmpty()
                                          ? QStringLiteral("Ref #: %1").arg(*v.reference_number)
                                          : QString());
        item->setText(DB_DEBIT, format_currency(v.total_debit));
        item->setText(DB_CREDIT, format_currency(v.total_credit));
        item->setText(DB_NOTE, v.narration.value_or(QString()));
        item->setTextAlignment(DB_DEBIT, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(DB_CREDIT, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, ID_ROLE, QVariant::fromValue(v.id));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    day_book_count_ += int(vouchers.size());
    day_book_next_.reset();
    if (more && !vouchers.empty()) {
        day_book_next_ = VoucherCursor{vouchers.back().entry_date, vouchers.back().id};
    }
    day_more_button->setVisible(day_book_next_.has_value());
    day_book_status->setText(
        day_book_count_ == 0
            ? QStringLiteral("No vouchers in this period.")
            : QStringLiteral("%L1 vouchers%2")
                  .arg(day_book_count_)
                  .arg(day_book_next_ ? QStringLiteral(" shown so far") : QString()));
    return true;
}

void AccountingPage::load_voucher_lines(QTreeWidgetItem* item) {
    if (item->parent() != nullptr || item->data(0, LOADED_ROLE).toBool()) return;
    const QVariant id = item->data(0, ID_ROLE);
    if (!id.isValid()) return;
    std::optional<VoucherView> voucher;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to load the voucher: %1"), [&] {
                          voucher =
                              AccountLedgerService(session).voucher(company_id, id.toLongLong());
                      })) {
        return;
    }
    item->setData(0, LOADED_ROLE, true);
    for (const auto& l : voucher->lines) {
        auto* child = new QTreeWidgetItem(item);
        child->setText(DB_PARTICULARS,
                       QStringLiteral("%1 (%2)").arg(l.account_name, l.account_code));
        child->setText(DB_DEBIT, amount_or_blank(l.debit));
        child->setText(DB_CREDIT, amount_or_blank(l.credit));
        child->setText(DB_NOTE, l.narration.value_or(QString()));
        child->setTextAlignment(DB_DEBIT, Qt::AlignRight | Qt::AlignVCenter);
        child->setTextAlignment(DB_CREDIT, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (voucher->lines.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

bool AccountingPage::select_record(const QString& record_type, std::int64_t record_id) {
    if (record_type != QLatin1String("account")) return false;
    for (QTreeWidgetItemIterator it(chart_tree); *it; ++it) {
        const QVariant id = (*it)->data(0, ID_ROLE);
        if (id.isValid() && id.toLongLong() == record_id) {
            tabs->setCurrentIndex(CHART_TAB);
            chart_tree->setCurrentItem(*it);
            chart_tree->scrollToItem(*it);
            return true;
        }
    }
    return false;
}

void AccountingPage::open_new_journal() {
    if (!access().require(this, JOURNAL_CREATE)) return;
    std::unique_ptr<JournalDialog> dialog;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the journal voucher: %1"), [&] {
                          dialog = std::make_unique<JournalDialog>(session, company_id,
                                                                   financial_year_id, std::nullopt,
                                                                   this, &access());
                      })) {
        return;
    }
    if (dialog->exec() != QDialog::Accepted) return;
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load the books: %1"), [this] { refresh_data(); });
    show_toast(window(), QStringLiteral("Journal Entry posted successfully!"),
               QStringLiteral("success"));
}

void AccountingPage::open_ledger(std::int64_t account_id) {
    open_account_ledger(this, session, company_id, financial_year_id, account_id, &access());
}

void AccountingPage::open_voucher(std::int64_t entry_id) {
    show_voucher(this, session, company_id, entry_id);
}

}  // namespace orv
