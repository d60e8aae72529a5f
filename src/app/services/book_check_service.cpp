#include "app/services/book_check_service.h"

#include <map>
#include <tuple>

#include "app/database/database_setup.h"
#include "app/database/queries/book_check_queries.h"
#include "app/services/audit_trail.h"
#include "app/services/inventory_service.h"

namespace orv {

// How one kind of posted document is checked against its items, its voucher
// and its stock movements.
struct BookCheckService::DocumentKind {
    const char* label;          // "Invoice"
    PostedDocumentTable table;  // where the documents are
    const char* party_type;     // the party line's party_type
    int party_sign;             // +1: the party is debited with the total
    const char* revenue;        // SALES01 / PUR01, on the side opposite the party
    const char* taxes[4];       // CGST, SGST, IGST, cess accounts
    const char* stock_voucher;  // the stock rows' voucher_type
    const char* stock_type;     // and transaction_type
    bool stock_out;             // goods leave (sales) or arrive (purchases)
};

namespace {

const BookCheckService::DocumentKind* kinds();

}  // namespace

std::vector<QString> BookCheckService::verify_books(std::int64_t company_id) {
    return check_books(company_id).findings;
}

BookCheckReport BookCheckService::check_books(std::int64_t company_id,
                                              const BookCheckProgress& progress) {
    // The checks compare figures read by many statements: they all read one
    // snapshot, or a posting committed meanwhile shows in one read and not the next.
    ReadSnapshot snapshot(session_);
    BookCheckReport report;
    auto& findings = report.findings;
    int kind_count = 0;
    for (const DocumentKind* k = kinds(); k->label != nullptr; ++k) ++kind_count;
    const int total = 7 + kind_count;
    int done = 0;
    const auto step = [&] {
        if (progress) progress(++done, total);
    };
    check_journal(company_id, findings);
    step();
    check_trial_balance(company_id, findings);
    step();
    check_account_totals(company_id, findings);
    step();
    for (const DocumentKind* k = kinds(); k->label != nullptr; ++k) {
        check_documents(company_id, *k, findings);
        step();
    }
    check_payments(company_id, findings);
    step();
    const std::size_t before_summaries = findings.size();
    check_summaries(company_id, findings);
    report.summaries_differ = findings.size() > before_summaries;
    step();
    check_dates_in_years(company_id, findings);
    step();
    step();  // all read: the snapshot ends with the scope
    return report;
}

void BookCheckService::check_dates_in_years(std::int64_t company_id,
                                            std::vector<QString>& findings) {
    // Reports and opening figures cut the books by year: a row dated outside the
    // year it is filed under is counted in one year and valued in another.
    struct Dated {
        const char* what;
        DatedTable table;
    };
    static const Dated DATED[] = {
        {"Stock ledger row", DatedTable::STOCK_LEDGER},
        {"Journal entry", DatedTable::JOURNAL_ENTRIES},
        {"Invoice", DatedTable::SALES_INVOICES},
        {"Bill", DatedTable::PURCHASE_INVOICES},
        {"Quotation", DatedTable::QUOTATIONS},
        {"Payment", DatedTable::PAYMENTS},
    };
    constexpr int SHOWN = 10;  // rows named per kind; the rest are counted
    const BookCheckQueries queries(session_);
    for (const Dated& d : DATED) {
        const auto rows = queries.rows_outside_year(company_id, d.table, SHOWN);
        for (const auto& r : rows.first) {
            findings.push_back(QStringLiteral("%1 %2 is dated %3, outside its financial "
                                              "year %4 (%5 to %6).")
                                   .arg(QString::fromLatin1(d.what), r.name, r.date, r.year_name,
                                        r.year_start, r.year_end));
        }
        if (rows.count > SHOWN) {
            findings.push_back(
                QStringLiteral("%1 more %2 rows are dated outside their financial "
                               "year.")
                    .arg(rows.count - SHOWN)
                    .arg(QString::fromLatin1(BookCheckQueries::table_name(d.table))));
        }
    }
}

void BookCheckService::check_summaries(std::int64_t company_id, std::vector<QString>& findings) {
    const BookCheckQueries queries(session_);
    // A file without the kept summaries (from an earlier build) has nothing to
    // drift: they are built from the lines when the program opens it.
    if (queries.has_kept_month_totals()) check_month_totals(queries, company_id, findings);
    if (queries.has_kept_stock_states()) check_stock_states(company_id, findings);
}

void BookCheckService::check_month_totals(const BookCheckQueries& queries, std::int64_t company_id,
                                          std::vector<QString>& findings) {
    // The monthly ledger summary against the journal lines it stands for.
    std::map<std::pair<std::int64_t, QString>, std::pair<std::int64_t, std::int64_t>> summary,
        actual;
    for (const auto& t : queries.kept_month_totals(company_id)) {
        if (t.debit_e4 != 0 || t.credit_e4 != 0) {
            summary[{t.account_id, t.month}] = {t.debit_e4, t.credit_e4};
        }
    }
    for (const auto& t : queries.journal_month_totals(company_id)) {
        if (t.debit_e4 != 0 || t.credit_e4 != 0) {
            actual[{t.account_id, t.month}] = {t.debit_e4, t.credit_e4};
        }
    }
    if (summary != actual) {
        findings.push_back(
            QStringLiteral("The monthly ledger summary differs from the journal lines; "
                           "\"books verify --repair\" rebuilds it."));
    }
}

void BookCheckService::check_stock_states(std::int64_t company_id, std::vector<QString>& findings) {
    // Each kept stock valuation state against the full computation from the ledger.
    InventoryService inventory(session_);
    for (const auto& [product_id, kept] : inventory.kept_states(company_id)) {
        const WeightedAverage full = inventory.full_weighted_average(company_id, product_id);
        if (full.quantity != kept.quantity || full.pool != kept.pool) {
            findings.push_back(
                QStringLiteral("The kept stock valuation of product #%1 differs from "
                               "its stock ledger.")
                    .arg(product_id));
        }
    }
}

void BookCheckService::check_payments(std::int64_t company_id, std::vector<QString>& findings) {
    const BookCheckQueries queries(session_);
    for (const auto& p : queries.payment_allocations(company_id)) {
        if (p.allocated + p.unallocated != p.amount) {
            findings.push_back(QStringLiteral("Payment %1: allocations %2 and unallocated %3 do "
                                              "not add up to its amount %4.")
                                   .arg(p.payment_number, p.allocated.to_qstring(),
                                        p.unallocated.to_qstring(), p.amount.to_qstring()));
        }
    }
    for (const auto& p : queries.cancelled_payments(company_id)) {
        if (p.allocations != 0) {
            findings.push_back(
                QStringLiteral("Payment %1 is cancelled but still has %2 allocation(s).")
                    .arg(p.payment_number)
                    .arg(p.allocations));
        }
        if (p.reversals != 1) {
            findings.push_back(
                QStringLiteral("Payment %1 is cancelled but has %2 cancellation voucher(s) "
                               "instead of one.")
                    .arg(p.payment_number)
                    .arg(p.reversals));
        } else if (p.accounts_not_nil != 0) {
            findings.push_back(QStringLiteral("Payment %1 is cancelled but its voucher and its "
                                              "cancellation leave %2 account(s) with a balance.")
                                   .arg(p.payment_number)
                                   .arg(p.accounts_not_nil));
        }
    }
    for (const PostedDocumentTable table :
         {PostedDocumentTable::SALES_INVOICES, PostedDocumentTable::PURCHASE_INVOICES}) {
        const bool sales = table == PostedDocumentTable::SALES_INVOICES;
        for (const auto& d : queries.document_allocations(company_id, table)) {
            if (d.paid != d.allocated) {
                findings.push_back(
                    QStringLiteral("%1 %2: paid %3 but its allocations add up to %4.")
                        .arg(sales ? "Invoice" : "Bill", d.number, d.paid.to_qstring(),
                             d.allocated.to_qstring()));
            }
        }
    }
    for (const auto& b : queries.bank_accounts(company_id)) {
        const Decimal expected = b.opening_balance + b.receipts - b.payments;
        if (b.current_balance != expected) {
            findings.push_back(
                QStringLiteral("Bank account %1 shows %2 but its opening balance, "
                               "receipts and payments give %3.")
                    .arg(b.account_number, b.current_balance.to_qstring(), expected.to_qstring()));
        }
    }
}

namespace {

const BookCheckService::DocumentKind KINDS[] = {
    {"Invoice",
     PostedDocumentTable::SALES_INVOICES,
     "Customer",
     +1,
     "SALES01",
     {"CGST_OUT", "SGST_OUT", "IGST_OUT", "CESS_OUT"},
     "Sales Invoice",
     "Sales Out",
     true},
    {"Bill",
     PostedDocumentTable::PURCHASE_INVOICES,
     "Supplier",
     -1,
     "PUR01",
     {"CGST_IN", "SGST_IN", "IGST_IN", "CESS_IN"},
     "Purchase Invoice",
     "Purchase In",
     false},
    {nullptr,
     PostedDocumentTable::SALES_INVOICES,
     nullptr,
     0,
     nullptr,
     {},
     nullptr,
     nullptr,
     false},
};

const BookCheckService::DocumentKind* kinds() {
    return KINDS;
}

}  // namespace

void BookCheckService::check_documents(std::int64_t company_id, const DocumentKind& k,
                                       std::vector<QString>& findings) {
    struct Header {
        QString number;
        Decimal taxable, cgst, sgst, igst, cess, round_off, total;
        bool has_voucher = false;
    };
    std::map<std::int64_t, Header> headers;
    const BookCheckQueries queries(session_);
    for (const auto& d : queries.document_figures(company_id, k.table)) {
        Header h;
        h.number = d.number;
        h.taxable = d.taxable;
        h.cgst = d.cgst;
        h.sgst = d.sgst;
        h.igst = d.igst;
        h.cess = d.cess;
        h.round_off = d.round_off;
        h.total = d.total;
        h.has_voucher = d.has_voucher;
        const Decimal sums[] = {d.item_subtotal, d.item_discount, d.item_taxable, d.item_cgst,
                                d.item_sgst,     d.item_igst,     d.item_cess,    d.item_tax};
        const Decimal header[] = {d.subtotal, d.discount, h.taxable, h.cgst,
                                  h.sgst,     h.igst,     h.cess,    d.total_tax};
        if (d.item_count == 0) {
            findings.push_back(QStringLiteral("%1 %2 has no items.").arg(k.label, h.number));
        }
        for (size_t i = 0; i < std::size(sums); ++i) {
            if (sums[i] != header[i]) {
                findings.push_back(
                    QStringLiteral("%1 %2: its totals differ from the sum of its items.")
                        .arg(k.label, h.number));
                break;
            }
        }
        if (h.taxable + d.total_tax + h.round_off != h.total) {
            findings.push_back(
                QStringLiteral("%1 %2: taxable amount, tax and round-off do not add up "
                               "to its total %3.")
                    .arg(k.label, h.number, h.total.to_qstring()));
        }
        if (d.paid + d.balance_due != h.total) {
            findings.push_back(QStringLiteral("%1 %2: paid %3 and balance %4 do not add up to its "
                                              "total %5.")
                                   .arg(k.label, h.number, d.paid.to_qstring(),
                                        d.balance_due.to_qstring(), h.total.to_qstring()));
        }
        if (!h.has_voucher) {
            findings.push_back(
                QStringLiteral("%1 %2 has no journal voucher.").arg(k.label, h.number));
        }
        headers[d.id] = h;
    }

    // The voucher, account by account, against the posting table.
    std::map<std::int64_t, std::map<QString, Decimal>> nets;
    for (const auto& n :
         queries.voucher_nets(company_id, k.table, QString::fromLatin1(k.party_type))) {
        nets[n.document_id][n.account] = n.net;
    }
    for (const auto& [id, h] : headers) {
        if (!h.has_voucher) continue;
        const int s = k.party_sign;
        std::map<QString, Decimal> expected = {
            {QString::fromLatin1(BookCheckQueries::PARTY_ACCOUNT), h.total * Decimal(s)},
            {QString::fromLatin1(k.revenue), -h.taxable * Decimal(s)},
            {QString::fromLatin1(k.taxes[0]), -h.cgst * Decimal(s)},
            {QString::fromLatin1(k.taxes[1]), -h.sgst * Decimal(s)},
            {QString::fromLatin1(k.taxes[2]), -h.igst * Decimal(s)},
            {QString::fromLatin1(k.taxes[3]), -h.cess * Decimal(s)},
            {QStringLiteral("ROUND01"), -h.round_off * Decimal(s)},
        };
        auto actual = nets[id];
        bool ok = true;
        for (const auto& [code, amount] : expected) {
            const auto found = actual.find(code);
            const Decimal got = found == actual.end() ? Decimal() : found->second;
            if (got != amount) ok = false;
            if (found != actual.end()) actual.erase(found);
        }
        for (const auto& [code, amount] : actual) {
            if (!amount.is_zero()) ok = false;  // a line the posting table does not know
        }
        if (!ok) {
            findings.push_back(
                QStringLiteral("%1 %2: its journal voucher does not match the document.")
                    .arg(k.label, h.number));
        }
    }

    // Goods move stock, line for line; services never do.
    std::map<std::pair<std::int64_t, std::int64_t>, Decimal> wanted, moved;
    for (const auto& q : queries.goods_quantities(company_id, k.table)) {
        wanted[{q.document_id, q.product_id}] = q.quantity;
    }
    for (const auto& q : queries.stock_movements(company_id, QString::fromLatin1(k.stock_voucher),
                                                 QString::fromLatin1(k.stock_type), k.stock_out)) {
        moved[{q.document_id, q.product_id}] = q.quantity;
    }
    if (wanted != moved) {
        for (const auto& [id, h] : headers) {
            auto in_range = [id = id](const auto& m) {
                std::map<std::int64_t, Decimal> out;
                for (const auto& [key, q] : m) {
                    if (key.first == id) out[key.second] = q;
                }
                return out;
            };
            if (in_range(wanted) != in_range(moved)) {
                findings.push_back(
                    QStringLiteral("%1 %2: its stock movements do not match its goods "
                                   "lines.")
                        .arg(k.label, h.number));
            }
        }
    }
}

void BookCheckService::check_journal(std::int64_t company_id, std::vector<QString>& findings) {
    for (const auto& e : BookCheckQueries(session_).journal_entries(company_id)) {
        if (e.line_count < 2) {
            findings.push_back(QStringLiteral("Journal entry %1 has %2 line(s); a voucher needs "
                                              "at least two.")
                                   .arg(e.entry_number)
                                   .arg(e.line_count));
        }
        if (e.line_debit != e.line_credit) {
            findings.push_back(
                QStringLiteral("Journal entry %1 is unbalanced: debits %2, "
                               "credits %3.")
                    .arg(e.entry_number, e.line_debit.to_qstring(), e.line_credit.to_qstring()));
        }
        if (e.total_debit != e.line_debit || e.total_credit != e.line_credit) {
            findings.push_back(QStringLiteral("Journal entry %1 states totals %2 / %3 but its "
                                              "lines add up to %4 / %5.")
                                   .arg(e.entry_number, e.total_debit.to_qstring(),
                                        e.total_credit.to_qstring(), e.line_debit.to_qstring(),
                                        e.line_credit.to_qstring()));
        }
    }
}

void BookCheckService::check_trial_balance(std::int64_t company_id,
                                           std::vector<QString>& findings) {
    // Opening balances are one-sided, so the trial balance differs by their net;
    // any other difference is a fault. Read from the lines, not the summary.
    const auto nets = BookCheckQueries(session_).trial_balance_nets(company_id);
    const Decimal openings = nets.openings;
    const Decimal lines = nets.lines;
    if (!lines.is_zero()) {
        findings.push_back(
            QStringLiteral("The trial balance differs by %1, of which the difference "
                           "in opening balances explains only %2.")
                .arg((openings + lines).abs().to_qstring(), openings.abs().to_qstring()));
    }
}

void BookCheckService::rebuild_summaries() {
    WriteUnit unit(session_);
    rebuild_kept_summaries(session_);
    unit.commit();
}

void BookCheckService::rebuild_summaries_for_user(const std::optional<QString>& acting_user) {
    WriteUnit unit(session_);
    rebuild_kept_summaries(session_);
    log_audit(session_, {.action = "Rebuild",
                         .module = "Books",
                         .record_id = QString(),
                         .details = QStringLiteral("Rebuilt the kept summaries from the books"),
                         .user = acting_user});
    unit.commit();
}

void BookCheckService::check_account_totals(std::int64_t company_id,
                                            std::vector<QString>& findings) {
    for (const auto& a : BookCheckQueries(session_).account_totals(company_id)) {
        if (a.current_debit != a.line_debit || a.current_credit != a.line_credit) {
            findings.push_back(QStringLiteral("Account %1 keeps running totals %2 / %3 but its "
                                              "lines add up to %4 / %5.")
                                   .arg(a.code, a.current_debit.to_qstring(),
                                        a.current_credit.to_qstring(), a.line_debit.to_qstring(),
                                        a.line_credit.to_qstring()));
        }
    }
}

}  // namespace orv
