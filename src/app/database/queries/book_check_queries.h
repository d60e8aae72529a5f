#pragma once

#include <cstdint>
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
// never fails or passes on a double's rounding.
class BookCheckQueries {
public:
    explicit BookCheckQueries(Session& session) : session_(session) {}

    // A journal entry's stated totals against its lines, in id order.
    struct JournalEntryTotals {
        QString entry_number;
        Decimal total_debit;
        Decimal total_credit;
        std::int64_t line_count = 0;
        Decimal line_debit;
        Decimal line_credit;
    };
    std::vector<JournalEntryTotals> journal_entries(std::int64_t company_id) const;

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
    std::vector<AccountTotals> account_totals(std::int64_t company_id) const;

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
    std::vector<DocumentFigures> document_figures(std::int64_t company_id,
                                                  PostedDocumentTable table) const;

    // The net (debit - credit) of a document's voucher per account code; the
    // lines of the party (of `party_type`) come together under PARTY_ACCOUNT.
    static constexpr const char* PARTY_ACCOUNT = "@party";
    struct VoucherNet {
        std::int64_t document_id = 0;
        QString account;
        Decimal net;
    };
    std::vector<VoucherNet> voucher_nets(std::int64_t company_id, PostedDocumentTable table,
                                         const QString& party_type) const;

    // A quantity per document and product.
    struct DocumentQuantity {
        std::int64_t document_id = 0;
        std::int64_t product_id = 0;
        Decimal quantity;
    };
    // The quantities of the documents' goods lines (services left out).
    std::vector<DocumentQuantity> goods_quantities(std::int64_t company_id,
                                                   PostedDocumentTable table) const;
    // The stock ledger's movements of one voucher and transaction type,
    // out of stock when `outgoing`, else in.
    std::vector<DocumentQuantity> stock_movements(std::int64_t company_id,
                                                  const QString& voucher_type,
                                                  const QString& transaction_type,
                                                  bool outgoing) const;

    // A payment's amount against its allocations, in id order.
    struct PaymentAllocation {
        QString payment_number;
        Decimal amount;
        Decimal unallocated;
        Decimal allocated;
    };
    std::vector<PaymentAllocation> payment_allocations(std::int64_t company_id) const;

    // A cancelled payment with what should be gone or undone: its allocations,
    // and the accounts on which its voucher and its reversal do not net to
    // zero; in id order.
    struct CancelledPayment {
        QString payment_number;
        std::int64_t allocations = 0;
        std::int64_t reversals = 0;         // "Cancellation of ..." journal entries
        std::int64_t accounts_not_nil = 0;  // accounts left with a net by the two
    };
    std::vector<CancelledPayment> cancelled_payments(std::int64_t company_id) const;

    // A document's paid amount against the allocations made to it, in id order.
    struct DocumentAllocation {
        QString number;
        Decimal paid;
        Decimal allocated;
    };
    std::vector<DocumentAllocation> document_allocations(std::int64_t company_id,
                                                         PostedDocumentTable table) const;

    // A bank account's balances with its live receipts and payments, in id order.
    struct BankAccountMovements {
        QString account_number;
        Decimal opening_balance;
        Decimal current_balance;
        Decimal receipts;
        Decimal payments;
    };
    std::vector<BankAccountMovements> bank_accounts(std::int64_t company_id) const;

    // A month's debit and credit of an account, in ten-thousandths.
    struct MonthTotals {
        std::int64_t account_id = 0;
        QString month;  // YYYY-MM
        std::int64_t debit_e4 = 0;
        std::int64_t credit_e4 = 0;
    };
    // Whether the file has the kept summaries at all: a book written by an
    // earlier build lacks them until the program opens it and builds them.
    bool has_kept_month_totals() const;
    bool has_kept_stock_states() const;
    // As kept in the monthly ledger summary.
    std::vector<MonthTotals> kept_month_totals(std::int64_t company_id) const;
    // As summed from the posted, live journal lines.
    std::vector<MonthTotals> journal_month_totals(std::int64_t company_id) const;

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
