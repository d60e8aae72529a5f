#include "app/services/book_check_service.h"

#include <map>
#include <tuple>

#include "app/database/column_types.h"
#include "app/database/database_setup.h"
#include "app/services/inventory_service.h"

namespace orv {
namespace {

Decimal ten_thousandths(const DbValue& v) {
    return Decimal::from_parts(value_as_int(v).value_or(0), 4);
}

}  // namespace

// How one kind of posted document is checked against its items, its voucher
// and its stock movements.
struct BookCheckService::DocumentKind {
    const char* label;          // "Invoice"
    const char* table;          // "sales_invoices"
    const char* number;         // "invoice_number"
    const char* items;          // "sales_invoice_items"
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
    // The checks compare figures read by many statements: they all read one
    // snapshot, or a posting committed meanwhile shows in one read and not the next.
    ReadSnapshot snapshot(session_);
    std::vector<QString> findings;
    check_journal(company_id, findings);
    check_trial_balance(company_id, findings);
    check_account_totals(company_id, findings);
    for (const DocumentKind* k = kinds(); k->label != nullptr; ++k) {
        check_documents(company_id, *k, findings);
    }
    check_payments(company_id, findings);
    check_summaries(company_id, findings);
    check_dates_in_years(company_id, findings);
    return findings;
}

void BookCheckService::check_dates_in_years(std::int64_t company_id,
                                            std::vector<QString>& findings) {
    // Reports and opening figures cut the books by year: a row dated outside the
    // year it is filed under is counted in one year and valued in another.
    struct Dated {
        const char* what;
        const char* table;
        const char* date;
        const char* name;  // what names the row in a finding
    };
    static const Dated DATED[] = {
        {"Stock ledger row", "stock_ledger", "transaction_date", "'#' || t.id"},
        {"Journal entry", "journal_entries", "entry_date", "t.entry_number"},
        {"Invoice", "sales_invoices", "invoice_date", "t.invoice_number"},
        {"Bill", "purchase_invoices", "bill_date", "t.bill_number"},
        {"Quotation", "quotations", "quotation_date", "t.quotation_number"},
        {"Payment", "payments", "payment_date", "t.payment_number"},
    };
    constexpr int SHOWN = 10;  // rows named per kind; the rest are counted
    for (const Dated& d : DATED) {
        const std::string date = std::string("t.") + d.date;
        int found = 0;
        session_.for_each(
            "SELECT " + std::string(d.name) + ", " + date +
                ", y.name, y.start_date, y.end_date FROM " + d.table +
                " t JOIN financial_years y ON y.id = t.financial_year_id WHERE t.company_id = ? "
                "AND (" +
                date + " < y.start_date OR " + date + " > y.end_date) ORDER BY t.id",
            {company_id}, [&](const DbRow& r) {
                if (++found <= SHOWN) {
                    findings.push_back(QStringLiteral("%1 %2 is dated %3, outside its financial "
                                                      "year %4 (%5 to %6).")
                                           .arg(QString::fromLatin1(d.what), r.text_at(0),
                                                r.text_at(1), r.text_at(2), r.text_at(3),
                                                r.text_at(4)));
                }
                return true;
            });
        if (found > SHOWN) {
            findings.push_back(QStringLiteral("%1 more %2 rows are dated outside their financial "
                                              "year.")
                                   .arg(found - SHOWN)
                                   .arg(QString::fromLatin1(d.table)));
        }
    }
}

void BookCheckService::check_summaries(std::int64_t company_id, std::vector<QString>& findings) {
    // The monthly ledger summary against the journal lines it stands for.
    std::map<std::pair<std::int64_t, QString>, std::pair<std::int64_t, std::int64_t>> summary,
        actual;
    session_.for_each(
        "SELECT t.account_id, t.month, t.debit_e4, t.credit_e4 FROM ledger_month_totals t JOIN "
        "accounts a ON a.id = t.account_id WHERE a.company_id = ?",
        {company_id}, [&](const DbRow& r) {
            if (r.int_at(2) != 0 || r.int_at(3) != 0) {
                summary[{r.int_at(0), r.text_at(1)}] = {r.int_at(2), r.int_at(3)};
            }
            return true;
        });
    session_.for_each("SELECT l.account_id, substr(e.entry_date, 1, 7), " +
                          exact_sum_sql("l.debit") + ", " + exact_sum_sql("l.credit") +
                          " FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id WHERE "
                          "e.company_id = ? AND e.is_deleted = 0 AND e.is_posted = 1 GROUP BY 1, 2",
                      {company_id}, [&](const DbRow& r) {
                          if (r.int_at(2) != 0 || r.int_at(3) != 0) {
                              actual[{r.int_at(0), r.text_at(1)}] = {r.int_at(2), r.int_at(3)};
                          }
                          return true;
                      });
    if (summary != actual) {
        findings.push_back(
            QStringLiteral("The monthly ledger summary differs from the journal lines; "
                           "\"books verify --repair\" rebuilds it."));
    }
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
    session_.for_each("SELECT p.payment_number, p.amount, p.unallocated_amount, (SELECT " +
                          exact_sum_sql("allocated_amount") +
                          " FROM payment_allocations WHERE payment_id = p.id) FROM payments p "
                          "WHERE p.company_id = ? "
                          "ORDER BY p.id",
                      {company_id}, [&](const DbRow& r) {
                          const Decimal amount = decimal_from_db(r[1], 4);
                          const Decimal unallocated = decimal_from_db(r[2], 4);
                          const Decimal allocated = ten_thousandths(r[3]);
                          if (allocated + unallocated != amount) {
                              findings.push_back(
                                  QStringLiteral("Payment %1: allocations %2 and unallocated %3 do "
                                                 "not add up to its amount %4.")
                                      .arg(r.text_at(0), allocated.to_qstring(),
                                           unallocated.to_qstring(), amount.to_qstring()));
                          }
                          return true;
                      });
    const std::pair<const char*, const char*> docs[] = {
        {"sales_invoices", "sales_invoice_id"}, {"purchase_invoices", "purchase_invoice_id"}};
    for (const auto& [table, column] : docs) {
        const bool sales = std::string(table) == "sales_invoices";
        session_.for_each(
            std::string("SELECT d.") + (sales ? "invoice_number" : "bill_number") +
                ", d.paid_amount, (SELECT " + exact_sum_sql("allocated_amount") +
                " FROM payment_allocations WHERE " + column + " = d.id) FROM " + table +
                " d WHERE d.company_id = ? ORDER BY d.id",
            {company_id}, [&](const DbRow& r) {
                const Decimal paid = decimal_from_db(r[1], 4);
                const Decimal allocated = ten_thousandths(r[2]);
                if (paid != allocated) {
                    findings.push_back(
                        QStringLiteral("%1 %2: paid %3 but its allocations add up to %4.")
                            .arg(sales ? "Invoice" : "Bill", r.text_at(0), paid.to_qstring(),
                                 allocated.to_qstring()));
                }
                return true;
            });
    }
    session_.for_each(
        "SELECT b.account_number, b.opening_balance, b.current_balance, "
        "(SELECT " +
            exact_sum_sql("amount") +
            " FROM payments WHERE bank_account_id = b.id AND "
            "is_deleted = 0 AND payment_type = 'Receipt'), "
            "(SELECT " +
            exact_sum_sql("amount") +
            " FROM payments WHERE bank_account_id = b.id AND "
            "is_deleted = 0 AND payment_type = 'Payment') FROM bank_accounts b WHERE b.company_id "
            "= ? "
            "ORDER BY b.id",
        {company_id}, [&](const DbRow& r) {
            const Decimal expected =
                decimal_from_db(r[1], 4) + ten_thousandths(r[3]) - ten_thousandths(r[4]);
            const Decimal current = decimal_from_db(r[2], 4);
            if (current != expected) {
                findings.push_back(
                    QStringLiteral("Bank account %1 shows %2 but its opening balance, "
                                   "receipts and payments give %3.")
                        .arg(r.text_at(0), current.to_qstring(), expected.to_qstring()));
            }
            return true;
        });
}

namespace {

const BookCheckService::DocumentKind KINDS[] = {
    {"Invoice",
     "sales_invoices",
     "invoice_number",
     "sales_invoice_items",
     "Customer",
     +1,
     "SALES01",
     {"CGST_OUT", "SGST_OUT", "IGST_OUT", "CESS_OUT"},
     "Sales Invoice",
     "Sales Out",
     true},
    {"Bill",
     "purchase_invoices",
     "bill_number",
     "purchase_invoice_items",
     "Supplier",
     -1,
     "PUR01",
     {"CGST_IN", "SGST_IN", "IGST_IN", "CESS_IN"},
     "Purchase Invoice",
     "Purchase In",
     false},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, {}, nullptr, nullptr, false},
};

const BookCheckService::DocumentKind* kinds() {
    return KINDS;
}

}  // namespace

