#include "app/services/gstr3b_export.h"

#include "app/services/export_service.h"
#include "app/services/gstr1_export.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

using enum TaxHead;

Gstr3bLine section(const QString& label) {
    return {ReportLineKind::SECTION, label, std::nullopt, {}};
}

Gstr3bLine amounts_line(const QString& label, const ReturnAmounts& a, bool with_taxable = true,
                        ReportLineKind kind = ReportLineKind::ROW) {
    Gstr3bLine l{kind, label, std::nullopt, {}};
    if (with_taxable) l.taxable_value = a.taxable_value;
    l.tax = {a.igst, a.cgst, a.sgst, a.cess};
    return l;
}

Gstr3bLine heads_line(const QString& label, const HeadAmounts& h,
                      ReportLineKind kind = ReportLineKind::ROW) {
    Gstr3bLine l{kind, label, std::nullopt, {}};
    for (TaxHead t : TAX_HEADS) l.tax[std::size_t(t)] = h[t];
    return l;
}

QString money(const Decimal& d) {
    return format_currency(d.quantize(2));
}

QString side_name(TieOutSide side) {
    return side == TieOutSide::OUTPUT ? QStringLiteral("Output tax (GSTR-1)")
                                      : QStringLiteral("Input credit (GSTR-3B)");
}

}  // namespace

QStringList Gstr3bExport::columns() {
    return {QStringLiteral("Details"),        QStringLiteral("Taxable value"),
            QStringLiteral("Integrated tax"), QStringLiteral("Central tax"),
            QStringLiteral("State/UT tax"),   QStringLiteral("Cess")};
}

std::vector<Gstr3bLine> Gstr3bExport::lines(const Gstr3bReturn& ret) {
    std::vector<Gstr3bLine> out;
    out.push_back(section(QStringLiteral("3.1 Outward supplies")));
    out.push_back(amounts_line(
        QStringLiteral("(a) Outward taxable supplies (other than zero rated, nil rated and "
                       "exempted)"),
        ret.outward_taxable));
    Gstr3bLine nil{ReportLineKind::ROW,
                   QStringLiteral("(c) Other outward supplies (nil rated, exempted)"),
                   ret.nil_exempt.taxable_value,
                   {}};
    out.push_back(nil);

    out.push_back(section(QStringLiteral("3.2 Inter-state supplies to unregistered persons")));
    if (ret.unregistered_interstate.empty()) {
        out.push_back({ReportLineKind::ROW, QStringLiteral("None"), std::nullopt, {}});
    }
    for (const auto& p : ret.unregistered_interstate) {
        out.push_back(
            {ReportLineKind::ROW,
             QStringLiteral("Place of supply %1").arg(Gstr1Export::place_label(p.place_of_supply)),
             p.taxable_value,
             {p.igst, std::nullopt, std::nullopt, std::nullopt}});
    }

    out.push_back(section(QStringLiteral("4 Eligible ITC")));
    out.push_back(
        amounts_line(QStringLiteral("(A)(5) All other ITC (%1 purchase bills)").arg(ret.bills),
                     ret.itc_other, false));
    out.push_back(heads_line(QStringLiteral("(C) Net ITC available (A) - (B)"), ret.net_itc,
                             ReportLineKind::TOTAL));

    const TaxSetOff& s = ret.set_off;
    out.push_back(section(QStringLiteral("6.1 Payment of tax")));
    out.push_back(heads_line(QStringLiteral("Tax payable"), s.liability));
    for (TaxHead credit : TAX_HEADS) {
        Gstr3bLine l{ReportLineKind::ROW,
                     QStringLiteral("Paid through %1 credit").arg(tax_head_name(credit)),
                     std::nullopt,
                     {}};
        for (TaxHead owed : TAX_HEADS) {
            // Only the pairs the law allows have a figure.
            const bool allowed = credit == owed || (credit == IGST && owed != CESS) ||
                                 (owed == IGST && credit != CESS);
            if (allowed) l.tax[std::size_t(owed)] = s.used_of(credit, owed);
        }
        out.push_back(l);
    }
    out.push_back(heads_line(QStringLiteral("Tax to pay in cash"), s.cash, ReportLineKind::TOTAL));
    out.push_back(heads_line(QStringLiteral("Credit carried forward"), s.carried_forward));
    return out;
}

QStringList Gstr3bExport::tie_out_text(const GstTieOut& tie) {
    QStringList out;
    out << (tie.agrees() ? QStringLiteral("The returns agree with the books.")
                         : QStringLiteral("The returns do not agree with the books: %1 %2.")
                               .arg(tie.errors.size())
                               .arg(tie.errors.size() == 1 ? QStringLiteral("error")
                                                           : QStringLiteral("errors")));
    for (TieOutSide side : {TieOutSide::OUTPUT, TieOutSide::INPUT}) {
        const HeadAmounts& in_return =
            side == TieOutSide::OUTPUT ? tie.output_return : tie.input_return;
        const HeadAmounts& in_books =
            side == TieOutSide::OUTPUT ? tie.output_ledger : tie.input_ledger;
        QStringList parts;
        for (TaxHead h : TAX_HEADS) {
            parts << QStringLiteral("%1 %2 (books %3)")
                         .arg(tax_head_name(h), tie_out_amount(in_return[h]),
                              tie_out_amount(in_books[h]));
        }
        out << QStringLiteral("%1: %2").arg(side_name(side), parts.join(QStringLiteral(", ")));
    }
    const auto return_of = [](const TieOutItem& i) {
        return i.side == TieOutSide::OUTPUT ? QStringLiteral("GSTR-1")
                                            : QStringLiteral("GSTR-3B ITC");
    };
    for (const auto& i : tie.reconciling) {
        out << QStringLiteral("Reconciling item (%1): %2").arg(return_of(i), i.reason);
    }
    for (const auto& i : tie.errors) {
        out << QStringLiteral("Error (%1): %2").arg(return_of(i), i.reason);
    }
    return out;
}

