#include "app/database/queries/book_check_queries.h"

#include <algorithm>

#include "app/database/column_types.h"
#include "app/database/exact_sum.h"
#include "app/database/session.h"

namespace orv {
namespace {

Decimal ten_thousandths(const DbValue& v) {
    return Decimal::from_parts(value_as_int(v).value_or(0), 4);
}

// A stored amount to four places.
Decimal money(const DbRow& r, size_t i) {
    return decimal_from_db(r[i], 4);
}

struct DocumentColumns {
    const char* table;
    const char* number;
    const char* items;
    const char* allocation;  // the column of payment_allocations that points at it
};

DocumentColumns columns_of(PostedDocumentTable table) {
    switch (table) {
        case PostedDocumentTable::SALES_INVOICES:
            return {"sales_invoices", "invoice_number", "sales_invoice_items", "sales_invoice_id"};
        case PostedDocumentTable::PURCHASE_INVOICES:
            break;
    }
    return {"purchase_invoices", "bill_number", "purchase_invoice_items", "purchase_invoice_id"};
}

struct DatedColumns {
    const char* table;
    const char* date;
    const char* name;  // what names the row
};

DatedColumns columns_of(DatedTable table) {
    switch (table) {
        case DatedTable::STOCK_LEDGER:
            return {"stock_ledger", "transaction_date", "'#' || t.id"};
        case DatedTable::JOURNAL_ENTRIES:
            return {"journal_entries", "entry_date", "t.entry_number"};
        case DatedTable::SALES_INVOICES:
            return {"sales_invoices", "invoice_date", "t.invoice_number"};
        case DatedTable::PURCHASE_INVOICES:
            return {"purchase_invoices", "bill_date", "t.bill_number"};
        case DatedTable::QUOTATIONS:
            return {"quotations", "quotation_date", "t.quotation_number"};
        case DatedTable::PAYMENTS:
            break;
    }
    return {"payments", "payment_date", "t.payment_number"};
}

}  // namespace

BookCheckQueries::ScratchOnDisk::ScratchOnDisk(Session& session) : session_(session) {
    if (session_.in_transaction()) return;
    session_.exec_script("PRAGMA temp_store=FILE");
    changed_ = true;
}

BookCheckQueries::ScratchOnDisk::~ScratchOnDisk() {
    if (!changed_) return;
    try {
        // The setting every connection of the program is opened with; the
        // connection then goes back to the engine as the check's snapshot left it.
        session_.exec_script("PRAGMA temp_store=MEMORY");
        if (!session_.in_transaction()) session_.rollback();
    } catch (...) {
        // The connection keeps working either way.
    }
}

void BookCheckQueries::journal_entries(std::int64_t company_id,
                                       const Sink<JournalEntryTotals>& on_row) const {
    const std::string sql =
        "SELECT e.entry_number, e.total_debit, e.total_credit, count(l.id), " +
        exact_sum_sql("l.debit") + ", " + exact_sum_sql("l.credit") +
        " FROM journal_entries e LEFT JOIN journal_lines l ON l.entry_id = e.id "
        "WHERE e.company_id = ? GROUP BY e.id ORDER BY e.id";
    session_.for_each(sql, {company_id}, [&](const DbRow& r) {
        on_row({r.text_at(0), money(r, 1), money(r, 2), r.int_at(3), ten_thousandths(r[4]),
                ten_thousandths(r[5])});
        return true;
    });
}

BookCheckQueries::TrialBalanceNets BookCheckQueries::trial_balance_nets(
    std::int64_t company_id) const {
    const auto row = session_.query_one(
        "SELECT (SELECT " + exact_sum_sql("opening_debit") + " - " +
            exact_sum_sql("opening_credit") +
            " FROM accounts WHERE company_id = ?1 AND is_deleted = 0), (SELECT " +
            exact_sum_sql("l.debit") + " - " + exact_sum_sql("l.credit") +
            " FROM journal_entries e JOIN journal_lines l ON l.entry_id = e.id JOIN accounts a ON "
            "a.id = l.account_id WHERE e.company_id = ?1 AND e.is_deleted = 0 AND e.is_posted = 1 "
            "AND a.is_deleted = 0)",
        {company_id});
    return {ten_thousandths((*row)[0]), ten_thousandths((*row)[1])};
}

void BookCheckQueries::account_totals(std::int64_t company_id,
                                      const Sink<AccountTotals>& on_row) const {
    // One pass over the lines in file order, summed per account: walking the
    // account index instead fetches every line out of order, twice.
    const std::string sql =
        "SELECT a.code, a.current_debit, a.current_credit, s.debit, s.credit FROM accounts a "
        "LEFT JOIN (SELECT account_id, " +
        exact_sum_sql("debit") + " AS debit, " + exact_sum_sql("credit") +
        " AS credit FROM journal_lines NOT INDEXED GROUP BY account_id) s ON s.account_id = a.id "
        "WHERE a.company_id = ? ORDER BY a.id";
    session_.for_each(sql, {company_id}, [&](const DbRow& r) {
        on_row(
            {r.text_at(0), money(r, 1), money(r, 2), ten_thousandths(r[3]), ten_thousandths(r[4])});
        return true;
    });
}

void BookCheckQueries::document_figures(std::int64_t company_id, PostedDocumentTable table,
                                        const Sink<DocumentFigures>& on_row) const {
    const DocumentColumns c = columns_of(table);
    const std::string t = c.table;
    const std::string it = c.items;
    const std::string sql =
        "SELECT d.id, d." + std::string(c.number) +
        ", d.subtotal, d.discount_amount, d.taxable_amount, d.cgst_amount, d.sgst_amount, "
        "d.igst_amount, d.cess_amount, d.total_tax, d.round_off, d.total_amount, d.paid_amount, "
        "d.balance_due, d.journal_entry_id, count(i.id), " +
        exact_sum_sql("(i.taxable_amount + i.discount_amount)") + ", " +
        exact_sum_sql("i.discount_amount") + ", " + exact_sum_sql("i.taxable_amount") + ", " +
        exact_sum_sql("i.cgst_amount") + ", " + exact_sum_sql("i.sgst_amount") + ", " +
        exact_sum_sql("i.igst_amount") + ", " + exact_sum_sql("i.cess_amount") + ", " +
        exact_sum_sql("i.tax_amount") + " FROM " + t + " d LEFT JOIN " + it +
        " i ON i.invoice_id = d.id WHERE d.company_id = ? GROUP BY d.id ORDER BY d.id";
    DocumentFigures f;
    session_.for_each(sql, {company_id}, [&](const DbRow& r) {
        f.id = r.int_at(0);
        f.number = r.text_at(1);
        f.subtotal = money(r, 2);
        f.discount = money(r, 3);
        f.taxable = money(r, 4);
        f.cgst = money(r, 5);
        f.sgst = money(r, 6);
        f.igst = money(r, 7);
        f.cess = money(r, 8);
        f.total_tax = money(r, 9);
        f.round_off = money(r, 10);
        f.total = money(r, 11);
        f.paid = money(r, 12);
        f.balance_due = money(r, 13);
        f.has_voucher = !r.null_at(14);
        f.item_count = r.int_at(15);
        f.item_subtotal = ten_thousandths(r[16]);
        f.item_discount = ten_thousandths(r[17]);
        f.item_taxable = ten_thousandths(r[18]);
        f.item_cgst = ten_thousandths(r[19]);
        f.item_sgst = ten_thousandths(r[20]);
        f.item_igst = ten_thousandths(r[21]);
        f.item_cess = ten_thousandths(r[22]);
        f.item_tax = ten_thousandths(r[23]);
        on_row(f);
        return true;
    });
}

void BookCheckQueries::document_vouchers(std::int64_t company_id, PostedDocumentTable table,
                                         const QString& party_type,
                                         const Sink<DocumentVoucher>& on_row) const {
    const DocumentColumns c = columns_of(table);
    // The documents in id order, each followed by its lines: a document's
    // voucher is summed as its rows go by, and only one is held at a time. A
    // document whose voucher has no lines still comes, with no nets.
    const std::string sql =
        "SELECT d.id, d." + std::string(c.number) +
        ", d.taxable_amount, d.cgst_amount, d.sgst_amount, d.igst_amount, d.cess_amount, "
        "d.round_off, d.total_amount, a.id IS NOT NULL, CASE WHEN l.party_type = ? THEN '" +
        std::string(PARTY_ACCOUNT) +
        "' ELSE a.code END, CAST(ROUND(l.debit * 10000) AS INTEGER), "
        "CAST(ROUND(l.credit * 10000) AS INTEGER) FROM " +
        c.table +
        " d LEFT JOIN journal_lines l ON l.entry_id = d.journal_entry_id LEFT JOIN accounts a ON "
        "a.id = l.account_id WHERE d.company_id = ? AND d.journal_entry_id IS NOT NULL "
        "ORDER BY d.id";
    DocumentVoucher current;
    std::vector<std::pair<QString, std::int64_t>> nets;  // in ten-thousandths
    bool open = false;
    const auto finish = [&] {
        if (!open) return;
        current.nets.clear();
        for (const auto& [account, net] : nets) {
            current.nets.push_back({account, Decimal::from_parts(net, 4)});
        }
        on_row(current);
    };
    session_.for_each(sql, {party_type, company_id}, [&](const DbRow& r) {
        const std::int64_t id = r.int_at(0);
        if (!open || id != current.id) {
            finish();
            open = true;
            nets.clear();
            current.id = id;
            current.number = r.text_at(1);
            current.taxable = money(r, 2);
            current.cgst = money(r, 3);
            current.sgst = money(r, 4);
            current.igst = money(r, 5);
            current.cess = money(r, 6);
            current.round_off = money(r, 7);
            current.total = money(r, 8);
        }
        if (r.int_at(9) == 0) return true;  // no line, or a line on no account
        const QString account = r.text_at(10);
        const std::int64_t net = r.int_at(11) - r.int_at(12);
        auto at = std::find_if(nets.begin(), nets.end(),
                               [&account](const auto& n) { return n.first == account; });
        if (at == nets.end()) {
            nets.emplace_back(account, net);
        } else {
            at->second += net;
        }
        return true;
    });
    finish();
}

void BookCheckQueries::stock_mismatches(std::int64_t company_id, PostedDocumentTable table,
                                        const QString& voucher_type,
                                        const QString& transaction_type, bool outgoing,
                                        const Sink<DocumentName>& on_row) const {
    const DocumentColumns c = columns_of(table);
    const std::string t = c.table;
    // Per document and product, the goods lines' quantity and the stock moved;
    // a pair on one side only, or with another quantity, marks its document.
    const std::string sql =
        "WITH wanted(document, product, quantity) AS (SELECT i.invoice_id, i.product_id, "
        "coalesce(" +
        exact_sum_sql("i.quantity") + ", 0) FROM " + c.items + " i JOIN " + t +
        " d ON d.id = i.invoice_id JOIN products p ON p.id = i.product_id WHERE d.company_id = ?1 "
        "AND p.is_service = 0 GROUP BY 1, 2), moved(document, product, quantity) AS (SELECT "
        "voucher_id, product_id, coalesce(" +
        exact_sum_sql(outgoing ? "quantity_out" : "quantity_in") +
        ", 0) FROM stock_ledger WHERE company_id = ?1 AND voucher_type = ?2 AND "
        "transaction_type = ?3 GROUP BY 1, 2) "
        "SELECT d.id, d." +
        c.number + " FROM " + t +
        " d WHERE d.company_id = ?1 AND d.id IN (SELECT document FROM (SELECT * FROM wanted "
        "EXCEPT SELECT * FROM moved) UNION SELECT document FROM (SELECT * FROM moved EXCEPT "
        "SELECT * FROM wanted)) ORDER BY d.id";
    session_.for_each(sql, {company_id, voucher_type, transaction_type}, [&](const DbRow& r) {
        on_row({r.int_at(0), r.text_at(1)});
        return true;
    });
}

void BookCheckQueries::payment_allocations(std::int64_t company_id,
                                           const Sink<PaymentAllocation>& on_row) const {
    session_.for_each("SELECT p.payment_number, p.amount, p.unallocated_amount, (SELECT " +
                          exact_sum_sql("allocated_amount") +
                          " FROM payment_allocations WHERE payment_id = p.id) FROM payments p "
                          "WHERE p.company_id = ? "
                          "ORDER BY p.id",
                      {company_id}, [&](const DbRow& r) {
                          on_row({r.text_at(0), money(r, 1), money(r, 2), ten_thousandths(r[3])});
                          return true;
                      });
}

void BookCheckQueries::cancelled_payments(std::int64_t company_id,
                                          const Sink<CancelledPayment>& on_row) const {
    // The reversal is the journal entry that names the payment in its reference
    // and says what it cancels.
    const std::string reversal =
        "FROM journal_entries r WHERE r.company_id = p.company_id AND "
        "r.voucher_type = 'Journal Entry' AND r.reference_number = p.payment_number AND "
        "r.narration = 'Cancellation of ' || CASE p.payment_type WHEN 'Receipt' THEN 'receipt ' "
        "ELSE 'payment ' END || p.payment_number";
    const std::string net =
        "SUM(CAST(ROUND(l.debit * 10000) AS INTEGER) - "
        "CAST(ROUND(l.credit * 10000) AS INTEGER))";
    session_.for_each(
        "SELECT p.payment_number, "
        "(SELECT COUNT(*) FROM payment_allocations WHERE payment_id = p.id), "
        "(SELECT COUNT(*) " +
            reversal +
            "), "
            "(SELECT COUNT(*) FROM (SELECT l.account_id FROM journal_lines l WHERE "
            "l.entry_id = p.journal_entry_id OR l.entry_id IN (SELECT r.id " +
            reversal + ") GROUP BY l.account_id HAVING " + net +
            " <> 0)) "
            "FROM payments p WHERE p.company_id = ? AND p.is_deleted = 1 ORDER BY p.id",
        {company_id}, [&](const DbRow& r) {
            on_row({r.text_at(0), r.int_at(1), r.int_at(2), r.int_at(3)});
            return true;
        });
}

void BookCheckQueries::document_allocations(std::int64_t company_id, PostedDocumentTable table,
                                            const Sink<DocumentAllocation>& on_row) const {
    const DocumentColumns c = columns_of(table);
    session_.for_each(std::string("SELECT d.") + c.number + ", d.paid_amount, (SELECT " +
                          exact_sum_sql("allocated_amount") + " FROM payment_allocations WHERE " +
                          c.allocation + " = d.id) FROM " + c.table +
                          " d WHERE d.company_id = ? ORDER BY d.id",
                      {company_id}, [&](const DbRow& r) {
                          on_row({r.text_at(0), money(r, 1), ten_thousandths(r[2])});
                          return true;
                      });
}

void BookCheckQueries::bank_accounts(std::int64_t company_id,
                                     const Sink<BankAccountMovements>& on_row) const {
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
            on_row({r.text_at(0), money(r, 1), money(r, 2), ten_thousandths(r[3]),
                    ten_thousandths(r[4])});
            return true;
        });
}

