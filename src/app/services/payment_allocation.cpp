/*
 * Divides a payment amount over a party's open documents, either automatically oldest first or by
 * explicit per-document requests. Both paths work on their own copies of the documents and share
 * settle. settle caps each application by the request, the document's balance and the money left,
 * records the document's resulting figures, and leaves the remainder as unallocated.
 */
#include "app/services/payment_allocation.h"

#include <algorithm>
#include <map>

#include "app/services/validation_error.h"

namespace orv {
namespace {

// Applies up to `wanted` to the document, within what the payment has left.
void settle(Allocation& out, OpenDocument& doc, const Decimal& wanted) {
    // Example: with 100 left, a document owing 60 and wanted in full takes 60, leaving 40. The
    // next document, owing 70, then takes only 40 and stays open with 30 due.
    const Decimal applied = std::min({wanted, doc.balance_due, out.unallocated});
    if (applied.sign() <= 0) return;
    doc.paid_amount += applied;
    doc.balance_due -= applied;
    out.unallocated -= applied;
    out.settlements.push_back(
        {doc.id, applied, doc.paid_amount, doc.balance_due, doc.balance_due.sign() <= 0});
}

}  // namespace

Decimal payment_amount(const Decimal& entered) {
    const Decimal amount = entered.quantize(4, Rounding::HALF_UP);
    if (amount.sign() <= 0) throw ValidationError("Payment amount must be greater than zero.");
    return amount;
}

Allocation allocate_payment(const Decimal& amount, std::vector<OpenDocument> open_documents) {
    // The date-then-id comparison gives a fixed order even for several documents of the same day.
    std::stable_sort(open_documents.begin(), open_documents.end(),
                     [](const OpenDocument& a, const OpenDocument& b) {
                         return a.date != b.date ? a.date < b.date : a.id < b.id;
                     });
    Allocation out{{}, amount};
    for (auto& doc : open_documents) {
        if (out.unallocated.sign() <= 0) break;
        settle(out, doc, doc.balance_due);
    }
    return out;
}

Allocation allocate_payment(const Decimal& amount, const std::vector<AllocationRequest>& requests,
                            const std::vector<OpenDocument>& open_documents) {
    std::map<std::int64_t, OpenDocument> open;
    // The map is keyed by id, so a second request for the same document settles from the balance
    // that the first left on this copy.
    for (const auto& doc : open_documents) open.emplace(doc.id, doc);
    Allocation out{{}, amount};
    for (const auto& req : requests) {
        const Decimal wanted = req.allocated_amount.quantize(4, Rounding::HALF_UP);
        if (wanted.sign() <= 0) continue;
        const auto it = open.find(req.document_id);
        if (it == open.end()) continue;
        settle(out, it->second, wanted);
    }
    return out;
}

}  // namespace orv