void BookCheckService::check_documents(std::int64_t company_id, const DocumentKind& k,
                                       std::vector<QString>& findings) {
    const std::string t = k.table;
    const std::string it = k.items;
    struct Header {
        QString number;
        Decimal taxable, cgst, sgst, igst, cess, round_off, total;
        bool has_voucher = false;
    };
    std::map<std::int64_t, Header> headers;
    const std::string sql =
        "SELECT d.id, d." + std::string(k.number) +
        ", d.subtotal, d.discount_amount, d.taxable_amount, d.cgst_amount, d.sgst_amount, "
        "d.igst_amount, d.cess_amount, d.total_tax, d.round_off, d.total_amount, d.paid_amount, "
        "d.balance_due, d.journal_entry_id, count(i.id), " +
        exact_sum_sql("(i.taxable_amount + i.discount_amount)") + ", " +
        exact_sum_sql("i.discount_amount") + ", " + exact_sum_sql("i.taxable_amount") + ", " +
        exact_sum_sql("i.cgst_amount") + ", " + exact_sum_sql("i.sgst_amount") + ", " +
        exact_sum_sql("i.igst_amount") + ", " + exact_sum_sql("i.cess_amount") + ", " +
        exact_sum_sql("i.tax_amount") + " FROM " + t + " d LEFT JOIN " + it +
        " i ON i.invoice_id = d.id WHERE d.company_id = ? GROUP BY d.id ORDER BY d.id";
    session_.for_each(sql, {company_id}, [&](const DbRow& r) {
        Header h;
        h.number = r.text_at(1);
        auto dec = [&](size_t i) { return decimal_from_db(r[i], 4); };
        const Decimal subtotal = dec(2), discount = dec(3), paid = dec(12), balance = dec(13),
                      total_tax = dec(9);
        h.taxable = dec(4);
        h.cgst = dec(5);
        h.sgst = dec(6);
        h.igst = dec(7);
        h.cess = dec(8);
        h.round_off = dec(10);
        h.total = dec(11);
        h.has_voucher = !r.null_at(14);
        const Decimal sums[] = {ten_thousandths(r[16]), ten_thousandths(r[17]),
                                ten_thousandths(r[18]), ten_thousandths(r[19]),
                                ten_thousandths(r[20]), ten_thousandths(r[21]),
                                ten_thousandths(r[22]), ten_thousandths(r[23])};
        const Decimal header[] = {subtotal, discount, h.taxable, h.cgst,
                                  h.sgst,   h.igst,   h.cess,    total_tax};
        if (r.int_at(15) == 0) {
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
        if (h.taxable + total_tax + h.round_off != h.total) {
            findings.push_back(
                QStringLiteral("%1 %2: taxable amount, tax and round-off do not add up "
                               "to its total %3.")
                    .arg(k.label, h.number, h.total.to_qstring()));
        }
        if (paid + balance != h.total) {
            findings.push_back(QStringLiteral("%1 %2: paid %3 and balance %4 do not add up to its "
                                              "total %5.")
                                   .arg(k.label, h.number, paid.to_qstring(), balance.to_qstring(),
                                        h.total.to_qstring()));
        }
        if (!h.has_voucher) {
            findings.push_back(
                QStringLiteral("%1 %2 has no journal voucher.").arg(k.label, h.number));
        }
        headers[r.int_at(0)] = h;
        return true;
    });

    // The voucher, account by account, against the posting table.
    std::map<std::int64_t, std::map<QString, Decimal>> nets;
    session_.for_each(
        "SELECT d.id, CASE WHEN l.party_type = ? THEN '@party' ELSE a.code END, " +
            exact_sum_sql("l.debit") + " - " + exact_sum_sql("l.credit") + " FROM " + t +
            " d JOIN journal_lines l ON l.entry_id = d.journal_entry_id JOIN accounts a ON a.id = "
            "l.account_id WHERE d.company_id = ? GROUP BY 1, 2",
        {QString::fromLatin1(k.party_type), company_id}, [&](const DbRow& r) {
            nets[r.int_at(0)][r.text_at(1)] = ten_thousandths(r[2]);
            return true;
        });
    for (const auto& [id, h] : headers) {
        if (!h.has_voucher) continue;
        const int s = k.party_sign;
        std::map<QString, Decimal> expected = {
            {QStringLiteral("@party"), h.total * Decimal(s)},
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
    session_.for_each("SELECT i.invoice_id, i.product_id, " + exact_sum_sql("i.quantity") +
                          " FROM " + it + " i JOIN " + t +
                          " d ON d.id = i.invoice_id JOIN products p ON p.id = i.product_id WHERE "
                          "d.company_id = ? AND p.is_service = 0 GROUP BY 1, 2",
                      {company_id}, [&](const DbRow& r) {
                          wanted[{r.int_at(0), r.int_at(1)}] = ten_thousandths(r[2]);
                          return true;
                      });
    session_.for_each(
        "SELECT voucher_id, product_id, " +
            exact_sum_sql(k.stock_out ? "quantity_out" : "quantity_in") +
            " FROM stock_ledger WHERE company_id = ? AND voucher_type = ? AND "
            "transaction_type = ? GROUP BY 1, 2",
        {company_id, QString::fromLatin1(k.stock_voucher), QString::fromLatin1(k.stock_type)},
        [&](const DbRow& r) {
            moved[{r.int_at(0), r.int_at(1)}] = ten_thousandths(r[2]);
            return true;
        });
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
    const std::string sql =
        "SELECT e.entry_number, e.total_debit, e.total_credit, count(l.id), " +
        exact_sum_sql("l.debit") + ", " + exact_sum_sql("l.credit") +
        " FROM journal_entries e LEFT JOIN journal_lines l ON l.entry_id = e.id "
        "WHERE e.company_id = ? GROUP BY e.id ORDER BY e.id";
    session_.for_each(sql, {company_id}, [&](const DbRow& row) {
        const QString number = row.text_at(0);
        const Decimal total_debit = decimal_from_db(row[1], 4);
        const Decimal total_credit = decimal_from_db(row[2], 4);
        const auto lines = row.int_at(3);
        const Decimal debit = ten_thousandths(row[4]);
        const Decimal credit = ten_thousandths(row[5]);
        if (lines < 2) {
            findings.push_back(QStringLiteral("Journal entry %1 has %2 line(s); a voucher needs "
                                              "at least two.")
                                   .arg(number)
                                   .arg(lines));
        }
        if (debit != credit) {
            findings.push_back(QStringLiteral("Journal entry %1 is unbalanced: debits %2, "
                                              "credits %3.")
                                   .arg(number, debit.to_qstring(), credit.to_qstring()));
        }
        if (total_debit != debit || total_credit != credit) {
            findings.push_back(QStringLiteral("Journal entry %1 states totals %2 / %3 but its "
                                              "lines add up to %4 / %5.")
                                   .arg(number, total_debit.to_qstring(), total_credit.to_qstring(),
                                        debit.to_qstring(), credit.to_qstring()));
        }
        return true;
    });
}

void BookCheckService::check_trial_balance(std::int64_t company_id,
                                           std::vector<QString>& findings) {
    // Opening balances are one-sided, so the trial balance differs by their net;
    // any other difference is a fault. Read from the lines, not the summary.
    const auto row = session_.query_one(
        "SELECT (SELECT " + exact_sum_sql("opening_debit") + " - " +
            exact_sum_sql("opening_credit") +
            " FROM accounts WHERE company_id = ?1 AND is_deleted = 0), (SELECT " +
            exact_sum_sql("l.debit") + " - " + exact_sum_sql("l.credit") +
            " FROM journal_entries e JOIN journal_lines l ON l.entry_id = e.id JOIN accounts a ON "
            "a.id = l.account_id WHERE e.company_id = ?1 AND e.is_deleted = 0 AND e.is_posted = 1 "
            "AND a.is_deleted = 0)",
        {company_id});
    const Decimal openings = ten_thousandths((*row)[0]);
    const Decimal lines = ten_thousandths((*row)[1]);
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

void BookCheckService::check_account_totals(std::int64_t company_id,
                                            std::vector<QString>& findings) {
    const std::string sql =
        "SELECT a.code, a.current_debit, a.current_credit, "
        "(SELECT " +
        exact_sum_sql("debit") +
        " FROM journal_lines WHERE account_id = a.id), "
        "(SELECT " +
        exact_sum_sql("credit") +
        " FROM journal_lines WHERE account_id = a.id) "
        "FROM accounts a WHERE a.company_id = ? ORDER BY a.id";
    session_.for_each(sql, {company_id}, [&](const DbRow& row) {
        const Decimal current_debit = decimal_from_db(row[1], 4);
        const Decimal current_credit = decimal_from_db(row[2], 4);
        const Decimal debit = ten_thousandths(row[3]);
        const Decimal credit = ten_thousandths(row[4]);
        if (current_debit != debit || current_credit != credit) {
            findings.push_back(QStringLiteral("Account %1 keeps running totals %2 / %3 but its "
                                              "lines add up to %4 / %5.")
                                   .arg(row.text_at(0), current_debit.to_qstring(),
                                        current_credit.to_qstring(), debit.to_qstring(),
                                        credit.to_qstring()));
        }
        return true;
    });
}

}  // namespace orv
