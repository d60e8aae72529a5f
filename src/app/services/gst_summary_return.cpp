// The summary return (GSTR-3B) and the tie-out of both returns to the ledger.
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "app/database/queries/gst_return_queries.h"
#include "app/database/repositories/company_repository.h"
#include "app/services/gst_return_service.h"
#include "app/services/validation_error.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

using enum TaxHead;

HeadAmounts heads_of(const ReturnAmounts& a) {
    HeadAmounts h;
    h[IGST] = a.igst;
    h[CGST] = a.cgst;
    h[SGST] = a.sgst;
    h[CESS] = a.cess;
    return h;
}

HeadAmounts heads_of_line(const Decimal& igst, const Decimal& cgst, const Decimal& sgst,
                          const Decimal& cess) {
    HeadAmounts h;
    h[IGST] = igst;
    h[CGST] = cgst;
    h[SGST] = sgst;
    h[CESS] = cess;
    return h;
}

HeadAmounts minus(const HeadAmounts& a, const HeadAmounts& b) {
    HeadAmounts d;
    for (TaxHead h : TAX_HEADS) d[h] = a[h] - b[h];
    return d;
}

// A document dated in the period, as the tie-out weighs it.
struct PeriodDocument {
    QString number;
    Date date;
    bool counts = false;               // in the period's return
    std::optional<Date> cancelled_on;  // when it was cancelled
    HeadAmounts tax;                   // its lines' tax, exact
    std::optional<std::int64_t> voucher;
};

// The input credit of a period's bills: summed exactly per bill and rate and
// rounded to the paisa once per figure, as GSTR-1 rounds an invoice's rate.
struct BillCredit {
    ReturnAmounts rounded;
    std::int64_t bills = 0;
    std::unordered_map<std::int64_t, PeriodDocument> documents;
    QStringList warnings;
};

QString display_date(const Date& d) {
    return format_date(d);
}

BillCredit bill_credit(Session& session, std::int64_t company_id, const ReturnPeriod& period) {
    BillCredit out;
    const auto bills = return_bills(session, company_id, period.from, period.to);
    for (const auto& b : bills) {
        PeriodDocument d{
            b.bill_number,  b.bill_date, counts_in_return(b.cancelled, b.cancelled_on, period),
            b.cancelled_on, {},          b.journal_entry_id};
        if (d.counts) ++out.bills;
        if (d.counts && b.cancelled) {
            out.warnings << QStringLiteral(
                                "Bill %1 of %2 was cancelled on %3, after its period ended: its "
                                "credit stays in this return; reverse it in the return of the "
                                "month it was cancelled.")
                                .arg(b.bill_number, display_date(b.bill_date),
                                     display_date(*b.cancelled_on));
        }
        out.documents.emplace(b.id, std::move(d));
    }
    std::map<std::pair<std::int64_t, Decimal>, ReturnAmounts> by_bill_rate;
    for (const auto& l : return_bill_lines(session, company_id, period.from, period.to)) {
        auto it = out.documents.find(l.bill_id);
        if (it == out.documents.end()) continue;
        it->second.tax += heads_of_line(l.igst_amount, l.cgst_amount, l.sgst_amount, l.cess_amount);
        if (!it->second.counts) continue;
        by_bill_rate[{l.bill_id, l.tax_rate_percent}] += ReturnAmounts{
            l.taxable_amount, l.igst_amount, l.cgst_amount, l.sgst_amount, l.cess_amount};
    }
    for (const auto& [key, amounts] : by_bill_rate) out.rounded += amounts.rounded();
    return out;
}

// The account each head is kept on, on the output or the input side.
QStringList tax_account_codes(bool output) {
    const QString side = output ? QStringLiteral("_OUT") : QStringLiteral("_IN");
    return {"IGST" + side, "CGST" + side, "SGST" + side, "CESS" + side};
}

// Compares one side's vouchers of the period with the documents its return is
// made of; amounts in the side's sense (output tax as credit, input as debit).
class SideTieOut {
public:
    SideTieOut(GstTieOut& result, TieOutSide side) : result_(result), side_(side) {}

