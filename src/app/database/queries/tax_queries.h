#pragma once

#include <cstdint>

#include "app/database/session.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

// The GST figures of a set of documents, exact to the fourth place.
struct TaxTotals {
    Decimal taxable_amount;
    Decimal cgst_amount;
    Decimal sgst_amount;
    Decimal igst_amount;
    Decimal total_tax;
};

// A document that counts towards the tax of its date: neither deleted nor
// cancelled (a cancelled one and the note that reversed it cancel out).
inline constexpr const char* TAXABLE_DOCUMENT_CONDITION =
    "is_deleted = 0 AND status <> 'Cancelled'";

// Totals of the company's counting sales invoices (by invoice date) and
// purchase bills (by bill date) dated within [from, to]; they read the
// documents' company-and-date index.
TaxTotals sales_tax_totals(Session& session, std::int64_t company_id, const Date& from,
                           const Date& to);
TaxTotals purchase_tax_totals(Session& session, std::int64_t company_id, const Date& from,
                              const Date& to);

}  // namespace orv
