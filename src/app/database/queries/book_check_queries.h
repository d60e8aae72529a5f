#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "app/utils/decimal.h"

namespace orv {

class Session;

// The posted documents whose items, voucher and stock rows the books' check compares.
enum class PostedDocumentTable { SALES_INVOICES, PURCHASE_INVOICES };

// The tables whose rows are filed under a financial year by their date.
enum class DatedTable {
    STOCK_LEDGER,
    JOURNAL_ENTRIES,
    SALES_INVOICES,
    PURCHASE_INVOICES,
    QUOTATIONS,
    PAYMENTS,
};

// The reads of the books' self-check, one company at a time. Every sum of
// money is exact (summed as integer ten-thousandths), so that a comparison
// never fails or passes on a double's rounding. Whatever the book's size, rows
// are handed over one at a time, and what must be compared across tables is
// compared by SQLite, which returns only the rows that differ.
class BookCheckQueries {
public:
    explicit BookCheckQueries(Session& session) : session_(session) {}

    template <class Row>
    using Sink = std::function<void(const Row&)>;

    // While it lives, the session's sorts and temporary tables go to a file
    // instead of memory (a check sorts rows by the million); the session's
    // setting comes back at the end. Inside an open transaction SQLite cannot
    // change it, and the setting stays as it is.
    class ScratchOnDisk {
    public:
        explicit ScratchOnDisk(Session& session);
        ~ScratchOnDisk();
        ScratchOnDisk(const ScratchOnDisk&) = delete;
        ScratchOnDisk& operator=(const ScratchOnDisk&) = delete;

    private:
        Session& session_;
        bool changed_ = false;
    };

    // A journal entry's stated totals against its lines, in id order.
    struct JournalEntryTotals {
        QString entry_number;
        Decimal total_debit;
        Decimal total_credit;
        std::int64_t line_count = 0;
        Decimal line_debit;
        Decimal line_credit;
    };
    void journal_entries(std::int64_t company_id, const Sink<JournalEntryTotals>& on_row) const;

    // Net opening balances of the live accounts, and the net of the posted
    // lines on them.
    struct TrialBalanceNets {
        Decimal openings;
        Decimal lines;
    };
    TrialBalanceNets trial_balance_nets(std::int64_t company_id) const;

    // An account's running totals against the sums of all its lines, in id order.
    struct AccountTotals {
        QString code;
        Decimal current_debit;
        Decimal current_credit;
        Decimal line_debit;
        Decimal line_credit;
    };
    void account_totals(std::int64_t company_id, const Sink<AccountTotals>& on_row) const;

    // A document's header figures with the sums of its items, in id order.
    struct DocumentFigures {
        std::int64_t id = 0;
        QString number;
        Decimal subtotal, discount, taxable, cgst, sgst, igst, cess, total_tax, round_off, total,
            paid, balance_due;
        bool has_voucher = false;
        std::int64_t item_count = 0;
        // The items' sums, matching subtotal, discount, taxable, cgst, sgst,
        // igst, cess and total_tax in that order.
        Decimal item_subtotal, item_discount, item_taxable, item_cgst, item_sgst, item_igst,
            item_cess, item_tax;
    };
    void document_figures(std::int64_t company_id, PostedDocumentTable table,
                          const Sink<DocumentFigures>& on_row) const;

    // A document with a voucher: the header figures its voucher must carry,
    // and the voucher's net (debit - credit) per account code, where the lines
    // of the party (of `party_type`) come together under PARTY_ACCOUNT. In id
    // order; lines on an account that does not exist are left out.
    static constexpr const char* PARTY_ACCOUNT = "@party";
    struct VoucherNet {
        QString account;
        Decimal net;
    };
    struct DocumentVoucher {
        std::int64_t id = 0;
        QString number;
        Decimal taxable, cgst, sgst, igst, cess, round_off, total;
        std::vector<VoucherNet> nets;
    };
    void document_vouchers(std::int64_t company_id, PostedDocumentTable table,
                           const QString& party_type, const Sink<DocumentVoucher>& on_row) const;

    // The documents whose goods lines (services left out) and stock ledger
    // movements of one voucher and transaction type (out of stock when
    // `outgoing`, else in) differ in some product's quantity, in id order.
    struct DocumentName {
        std::int64_t id = 0;
        QString number;
    };
    void stock_mismatches(std::int64_t company_id, PostedDocumentTable table,
                          const QString& voucher_type, const QString& transaction_type,
                          bool outgoing, const Sink<DocumentName>& on_row) const;

    // A payment's amount against its allocations, in id order.
    struct PaymentAllocation {
        QString payment_number;
        Decimal amount;
        Decimal unallocated;
        Decimal allocated;
    };
    void payment_allocations(std::int64_t company_id, const Sink<PaymentAllocation>& on_row) const;

    // A cancelled payment with what should be gone or undone: its allocations,
    // and the accounts on which its voucher and its reversal do not net to
    // zero; in id order.
    struct CancelledPayment {
        QString payment_number;
        std::int64_t allocations = 0;
        std::int64_t reversals = 0;         // "Cancellation of ..." journal entries
        std::int64_t accounts_not_nil = 0;  // accounts left with a net by the two
    };
    void cancelled_payments(std::int64_t company_id, const Sink<CancelledPayment>& on_row) const;

    // A document's paid amount against the allocations made to it, in id order.
    struct DocumentAllocation {
        QString number;
        Decimal paid;
        Decimal allocated;
    };
    void document_allocations(std::int64_t company_id, PostedDocumentTable table,
                              const Sink<DocumentAllocation>& on_row) const;

    // A bank account's balances with its live receipts and payments, in id order.
    struct BankAccountMovements {
        QString account_number;
        Decimal opening_balance;
        Decimal current_balance;
        Decimal receipts;
        Decimal payments;
    };
    void bank_accounts(std::int64_t company_id, const Sink<BankAccountMovements>& on_row) const;

    // Whether the file has the kept summaries at all: a book written by an
    // earlier build lacks them until the program opens it and builds them.
    bool has_kept_month_totals() const;
    bool has_kept_stock_states() const;
    // The stock ledger's rows of the company as the weighted average replays
    // them: product by product, each product's in date order (then id).
    struct ValuationRow {
        std::int64_t product_id = 0;
        Decimal quantity_in, total_value, quantity_out;
        QString transaction_type;
    };
    void valuation_movements(std::int64_t company_id, const Sink<ValuationRow>& on_row) const;

    // Whether the monthly ledger summary, as kept, differs from the debit and
    // credit per account and month summed from the posted, live journal lines
    // (months with neither are alike, kept or not).
    bool month_totals_differ(std::int64_t company_id) const;

    // The rows of a table dated outside the financial year they are filed
    // under, in id order: the first `keep` of them, and how many there are.
    struct RowOutsideYear {
        QString name;  // the row's number, or "#<id>" for stock ledger rows
        QString date;
        QString year_name;
        QString year_start;
        QString year_end;
    };
    struct RowsOutsideYear {
        std::vector<RowOutsideYear> first;
        std::int64_t count = 0;
    };
    RowsOutsideYear rows_outside_year(std::int64_t company_id, DatedTable table,
                                      std::size_t keep) const;
    // The table's name, as findings name it.
    static const char* table_name(DatedTable table);

private:
    Session& session_;
};

}  // namespace orv
