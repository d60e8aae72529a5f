#pragma once

#include <optional>

#include <QString>

#include "app/database/models/company.h"
#include "app/database/models/party.h"

namespace orv {

class Session;

// Where a sale is supplied decides its tax: IGST when that state differs from
// the seller's, else CGST and SGST. Stored on every invoice as the two-digit
// GST state code the return reports it under.

// A party's state code: from its GSTIN when that is a valid one (check
// character and all), else from the name of its state.
std::optional<QString> company_state_code(const Company& company);
std::optional<QString> customer_state_code(const Customer& customer);

// The place of supply proposed for a sale to `customer`: the customer's state
// code, else the company's own; none when neither is known.
std::optional<QString> proposed_place_of_supply(const Company& company, const Customer& customer);

// Whether `code` is a state code a place of supply may take: one of today's
// states and union territories, or "Other Territory" (97).
bool is_place_of_supply_code(const QString& code);

// Inter-state exactly when the place of supply differs from the company's
// state; none when the company's state is not known.
std::optional<bool> supply_is_interstate(const Company& company, const QString& place_of_supply);

// "Maharashtra (27)"; the code alone when it names no state.
QString place_of_supply_text(const QString& code);

// Invoices written before the place of supply was kept gain one, once: an
// intra-state invoice is supplied in the company's own state, an inter-state
// one in its customer's (when that is known and is another state). Returns how
// many were filled. The caller opens the books for writing.
int fill_missing_places_of_supply(Session& session);

// The above on a session of its own, after init_db() on books opened for
// writing (never on a read-only open). A failure is logged, and the fill is
// tried again at the next open.
void fill_places_of_supply_on_open();

}  // namespace orv
