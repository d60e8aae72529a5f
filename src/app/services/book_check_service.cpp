/*
 * Checks a company's books for consistency without writing, turning each discrepancy into a
 * readable finding. check_books opens a scratch area and one read snapshot, then runs the journal,
 * trial balance, account-total, per-document-kind, payment, kept-summary and year-date checks in
 * that order, reporting progress after each. Each check reads figures through BookCheckQueries,
 * mostly as per-row callbacks, and appends to one shared findings vector, so a failing figure
 * never stops the later checks. Document kinds come from a table ended by an entry with a null
 * label. rebuild_summaries and its audited variant rebuild the kept summaries inside a write unit.
 */
#include "app/services/book_check_service.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <set>

#include "app/database/database_setup.h"
#include "app/database/queries/book_check_queries.h"
#include "app/services/audit_trail.h"
#include "app/services/inventory_service.h"
#include "app/utils/logger.h"

namespace orv {

// How one kind of posted document is checked against its items, its voucher
// and its stock movements.
struct BookCheckService::DocumentKind {
    const char* label;          // "Invoice"
    PostedDocumentTable table;  // where the documents are
    const char* party_type;     // the party line's party_type
    // Multiplies every expected voucher net in check_documents: with +1 the party line carries the
    // total as a positive net and revenue, taxes and round-off carry negative nets; -1 mirrors all
    // of them for purchases.
    int party_sign;             // +1: the party is debited with the total
    const char* revenue;        // SALES01 / PUR01, on the side opposite the party
    const char* taxes[4];       // CGST, SGST, IGST, cess accounts
    const char* stock_voucher;  // the stock rows' voucher_type
    const char* stock_type;     // and transaction_type
    bool stock_out;             // goods leave (sales) or arrive (purchases)
};

namespace {

// Declared here so check_books can walk the table before KINDS is defined further down.
const BookCheckService::DocumentKind* kinds();

}  // namespace

// Keeps only the findings: no progress is reported and the summaries_differ flag is dropped.
std::vector<QString> BookCheckService::verify_books(std::int64_t company_id) {
    return check_books(company_id).findings;
}

BookCheckReport BookCheckService::check_books(std::int64_t company_id,
                                              const BookCheckProgress& progress) {
    // The checks compare figures read by many statements: they all read one
    // snapshot, or a posting committed meanwhile shows in one read and not the next.
    const BookCheckQueries::ScratchOnDisk scratch(session_);
    ReadSnapshot snapshot(session_);
    BookCheckReport report;
    auto& findings = report.findings;
    int kind_count = 0;
    // Counts kinds by walking to the entry with a null label, the same stop rule every loop over
    // kinds() uses.
    for (const DocumentKind* k = kinds(); k->label != nullptr; ++k) ++kind_count;
    // Seven fixed steps (journal, trial balance, account totals, payments, kept summaries, dates,
    // end) plus one per kind; with the two kinds in KINDS that is 9, so the last progress call
    // reports 9 of 9.
    const int total = 7 + kind_count;
    int done = 0;
    // Each step's time in the debug log, so that a slow check (a restore runs
    // one on the whole file) can be traced to the rows it reads.
    auto last = std::chrono::steady_clock::now();
    // Logs the time since the previous step and advances progress by one; each counted step must
    // call it once, or done would not end at total.
    const auto step = [&](const char* name) {
        const auto now = std::chrono::steady_clock::now();
        ORV_LOG_DEBUG("Book check step '{}': {:.2f} s", name,
                      std::chrono::duration<double>(now - last).count());
        last = now;
        if (progress) progress(++done, total);
    };
    check_journal(company_id, findings);
    step("journal entries");
    check_trial_balance(company_id, findings);
    step("trial balance");
    check_account_totals(company_id, findings);
    step("account totals");
    for (const DocumentKind* k = kinds(); k->label != nullptr; ++k) {
        check_documents(company_id, *k, findings);
        step(k->label);
    }
    check_payments(company_id, findings);
    step("payments");
    // summaries_differ is set only when check_summaries itself appended findings, measured by the
    // vector's size before and after it, so faults found by earlier checks do not set it.
    const std::size_t before_summaries = findings.size();
    check_summaries(company_id, findings);
    report.summaries_differ = findings.size() > before_summaries;
    step("kept summaries");
    check_dates_in_years(company_id, findings);
    step("dates in years");
    step("end");  // all read: the snapshot ends with the scope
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
        // Named rows arrive in rows.first and the full number outside their year in rows.count.
        const auto rows = queries.rows_outside_year(company_id, d.table, SHOWN);
        for (const auto& r : rows.first) {
            findings.push_back(QStringLiteral("%1 %2 is dated %3, outside its financial "
                                              "year %4 (%5 to %6).")
                                   .arg(QString::fromLatin1(d.what), r.name, r.date, r.year_name,
                                        r.year_start, r.year_end));
        }
        // Example: 13 rows outside their year give 10 named findings and one saying "3 more"; with
        // 10 or fewer no summary line is added.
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
    // Stock states are checked only when the file keeps them, like the month totals above.
    if (queries.has_kept_stock_states()) check_stock_states(company_id, findings);
}

void BookCheckService::check_month_totals(const BookCheckQueries& queries, std::int64_t company_id,
                                          std::vector<QString>& findings) {
    // The monthly ledger summary against the journal lines it stands for.
    if (queries.month_totals_differ(company_id)) {
        findings.push_back(
            QStringLiteral("The monthly ledger summary differs from the journal lines; "
                           "\"books verify --repair\" rebuilds it."));
    }
}

void BookCheckService::check_stock_states(std::int64_t company_id, std::vector<QString>& findings) {
    // Each kept stock valuation state against the full computation from the
    // ledger, replayed for all products in one pass.
    InventoryService inventory(session_);
    // Kept valuation states keyed by product id; only products present here are ever compared.
    const auto kept = inventory.kept_states(company_id);
    std::set<std::int64_t> differ, replayed;
    // Each compared product is marked replayed, so the sweep after the replay does not compare it
    // a second time against an empty state.
    const auto compare = [&](std::int64_t product_id, const WeightedAverage& full) {
        const auto at = kept.find(product_id);
        if (at == kept.end()) return;
        replayed.insert(product_id);
        if (full.quantity != at->second.quantity || full.pool != at->second.pool) {
            differ.insert(product_id);
        }
    };
    // Relies on movements arriving grouped by product: a change of product id closes the previous
    // product's replay, compares it and starts a fresh WeightedAverage.
    std::optional<std::int64_t> product;
    WeightedAverage full;
    BookCheckQueries(session_).valuation_movements(
        company_id, [&](const BookCheckQueries::ValuationRow& m) {
            if (product != m.product_id) {
                if (product) compare(*product, full);
                product = m.product_id;
                full = {};
            }
            // Movements of products without a kept state are skipped, though the product still
            // becomes the current one; when its group closes, compare finds no kept state and
            // returns.
            if (kept.count(m.product_id) == 0) return;
            full.apply(m.quantity_in, m.total_value, m.quantity_out,
                       leaves_at_own_value(m.transaction_type));
        });
    // The last group has no following row to close it.
    if (product) compare(*product, full);
    // A kept state for a product with no movements is compared against an empty average, so any
    // non-zero kept quantity or pool is reported.
    for (const auto& [product_id, state] : kept) {
        if (replayed.count(product_id) == 0) compare(product_id, WeightedAverage{});
    }
    // The set yields one finding per product, in ascending id order.
    for (const std::int64_t product_id : differ) {
        findings.push_back(QStringLiteral("The kept stock valuation of product #%1 differs from "
                                          "its stock ledger.")
                               .arg(product_id));
    }
}

void BookCheckService::check_payments(std::int64_t company_id, std::vector<QString>& findings) {
    const BookCheckQueries queries(session_);
    queries.payment_allocations(company_id, [&](const BookCheckQueries::PaymentAllocation& p) {
        // Must add up exactly: amount 1000 with 600 allocated and 300 unallocated is reported.
        if (p.allocated + p.unallocated != p.amount) {
            findings.push_back(QStringLiteral("Payment %1: allocations %2 and unallocated %3 do "
                                              "not add up to its amount %4.")
                                   .arg(p.payment_number, p.allocated.to_qstring(),
                                        p.unallocated.to_qstring(), p.amount.to_qstring()));
        }
    });
    queries.cancelled_payments(company_id, [&](const BookCheckQueries::CancelledPayment& p) {
        if (p.allocations != 0) {
            findings.push_back(
                QStringLiteral("Payment %1 is cancelled but still has %2 allocation(s).")
                    .arg(p.payment_number)
                    .arg(p.allocations));
        }
        // A cancelled payment needs exactly one cancellation voucher; balances are checked only
        // when there is one, so a wrong voucher count yields no second finding about balances.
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
    });
    // For invoices and bills alike, what a document shows as paid must equal what payments
    // allocate to it.
    for (const PostedDocumentTable table :
         {PostedDocumentTable::SALES_INVOICES, PostedDocumentTable::PURCHASE_INVOICES}) {
        const bool sales = table == PostedDocumentTable::SALES_INVOICES;
        queries.document_allocations(
            company_id, table, [&](const BookCheckQueries::DocumentAllocation& d) {
                if (d.paid != d.allocated) {
                    findings.push_back(
                        QStringLiteral("%1 %2: paid %3 but its allocations add up to %4.")
                            .arg(sales ? "Invoice" : "Bill", d.number, d.paid.to_qstring(),
                                 d.allocated.to_qstring()));
                }
            });
    }
    queries.bank_accounts(company_id, [&](const BookCheckQueries::BankAccountMovements& b) {
        // Example: opening 5000, receipts 2000 and payments 1500 expect 5500; a stored current
        // balance of 5600 is reported beside 5500.
        const Decimal expected = b.opening_balance + b.receipts - b.payments;
        if (b.current_balance != expected) {
            findings.push_back(
                QStringLiteral("Bank account %1 shows %2 but its opening balance, "
                               "receipts and payments give %3.")
                    .arg(b.account_number, b.current_balance.to_qstring(), expected.to_qstring()));
        }
    });
}

namespace {

// Sales and purchases differ only in the party's side, their revenue or purchase and tax accounts,
// and the direction of stock; the final entry with null pointers ends the table for every loop
// over kinds().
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

// Returns the first entry; callers stop at the entry whose label is null.
const BookCheckService::DocumentKind* kinds() {
    return KINDS;
}

}  // namespace

void BookCheckService::check_documents(std::int64_t company_id, const DocumentKind& k,
                                       std::vector<QString>& findings) {
    // Each pass reads the documents in id order and names the faulty ones as
    // it goes: nothing of the whole table is held.
    const BookCheckQueries queries(session_);
    queries.document_figures(company_id, k.table, [&](const BookCheckQueries::DocumentFigures& d) {
        // Item sums and header fields are paired index by index, so both lists must keep the same
        // order.
        const Decimal sums[] = {d.item_subtotal, d.item_discount, d.item_taxable, d.item_cgst,
                                d.item_sgst,     d.item_igst,     d.item_cess,    d.item_tax};
        const Decimal header[] = {d.subtotal, d.discount, d.taxable, d.cgst,
                                  d.sgst,     d.igst,     d.cess,    d.total_tax};
        // A document without items is reported but still goes through every other check below.
        if (d.item_count == 0) {
            findings.push_back(QStringLiteral("%1 %2 has no items.").arg(k.label, d.number));
        }
        // At most one totals finding per document, however many fields differ: the loop stops at
        // the first mismatch.
        for (size_t i = 0; i < std::size(sums); ++i) {
            if (sums[i] != header[i]) {
                findings.push_back(
                    QStringLiteral("%1 %2: its totals differ from the sum of its items.")
                        .arg(k.label, d.number));
                break;
            }
        }
        // Example: taxable 1000, tax 180 and round-off -0.40 must give total 1179.60.
        if (d.taxable + d.total_tax + d.round_off != d.total) {
            findings.push_back(
                QStringLiteral("%1 %2: taxable amount, tax and round-off do not add up "
                               "to its total %3.")
                    .arg(k.label, d.number, d.total.to_qstring()));
        }
        // Example: total 1180 with 500 paid needs a balance due of exactly 680.
        if (d.paid + d.balance_due != d.total) {
            findings.push_back(QStringLiteral("%1 %2: paid %3 and balance %4 do not add up to its "
                                              "total %5.")
                                   .arg(k.label, d.number, d.paid.to_qstring(),
                                        d.balance_due.to_qstring(), d.total.to_qstring()));
        }
        if (!d.has_voucher) {
            findings.push_back(
                QStringLiteral("%1 %2 has no journal voucher.").arg(k.label, d.number));
        }
    });

    // The voucher, account by account, against the posting table.
    const int s = k.party_sign;
    queries.document_vouchers(
        company_id, k.table, QString::fromLatin1(k.party_type),
        [&](const BookCheckQueries::DocumentVoucher& h) {
            // Worked for a sale (s = +1) with taxable 1000, CGST 90, SGST 90, round-off 0.20 and
            // total 1180.20: party +1180.20, SALES01 -1000, CGST_OUT -90, SGST_OUT -90, IGST_OUT
            // and CESS_OUT 0, ROUND01 -0.20. For a bill (s = -1) every sign flips.
            const std::pair<QString, Decimal> expected[] = {
                {QString::fromLatin1(BookCheckQueries::PARTY_ACCOUNT), h.total * Decimal(s)},
                {QString::fromLatin1(k.revenue), -h.taxable * Decimal(s)},
                {QString::fromLatin1(k.taxes[0]), -h.cgst * Decimal(s)},
                {QString::fromLatin1(k.taxes[1]), -h.sgst * Decimal(s)},
                {QString::fromLatin1(k.taxes[2]), -h.igst * Decimal(s)},
                {QString::fromLatin1(k.taxes[3]), -h.cess * Decimal(s)},
                {QStringLiteral("ROUND01"), -h.round_off * Decimal(s)},
            };
            bool ok = true;
            for (const auto& [code, amount] : expected) {
                const auto found =
                    std::find_if(h.nets.begin(), h.nets.end(),
                                 [&code](const auto& n) { return n.account == code; });
                // An account absent from the voucher counts as net zero, so a tax the document
                // does not charge needs no line.
                const Decimal got = found == h.nets.end() ? Decimal() : found->net;
                if (got != amount) ok = false;
            }
            // Any other account with a non-zero net fails the voucher; extra accounts netting to
            // zero are tolerated.
            for (const auto& n : h.nets) {
                const bool known =
                    std::any_of(std::begin(expected), std::end(expected),
                                [&n](const auto& e) { return e.first == n.account; });
                if (!known && !n.net.is_zero())
                    ok = false;  // a line the posting table does not know
            }
            // One finding per voucher, however many accounts disagree.
            if (!ok) {
                findings.push_back(
                    QStringLiteral("%1 %2: its journal voucher does not match the document.")
                        .arg(k.label, h.number));
            }
        });

    // Goods move stock, line for line; services never do.
    queries.stock_mismatches(
        company_id, k.table, QString::fromLatin1(k.stock_voucher),
        QString::fromLatin1(k.stock_type), k.stock_out,
        [&](const BookCheckQueries::DocumentName& d) {
            // stock_mismatches decides which documents disagree with their goods lines; each one
            // it yields becomes one finding here.
            findings.push_back(QStringLiteral("%1 %2: its stock movements do not match its "
                                              "goods lines.")
                                   .arg(k.label, d.number));
        });
}

void BookCheckService::check_journal(std::int64_t company_id, std::vector<QString>& findings) {
    BookCheckQueries(session_).journal_entries(
        company_id, [&](const BookCheckQueries::JournalEntryTotals& e) {
            // Checked independently of balance, so a one-line entry can also appear below as
            // unbalanced.
            if (e.line_count < 2) {
                findings.push_back(
                    QStringLiteral("Journal entry %1 has %2 line(s); a voucher needs "
                                   "at least two.")
                        .arg(e.entry_number)
                        .arg(e.line_count));
            }
            if (e.line_debit != e.line_credit) {
                findings.push_back(QStringLiteral("Journal entry %1 is unbalanced: debits %2, "
                                                  "credits %3.")
                                       .arg(e.entry_number, e.line_debit.to_qstring(),
                                            e.line_credit.to_qstring()));
            }
            // Stored header totals against line sums: an entry with balanced lines of 500 / 500
            // but stated totals 500 / 450 is reported here only.
            if (e.total_debit != e.line_debit || e.total_credit != e.line_credit) {
                findings.push_back(QStringLiteral("Journal entry %1 states totals %2 / %3 but its "
                                                  "lines add up to %4 / %5.")
                                       .arg(e.entry_number, e.total_debit.to_qstring(),
                                            e.total_credit.to_qstring(), e.line_debit.to_qstring(),
                                            e.line_credit.to_qstring()));
            }
        });
}

void BookCheckService::check_trial_balance(std::int64_t company_id,
                                           std::vector<QString>& findings) {
    // Opening balances are one-sided, so the trial balance differs by their net;
    // any other difference is a fault. Read from the lines, not the summary.
    const auto nets = BookCheckQueries(session_).trial_balance_nets(company_id);
    const Decimal openings = nets.openings;
    const Decimal lines = nets.lines;
    // Only the lines' net decides; the message shows the whole difference next to the openings'
    // part. Example: openings net 500 and lines net 20 read "differs by 520, of which ... explains
    // only 500".
    if (!lines.is_zero()) {
        findings.push_back(
            QStringLiteral("The trial balance differs by %1, of which the difference "
                           "in opening balances explains only %2.")
                .arg((openings + lines).abs().to_qstring(), openings.abs().to_qstring()));
    }
}

// The rebuild runs inside one write unit that is committed only after it returns.
void BookCheckService::rebuild_summaries() {
    WriteUnit unit(session_);
    rebuild_kept_summaries(session_);
    unit.commit();
}

// Same rebuild, with the audit row written in the same write unit so both are committed together.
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
    BookCheckQueries(session_).account_totals(
        company_id, [&](const BookCheckQueries::AccountTotals& a) {
            // Either side differing gives one finding for the account, showing stored and line
            // totals for both sides.
            if (a.current_debit != a.line_debit || a.current_credit != a.line_credit) {
                findings.push_back(QStringLiteral("Account %1 keeps running totals %2 / %3 but its "
                                                  "lines add up to %4 / %5.")
                                       .arg(a.code, a.current_debit.to_qstring(),
                                            a.current_credit.to_qstring(),
                                            a.line_debit.to_qstring(), a.line_credit.to_qstring()));
            }
        });
}

}  // namespace orv