    void run(const std::unordered_map<std::int64_t, PeriodDocument>& documents,
             const HeadAmounts& return_total, const std::vector<TaxVoucherRow>& rows,
             HeadAmounts& ledger_total) {
        const bool output = side_ == TieOutSide::OUTPUT;
        const QStringList codes = tax_account_codes(output);
        const QString document_kind = output ? QStringLiteral("invoice") : QStringLiteral("bill");
        const QString note_kind =
            output ? QStringLiteral("credit note") : QStringLiteral("debit note");

        // The rows come one per voucher and account: gathered per voucher.
        struct Voucher {
            const TaxVoucherRow* row = nullptr;
            HeadAmounts tax;
        };
        std::vector<Voucher> vouchers;
        for (const auto& r : rows) {
            if (vouchers.empty() || vouchers.back().row->entry_id != r.entry_id) {
                vouchers.push_back({&r, {}});
            }
            const auto head = TaxHead(codes.indexOf(r.account_code));
            vouchers.back().tax[head] += output ? -r.net : r.net;
            ledger_total[head] += output ? -r.net : r.net;
        }

        // The period's documents know their vouchers; a voucher of another
        // period's document is found by the number it refers to.
        std::unordered_map<std::int64_t, std::int64_t> document_of_voucher;
        for (const auto& [id, doc] : documents) {
            if (doc.voucher) document_of_voucher.emplace(*doc.voucher, id);
        }
        std::unordered_map<std::int64_t, bool> posted;
        for (const Voucher& v : vouchers) {
            const TaxVoucherRow& r = *v.row;
            std::optional<std::int64_t> posts = r.posts_document;
            if (const auto it = document_of_voucher.find(r.entry_id);
                it != document_of_voucher.end()) {
                posts = it->second;
            }
            if (posts) {
                posted[*posts] = true;
                const auto d = documents.find(*posts);
                if (d == documents.end()) {
                    add_each(errors(), v.tax, r.entry_number, r.entry_date, r.entry_number,
                             QStringLiteral("Voucher %1 of %2 is dated %3, outside the period of "
                                            "its %4.")
                                     .arg(r.entry_number, document_kind, display_date(r.entry_date),
                                          document_kind) +
                                 QStringLiteral(" It carries {amount} of {head}."));
                    continue;
                }
                const PeriodDocument& doc = d->second;
                mismatch(v.tax, doc.tax, doc, r.entry_number,
                         QStringLiteral("Voucher %1 of %2 %3 posts %4 of %5; its lines carry %6."));
                const bool cancelled_in_period = doc.cancelled_on &&
                                                 *doc.cancelled_on >= result_.period.from &&
                                                 *doc.cancelled_on <= result_.period.to;
                if (!doc.counts && !cancelled_in_period) {
                    add_each(
                        reconciling(), doc.tax, doc.number, doc.date, r.entry_number,
                        QStringLiteral("%1 %2 of %3 was cancelled on %4, before its period: "
                                       "its return leaves out {amount} of {head}.")
                            .arg(capitalised(document_kind), doc.number, display_date(doc.date),
                                 doc.cancelled_on ? display_date(*doc.cancelled_on)
                                                  : QStringLiteral("an unknown day")));
                }
            } else if (r.reverses_document) {
                const auto d = documents.find(*r.reverses_document);
                if (d != documents.end()) {
                    HeadAmounts reversed;
                    for (TaxHead h : TAX_HEADS) reversed[h] = -d->second.tax[h];
                    mismatch(v.tax, reversed, d->second, r.entry_number,
                             QStringLiteral("Cancellation %1 of %2 %3 reverses %4 of %5; the "
                                            "lines carry %6."));
                    continue;
                }
                const Date doc_date = r.reversed_date.value_or(r.entry_date);
                add_each(
                    reconciling(), v.tax, r.reversed_number, doc_date, r.entry_number,
                    QStringLiteral("%1 %2 of %3, of another period, was cancelled by %4 %5 "
                                   "on %6: {amount} of {head}.")
                        .arg(capitalised(document_kind), r.reversed_number, display_date(doc_date),
                             note_kind, r.entry_number, display_date(r.entry_date)));
            } else {
                add_each(errors(), v.tax, r.entry_number, r.entry_date, r.entry_number,
                         QStringLiteral("%1 %2 of %3 posts {amount} to {account}: it is no %4 of "
                                        "the period nor its cancellation.")
                             .arg(r.voucher_type, r.entry_number, display_date(r.entry_date),
                                  document_kind));
            }
        }

        // In date and number order, so that the items read the same every time.
        std::vector<std::pair<std::int64_t, const PeriodDocument*>> in_order;
        for (const auto& [id, doc] : documents) in_order.emplace_back(id, &doc);
        std::sort(in_order.begin(), in_order.end(), [](const auto& a, const auto& b) {
            return std::tie(a.second->date, a.second->number, a.first) <
                   std::tie(b.second->date, b.second->number, b.first);
        });
        HeadAmounts exact;
        for (const auto& [id, document] : in_order) {
            const PeriodDocument& doc = *document;
            if (!doc.counts) continue;
            exact += doc.tax;
            if (!posted.count(id)) {
                HeadAmounts missing;
                for (TaxHead h : TAX_HEADS) missing[h] = -doc.tax[h];
                add_each(errors(), missing, doc.number, doc.date, QString(),
                         QStringLiteral("%1 %2 of %3 has no voucher in the period: the books "
                                        "lack its {head}.")
                             .arg(capitalised(document_kind), doc.number, display_date(doc.date)));
            }
        }
        add_each(
            reconciling(), minus(exact, return_total), QString(), result_.period.to, QString(),
            QStringLiteral("The return's figures are rounded to the paisa: {amount} of {head}."));
    }

private:
    std::vector<TieOutItem>& errors() { return result_.errors; }
    std::vector<TieOutItem>& reconciling() { return result_.reconciling; }

