#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/queries/party_queries.h"
#include "app/utils/date.h"
#include "app/utils/date_time.h"
#include "app/utils/decimal.h"

namespace orv {

class Session;

// An invoice (of a customer) or bill (of a supplier) that a receipt or payment
// can settle, with what is paid and still due on it.
struct OpenDocument {
    std::int64_t id = 0;
    QString number;
    Date date;
    Decimal balance_due;
    Decimal paid_amount;
};

// The documents and bank balances that receipts and payments read and write.
// A customer's receipts settle sales invoices; a supplier's payments settle
// purchase bills.
class PaymentQueries {
public:
    explicit PaymentQueries(Session& session) : session_(session) {}

    // The party's open documents, oldest first (document date, then id).
    std::vector<OpenDocument> open_documents(PartyKind kind, std::int64_t company_id,
                                             std::int64_t party_id) const;

    // One document by id, deleted or not, with whose it is and whether it is
    // still open (not deleted, money due, and a status that takes payments).
    struct DocumentToSettle {
        OpenDocument document;
        std::int64_t company_id = 0;
        std::int64_t party_id = 0;
        bool is_open = false;
    };
    std::optional<DocumentToSettle> document(PartyKind kind, std::int64_t document_id) const;

    // Writes what is paid and due on a document; a settled one becomes 'Paid',
    // a part-paid one keeps its status.
    void record_settlement(PartyKind kind, std::int64_t document_id, const Decimal& paid_amount,
                           const Decimal& balance_due, bool settled, const DateTime& now);

    // What a payment settled, document by document, in the order it settled them.
    struct SettledDocument {
        std::int64_t allocation_id = 0;
        std::int64_t document_id = 0;
        QString number;
        Date date;
        Decimal total_amount;
        Decimal allocated_amount;
    };
    std::vector<SettledDocument> settled_documents(PartyKind kind, std::int64_t payment_id) const;

    // Writes a document's figures after an allocation to it is withdrawn: it is
    // unpaid again, or part-paid, and a 'Paid' one is open ('Confirmed') again.
    void release_settlement(PartyKind kind, std::int64_t document_id, const Decimal& paid_amount,
                            const Decimal& balance_due, const DateTime& now);
    void delete_allocations(std::int64_t payment_id);

    // One receipt or payment as the register lists it.
    struct RegisterRow {
        std::int64_t id = 0;
        QString payment_number;
        Date payment_date;
        QString payment_type;  // "Receipt" or "Payment"
        QString party_name;    // empty when the party is gone
        QString payment_method;
        QString bank_name;       // empty for cash
        QString account_number;  // empty for cash
        Decimal amount;
        Decimal unallocated_amount;
        std::optional<QString> reference_number;
        bool cancelled = false;
    };
    struct RegisterFilter {
        std::optional<QString> payment_type;  // none: both kinds
        std::optional<std::int64_t> customer_id;
        std::optional<std::int64_t> supplier_id;
        bool include_cancelled = false;
        std::int64_t limit = 2000;  // the newest rows only
    };
    // Every year's receipts and payments, newest first (date, then id).
    std::vector<RegisterRow> register_rows(std::int64_t company_id,
                                           const RegisterFilter& filter) const;

    void set_bank_balance(std::int64_t bank_account_id, const Decimal& current_balance,
                          const DateTime& now);
    // No bank account of the company stays the default one.
    void clear_default_bank(std::int64_t company_id, const DateTime& now);

private:
    Session& session_;
};

}  // namespace orv
