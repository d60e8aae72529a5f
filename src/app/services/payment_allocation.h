#pragma once

#include <cstdint>
#include <vector>

#include "app/database/queries/payment_queries.h"
#include "app/utils/decimal.h"

namespace orv {

// A request to settle one invoice (receipts) or bill (payments).
struct AllocationRequest {
    std::int64_t document_id = 0;
    Decimal allocated_amount;
};

// One amount applied to one document, with the document's figures after it.
struct Settlement {
    std::int64_t document_id = 0;
    Decimal applied;
    Decimal paid_amount;
    Decimal balance_due;
    bool settled = false;  // nothing left due
};

// How a receipt or payment divides over documents; what no document took
// stays on the payment as unallocated (an advance, or an opening balance paid).
struct Allocation {
    std::vector<Settlement> settlements;
    Decimal unallocated;
};

// The amount as a payment holds it (four places, half up); zero or less is refused.
Decimal payment_amount(const Decimal& entered);

// Settles the open documents oldest first (date, then id) until the amount runs out.
Allocation allocate_payment(const Decimal& amount, std::vector<OpenDocument> open_documents);

// Settles the requested documents in the order asked, each with at most its
// requested amount (four places, half up), its balance and what is left. A
// request for a document not among `open_documents`, or for nothing, is passed
// over; a document asked for twice is settled from what the first left due.
Allocation allocate_payment(const Decimal& amount, const std::vector<AllocationRequest>& requests,
                            const std::vector<OpenDocument>& open_documents);

}  // namespace orv