    static QString capitalised(const QString& s) { return s.left(1).toUpper() + s.mid(1); }

    // A document's voucher against its lines: each head that differs is an error.
    void mismatch(const HeadAmounts& posted, const HeadAmounts& expected, const PeriodDocument& doc,
                  const QString& voucher, const QString& pattern) {
        const QString kind =
            side_ == TieOutSide::OUTPUT ? QStringLiteral("invoice") : QStringLiteral("bill");
        for (TaxHead h : TAX_HEADS) {
            const Decimal diff = posted[h] - expected[h];
            if (diff.is_zero()) continue;
            result_.errors.push_back(
                {side_, doc.number, doc.date, voucher, h, diff,
                 pattern.arg(voucher, kind, doc.number, tie_out_amount(posted[h]), tax_head_name(h),
                             tie_out_amount(expected[h]))});
        }
    }

    // One item per head with an amount; the reason's {head}, {amount} and
    // {account} name the head, the amount and the tax account.
    void add_each(std::vector<TieOutItem>& into, const HeadAmounts& amounts,
                  const QString& document, const Date& date, const QString& voucher,
                  const QString& reason) {
        for (TaxHead h : TAX_HEADS) {
            if (amounts[h].is_zero()) continue;
            const QString account = tax_account_codes(side_ == TieOutSide::OUTPUT)[int(h)];
            into.push_back({side_, document, date, voucher, h, amounts[h],
                            QString(reason)
                                .replace(QLatin1String("{head}"), tax_head_name(h))
                                .replace(QLatin1String("{amount}"), tie_out_amount(amounts[h]))
                                .replace(QLatin1String("{account}"), account)});
        }
    }

    GstTieOut& result_;
    TieOutSide side_;
};

}  // namespace

QString tie_out_amount(const Decimal& amount) {
    const bool whole_paise = amount.quantize(2) == amount;
    return format_currency(amount, QStringLiteral("₹"), whole_paise ? 2 : 4);
}

HeadAmounts gstr1_tax(const Gstr1Return& ret) {
    ReturnAmounts sum;
    for (const auto& r : ret.b2b) {
        for (const auto& inv : r.invoices) {
            for (const auto& item : inv.items) sum += item.amounts;
        }
    }
    for (const auto& s : ret.b2cl) {
        for (const auto& inv : s.invoices) {
            for (const auto& item : inv.items) sum += item.amounts;
        }
    }
    for (const auto& r : ret.b2cs) sum += r.amounts;
    return heads_of(sum);
}

QStringList gstr3b_not_covered() {
    return {
        QStringLiteral("3.1(b) zero-rated supplies (exports, SEZ) and 3.1(e) non-GST supplies: "
                       "the books do not mark them."),
        QStringLiteral("3.1(d) inward supplies liable to reverse charge and 4(A)(1)-(4) import "
                       "and reverse-charge credit: bills do not record reverse charge."),
        QStringLiteral("4(B) credit reversed and 4(D) ineligible credit: every bill's tax is "
                       "taken as eligible; reverse what is not on the portal."),
        QStringLiteral("5 exempt, nil-rated and non-GST inward supplies, and 5.1 interest and "
                       "late fee: work them out on the portal."),
        QStringLiteral("Credit and debit notes other than cancellations, and the credit ledger's "
                       "balance from earlier periods: the set-off uses this period's credit "
                       "only."),
    };
}

