#include "app/ui/dialogs/voucher_view_dialog.h"

#include <optional>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QVBoxLayout>

#include "app/ui/action_guard.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

QTableWidgetItem* text_item(const QString& text, Qt::Alignment align = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QString amount_or_blank(const Decimal& d) {
    return d.is_zero() ? QString() : format_currency(d);
}

}  // namespace

VoucherViewDialog::VoucherViewDialog(const VoucherView& voucher, QWidget* parent)
    : QDialog(parent) {
    const auto& v = voucher.voucher;
    setWindowTitle(QStringLiteral("Voucher %1").arg(v.entry_number));
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    heading_label = new QLabel(QStringLiteral("%1 · %2 · %3")
                                   .arg(v.entry_number, v.voucher_type, format_date(v.entry_date)));
    heading_label->setObjectName(QStringLiteral("sectionHeader"));
    heading_label->setTextFormat(Qt::PlainText);
    layout->addWidget(heading_label);
    details_label = new QLabel(
        QStringLiteral("Ref #: %1\nNarration: %2")
            .arg(v.reference_number.value_or(QStringLiteral("-")),
                 v.narration && !v.narration->isEmpty() ? *v.narration : QStringLiteral("-")));
    details_label->setTextFormat(Qt::PlainText);
    details_label->setWordWrap(true);
    layout->addWidget(details_label);

    lines_table = new QTableWidget(int(voucher.lines.size()) + 1, 5);
    lines_table->setHorizontalHeaderLabels(
        {QStringLiteral("Account / Ledger"), QStringLiteral("Code"), QStringLiteral("Debit (₹)"),
         QStringLiteral("Credit (₹)"), QStringLiteral("Line Narration")});
    lines_table->verticalHeader()->setVisible(false);
    lines_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto right = Qt::AlignRight;
    int row = 0;
    for (const auto& l : voucher.lines) {
        lines_table->setItem(row, 0, text_item(l.account_name));
        lines_table->setItem(row, 1, text_item(l.account_code));
        lines_table->setItem(row, 2, text_item(amount_or_blank(l.debit), right));
        lines_table->setItem(row, 3, text_item(amount_or_blank(l.credit), right));
        lines_table->setItem(row, 4, text_item(l.narration.value_or(QString())));
        ++row;
    }
    auto* total = text_item(QStringLiteral("Total"));
    QFont bold = total->font();
    bold.setBold(true);
    total->setFont(bold);
    lines_table->setItem(row, 0, total);
    for (const auto& [col, amount] : {std::pair{2, v.total_debit}, std::pair{3, v.total_credit}}) {
        auto* item = text_item(format_currency(amount), right);
        item->setFont(bold);
        lines_table->setItem(row, col, item);
    }
    auto* header = lines_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(lines_table, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void show_voucher(QWidget* parent, Session& session, std::int64_t company_id,
                  std::int64_t entry_id) {
    std::optional<VoucherView> voucher;
    if (!guard_action(parent, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the voucher: %1"), [&] {
                          voucher = AccountLedgerService(session).voucher(company_id, entry_id);
                      })) {
        return;
    }
    VoucherViewDialog dialog(*voucher, parent);
    dialog.exec();
}

}  // namespace orv