namespace {

bool has_table(Session& session, const char* name) {
    return value_as_int(session.scalar(
                            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                            {QString::fromLatin1(name)}))
               .value_or(0) > 0;
}

}  // namespace

bool BookCheckQueries::has_kept_month_totals() const {
    return has_table(session_, "ledger_month_totals");
}

bool BookCheckQueries::has_kept_stock_states() const {
    return has_table(session_, "stock_valuation_state");
}

void BookCheckQueries::valuation_movements(std::int64_t company_id,
                                           const Sink<ValuationRow>& on_row) const {
    // The whole ledger in file order, sorted once, instead of a statement per
    // product fetching its rows out of order through the product index.
    ValuationRow row;
    session_.for_each(
        "SELECT product_id, quantity_in, total_value, quantity_out, transaction_type FROM "
        "stock_ledger NOT INDEXED WHERE company_id = ? ORDER BY product_id, transaction_date, id",
        {company_id}, [&](const DbRow& r) {
            row.product_id = r.int_at(0);
            row.quantity_in = money(r, 1);
            row.total_value = money(r, 2);
            row.quantity_out = money(r, 3);
            row.transaction_type = r.text_at(4);
            on_row(row);
            return true;
        });
}

bool BookCheckQueries::month_totals_differ(std::int64_t company_id) const {
    // Each side is unique per account and month, so the two agree exactly when
    // neither has a row the other lacks.
    const std::string sql =
        "WITH kept(account, month, debit, credit) AS (SELECT t.account_id, t.month, t.debit_e4, "
        "t.credit_e4 FROM ledger_month_totals t JOIN accounts a ON a.id = t.account_id WHERE "
        "a.company_id = ?1 AND (t.debit_e4 <> 0 OR t.credit_e4 <> 0)), "
        "summed(account, month, debit, credit) AS (SELECT l.account_id, substr(e.entry_date, 1, "
        "7), coalesce(" +
        exact_sum_sql("l.debit") + ", 0), coalesce(" + exact_sum_sql("l.credit") +
        ", 0) FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id WHERE "
        "e.company_id = ?1 AND e.is_deleted = 0 AND e.is_posted = 1 GROUP BY 1, 2) "
        "SELECT EXISTS (SELECT * FROM kept EXCEPT SELECT * FROM summed WHERE debit <> 0 OR credit "
        "<> 0) OR EXISTS (SELECT * FROM summed WHERE debit <> 0 OR credit <> 0 EXCEPT SELECT * "
        "FROM kept)";
    return value_as_int(session_.scalar(sql, {company_id})).value_or(0) != 0;
}

BookCheckQueries::RowsOutsideYear BookCheckQueries::rows_outside_year(std::int64_t company_id,
                                                                      DatedTable table,
                                                                      std::size_t keep) const {
    const DatedColumns d = columns_of(table);
    const std::string date = std::string("t.") + d.date;
    RowsOutsideYear out;
    session_.for_each(
        "SELECT " + std::string(d.name) + ", " + date + ", y.name, y.start_date, y.end_date FROM " +
            d.table +
            " t JOIN financial_years y ON y.id = t.financial_year_id WHERE t.company_id = ? "
            "AND (" +
            date + " < y.start_date OR " + date + " > y.end_date) ORDER BY t.id",
        {company_id}, [&](const DbRow& r) {
            if (out.first.size() < keep) {
                out.first.push_back(
                    {r.text_at(0), r.text_at(1), r.text_at(2), r.text_at(3), r.text_at(4)});
            }
            ++out.count;
            return true;
        });
    return out;
}

const char* BookCheckQueries::table_name(DatedTable table) {
    return columns_of(table).table;
}

}  // namespace orv