Gstr3bReturn GstReturnService::gstr3b(std::int64_t company_id, const ReturnPeriod& period) {
    return gstr3b(company_id, gstr1(company_id, period));
}

GstTieOut GstReturnService::tie_out(std::int64_t company_id, const ReturnPeriod& period) {
    return tie_out(company_id, gstr1(company_id, period));
}

// The outward side is GSTR-1's own figures, so that the two returns agree.
Gstr3bReturn GstReturnService::gstr3b(std::int64_t company_id, const Gstr1Return& outward) {
    const ReturnPeriod& period = outward.period;
    Gstr3bReturn ret;
    ret.period = period;
    ret.gstin = outward.gstin;
    ret.company_name = outward.company_name;
    if (ret.gstin.isEmpty()) {
        ret.warnings << QStringLiteral(
            "The company has no GSTIN: enter it in Settings, in the company profile, before "
            "filing.");
    }

    std::map<QString, Gstr3bPlaceRow> places;
    const auto add = [&](const Decimal& rate, const ReturnAmounts& a, bool unregistered_inter,
                         const QString& place) {
        if (rate.sign() <= 0 && a.tax().is_zero()) {
            ret.nil_exempt.taxable_value += a.taxable_value;
            return;
        }
        ret.outward_taxable += a;
        if (!unregistered_inter) return;
        Gstr3bPlaceRow& row = places[place];
        row.place_of_supply = place;
        row.taxable_value += a.taxable_value;
        row.igst += a.igst;
    };
    for (const auto& r : outward.b2b) {
        for (const auto& inv : r.invoices) {
            for (const auto& item : inv.items) add(item.rate, item.amounts, false, QString());
        }
    }
    for (const auto& s : outward.b2cl) {
        for (const auto& inv : s.invoices) {
            for (const auto& item : inv.items) {
                add(item.rate, item.amounts, true, s.place_of_supply);
            }
        }
    }
    for (const auto& r : outward.b2cs) {
        add(r.rate, r.amounts, r.supply_type == QLatin1String("INTER"), r.place_of_supply);
    }
    for (auto& [place, row] : places) ret.unregistered_interstate.push_back(row);

    BillCredit credit = bill_credit(session_, company_id, period);
    ret.itc_other = credit.rounded;
    ret.bills = credit.bills;
    ret.net_itc = heads_of(ret.itc_other);
    ret.warnings << credit.warnings;
    ret.set_off = set_off_tax(heads_of(ret.outward_taxable), ret.net_itc);
    return ret;
}

GstTieOut GstReturnService::tie_out(std::int64_t company_id, const Gstr1Return& outward) {
    const ReturnPeriod& period = outward.period;
    GstTieOut out;
    out.period = period;
    out.output_return = gstr1_tax(outward);

    std::unordered_map<std::int64_t, PeriodDocument> invoices;
    for (const auto& inv : return_invoices(session_, company_id, period.from, period.to)) {
        invoices.emplace(inv.id,
                         PeriodDocument{inv.invoice_number,
                                        inv.invoice_date,
                                        counts_in_return(inv.cancelled, inv.cancelled_on, period),
                                        inv.cancelled_on,
                                        {},
                                        inv.journal_entry_id});
    }
    for (const auto& l : return_lines(session_, company_id, period.from, period.to)) {
        auto it = invoices.find(l.invoice_id);
        if (it != invoices.end()) {
            it->second.tax +=
                heads_of_line(l.igst_amount, l.cgst_amount, l.sgst_amount, l.cess_amount);
        }
    }
    SideTieOut(out, TieOutSide::OUTPUT)
        .run(invoices, out.output_return,
             tax_vouchers(session_, company_id, period.from, period.to, TaxVoucherSide::SALES,
                          tax_account_codes(true)),
             out.output_ledger);

    const BillCredit credit = bill_credit(session_, company_id, period);
    out.input_return = heads_of(credit.rounded);
    SideTieOut(out, TieOutSide::INPUT)
        .run(credit.documents, out.input_return,
             tax_vouchers(session_, company_id, period.from, period.to, TaxVoucherSide::PURCHASES,
                          tax_account_codes(false)),
             out.input_ledger);
    return out;
}

}  // namespace orv