QString Gstr3bExport::write_xlsx(const Gstr3bReturn& ret, const GstTieOut* tie,
                                 const QString& path) {
    QList<ExportSheet> sheets;
    ExportSheet summary{QStringLiteral("GSTR-3B"), columns(), {}};
    const auto number = [](const std::optional<Decimal>& d) -> QVariant {
        if (!d) return QString();
        return d->quantize(2).to_qstring().toDouble();
    };
    for (const auto& l : lines(ret)) {
        summary.rows << ExportRow{l.label,          number(l.taxable_value), number(l.tax[0]),
                                  number(l.tax[1]), number(l.tax[2]),        number(l.tax[3])};
    }
    summary.rows << ExportRow{};
    for (const QString& n : gstr3b_not_covered()) {
        summary.rows << ExportRow{QStringLiteral("Not covered: %1").arg(n)};
    }
    sheets << summary;
    if (tie) {
        ExportSheet t{QStringLiteral("Tie-out"),
                      {QStringLiteral("Kind"), QStringLiteral("Side"), QStringLiteral("Document"),
                       QStringLiteral("Date"), QStringLiteral("Voucher"), QStringLiteral("Head"),
                       QStringLiteral("Amount"), QStringLiteral("Explanation")},
                      {}};
        for (const auto* list : {&tie->reconciling, &tie->errors}) {
            const QString kind =
                list == &tie->errors ? QStringLiteral("Error") : QStringLiteral("Reconciling item");
            for (const auto& i : *list) {
                t.rows << ExportRow{kind,
                                    side_name(i.side),
                                    i.document,
                                    format_date(i.date),
                                    i.voucher,
                                    tax_head_name(i.head),
                                    i.amount.quantize(2).to_qstring().toDouble(),
                                    i.reason};
            }
        }
        if (t.rows.isEmpty()) {
            t.rows << ExportRow{QStringLiteral("Agrees"),
                                QString(),
                                QString(),
                                QString(),
                                QString(),
                                QString(),
                                QString(),
                                QStringLiteral("The returns agree with the books.")};
        }
        sheets << t;
    }
    return ExportService::export_workbook(path, sheets);
}

PrintedReport Gstr3bExport::printed(const Gstr3bReturn& ret, const GstTieOut* tie) {
    PrintedReport r;
    r.company_name = ret.company_name;
    r.title = QStringLiteral("GSTR-3B");
    r.period = QStringLiteral("%1 · GSTIN %2")
                   .arg(ret.period.label(),
                        ret.gstin.isEmpty() ? QStringLiteral("not entered") : ret.gstin);
    const QStringList titles = columns();
    r.columns.push_back({titles[0], 3.2, false});
    for (int i = 1; i < titles.size(); ++i) r.columns.push_back({titles[i], 1, true});
    for (const auto& l : lines(ret)) {
        ReportLine out;
        out.kind = l.kind;
        out.cells << l.label << (l.taxable_value ? money(*l.taxable_value) : QString());
        for (const auto& t : l.tax) out.cells << (t ? money(*t) : QString());
        r.lines.push_back(out);
    }
    if (tie) r.notes << tie_out_text(*tie);
    for (const QString& w : ret.warnings) r.notes << QStringLiteral("Warning: %1").arg(w);
    for (const QString& n : gstr3b_not_covered()) {
        r.notes << QStringLiteral("Not covered: %1").arg(n);
    }
    return r;
}

QString Gstr3bExport::write_pdf(const Gstr3bReturn& ret, const GstTieOut* tie,
                                const QString& path) {
    write_report_pdf(path, printed(ret, tie));
    return path;
}

QString Gstr3bExport::plain_text(const Gstr3bReturn& ret) {
    const QStringList titles = columns();
    constexpr int LABEL = 58;
    constexpr int AMOUNT = 16;
    const auto row = [&](const QString& label, const QStringList& cells) {
        QString line = label.leftJustified(LABEL);
        for (const QString& c : cells) line += c.rightJustified(AMOUNT);
        return line.trimmed().isEmpty() ? QString() : line;
    };
    QString out = QStringLiteral("GSTR-3B for %1 · %2 · GSTIN %3\n\n")
                      .arg(ret.period.label(), ret.company_name,
                           ret.gstin.isEmpty() ? QStringLiteral("not entered") : ret.gstin);
    out += row(QString(), titles.mid(1)) + QLatin1Char('\n');
    const auto plain = [](const std::optional<Decimal>& d) {
        return d ? d->quantize(2).to_qstring() : QString();
    };
    for (const auto& l : lines(ret)) {
        if (l.kind == ReportLineKind::SECTION) {
            out += QLatin1Char('\n') + l.label + QLatin1Char('\n');
            continue;
        }
        QStringList cells{plain(l.taxable_value)};
        for (const auto& t : l.tax) cells << plain(t);
        QString label = QStringLiteral("  ") + l.label;
        // A long label stands on its own line, its figures under it.
        if (label.size() > LABEL - 1) {
            out += label + QLatin1Char('\n');
            label.clear();
        }
        out += row(label, cells) + QLatin1Char('\n');
    }
    return out;
}

QString Gstr3bExport::file_name(const Gstr3bReturn& ret, const QString& extension) {
    const QString gstin = ret.gstin.isEmpty() ? QStringLiteral("NOGSTIN") : ret.gstin;
    return QStringLiteral("GSTR3B_%1_%2.%3").arg(gstin, ret.period.filing_period(), extension);
}

}  // namespace orv
