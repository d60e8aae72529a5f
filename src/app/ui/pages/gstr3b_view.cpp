#include "app/ui/pages/gstr3b_view.h"

#include <QHeaderView>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/services/gstr3b_export.h"
#include "app/ui/pages/page_support.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const QStringList TIE_OUT_COLUMNS = {QStringLiteral("Kind"),     QStringLiteral("Return"),
                                     QStringLiteral("Document"), QStringLiteral("Date"),
                                     QStringLiteral("Voucher"),  QStringLiteral("Head"),
                                     QStringLiteral("Amount"),   QStringLiteral("Explanation")};

// A table read as a statement: no search, selection, export or pages (the
// return's own exports hold it all).
void as_statement(DataTable& table, bool keep_search) {
    if (!keep_search) {
        table.search_box()->hide();
        table.btn_export_excel->hide();
        table.btn_export_csv->hide();
    }
    table.select_page_button()->parentWidget()->hide();
    // Denser rows than a list's: the whole return fits on a screen.
    table.table()->verticalHeader()->setDefaultSectionSize(30);
    for (QWidget* w :
         {static_cast<QWidget*>(table.info_label()), static_cast<QWidget*>(table.page_label()),
          static_cast<QWidget*>(table.previous_button()),
          static_cast<QWidget*>(table.next_button())}) {
        w->hide();
    }
}

QString money(const std::optional<Decimal>& d) {
    return d ? format_currency(d->quantize(2)) : QString();
}

}  // namespace

Gstr3bView::Gstr3bView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    summary = new QLabel();
    summary->setObjectName(QStringLiteral("sectionHeader"));
    summary->setTextFormat(Qt::PlainText);
    layout->addWidget(summary);
    cash = new QLabel();
    cash->setObjectName(QStringLiteral("previewTotal"));
    cash->setTextFormat(Qt::PlainText);
    cash->setWordWrap(true);
    layout->addWidget(cash);

    verdict = new QLabel();
    verdict->setObjectName(QStringLiteral("tieOutVerdict"));
    verdict->setTextFormat(Qt::PlainText);
    verdict->setWordWrap(true);
    layout->addWidget(verdict);

    auto* split = new QSplitter(Qt::Vertical);
    figures = new DataTable(Gstr3bExport::columns(), nullptr, 50, false);
    stretch_columns(*figures, {QStringLiteral("Details")});
    as_statement(*figures, false);
    split->addWidget(figures);
    // Every item on one page: a book with many is better searched than paged.
    tie_out = new DataTable(TIE_OUT_COLUMNS, nullptr, 1000, false);
    stretch_columns(*tie_out, {QStringLiteral("Explanation")});
    as_statement(*tie_out, true);
    split->addWidget(tie_out);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    // One line on screen, the reasons on hover; the exports print them in full.
    QStringList notes;
    for (const QString& n : gstr3b_not_covered()) notes << QStringLiteral("• ") + n;
    not_covered = new QLabel(
        QStringLiteral("Not covered: reverse charge (3.1(d)), zero-rated and non-GST supplies, "
                       "credit reversed or ineligible (4(B), 4(D)), exempt inward supplies, "
                       "interest and late fee (5, 5.1), and credit from earlier periods. Hover "
                       "for why."));
    not_covered->setToolTip(notes.join(QLatin1Char('\n')));
    not_covered->setObjectName(QStringLiteral("subtitleLabel"));
    not_covered->setWordWrap(true);
    not_covered->setTextFormat(Qt::PlainText);
    layout->addWidget(not_covered);
}

void Gstr3bView::show_return(const Gstr3bReturn& ret, const GstTieOut& tie) {
    summary->setText(QStringLiteral("GSTR-3B for %1 · GSTIN %2 · return period %3")
                         .arg(ret.period.label(),
                              ret.gstin.isEmpty() ? QStringLiteral("not entered") : ret.gstin,
                              ret.period.filing_period()));
    const HeadAmounts& c = ret.set_off.cash;
    QString due = QStringLiteral("Tax to pay in cash: %1 (IGST %2, CGST %3, SGST %4, Cess %5)")
                      .arg(format_currency(c.total().quantize(2)),
                           format_currency(c[TaxHead::IGST].quantize(2)),
                           format_currency(c[TaxHead::CGST].quantize(2)),
                           format_currency(c[TaxHead::SGST].quantize(2)),
                           format_currency(c[TaxHead::CESS].quantize(2)));
    if (!ret.set_off.carried_forward.is_zero()) {
        due += QStringLiteral(" · credit carried forward %1")
                   .arg(format_currency(ret.set_off.carried_forward.total().quantize(2)));
    }
    for (const QString& w : ret.warnings) due += QStringLiteral("\nWarning: ") + w;
    cash->setText(due);

    const QStringList columns = Gstr3bExport::columns();
    QList<Record> rows;
    qlonglong id = 0;
    for (const auto& l : Gstr3bExport::lines(ret)) {
        Record r{{QStringLiteral("id"), ++id}};
        r.insert(columns[0], l.kind == ReportLineKind::SECTION ? l.label.toUpper()
                                                               : QStringLiteral("    ") + l.label);
        r.insert(columns[1], money(l.taxable_value));
        for (std::size_t h = 0; h < l.tax.size(); ++h) {
            r.insert(columns[qsizetype(h) + 2], money(l.tax[h]));
        }
        rows << r;
    }
    figures->set_data(rows);

    verdict->setProperty("agrees", tie.agrees());
    verdict->setText(
        tie.agrees()
            ? (tie.reconciling.empty()
                   ? QStringLiteral("✔ Both returns agree with the books.")
                   : QStringLiteral("✔ Both returns agree with the books, with the reconciling "
                                    "items below."))
            : QStringLiteral("✘ The returns do not agree with the books: %1 %2 below, with the "
                             "vouchers that cause them.")
                  .arg(tie.errors.size())
                  .arg(tie.errors.size() == 1 ? QStringLiteral("error")
                                              : QStringLiteral("errors")));
    verdict->style()->unpolish(verdict);
    verdict->style()->polish(verdict);
    QList<Record> items;
    id = 0;
    for (const auto* list : {&tie.errors, &tie.reconciling}) {
        for (const auto& i : *list) {
            items << Record{
                {QStringLiteral("id"), ++id},
                {TIE_OUT_COLUMNS[0], list == &tie.errors ? QStringLiteral("Error")
                                                         : QStringLiteral("Reconciling item")},
                {TIE_OUT_COLUMNS[1], i.side == TieOutSide::OUTPUT ? QStringLiteral("GSTR-1")
                                                                  : QStringLiteral("GSTR-3B ITC")},
                {TIE_OUT_COLUMNS[2], i.document},
                {TIE_OUT_COLUMNS[3], format_date(i.date)},
                {TIE_OUT_COLUMNS[4], i.voucher},
                {TIE_OUT_COLUMNS[5], tax_head_name(i.head)},
                {TIE_OUT_COLUMNS[6], tie_out_amount(i.amount)},
                {TIE_OUT_COLUMNS[7], i.reason}};
        }
    }
    tie_out->set_data(items);
    // Nothing to list when the books agree to the paisa.
    tie_out->setVisible(!items.isEmpty());
}

}  // namespace orv
