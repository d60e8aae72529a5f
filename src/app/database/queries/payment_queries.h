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

    void set_bank_balance(std::int64_t bank_account_id, const Decimal& current_balance,
                          const DateTime& now);
    // No bank account of the company stays the default one.
    void clear_default_bank(std::int64_t company_id, const DateTime& now);

private:
    Session& session_;
};

}  // namespace orv
