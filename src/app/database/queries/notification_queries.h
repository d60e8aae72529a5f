#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/session.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

// A live sales invoice with money due past its due date.
struct OverdueInvoice {
    std::int64_t id = 0;
    QString invoice_number;
    QString customer_name;  // empty when the customer row is gone
    std::optional<Date> due_date;
    Decimal balance_due;
};

// The company's invoices with money due whose due date is before `today`, by id.
std::vector<OverdueInvoice> overdue_sales_invoices(Session& session, std::int64_t company_id,
                                                   const Date& today);
// Only their ids, in no particular order: read from the index of unpaid
// invoices alone, without visiting the invoices.
std::vector<std::int64_t> overdue_sales_invoice_ids(Session& session, std::int64_t company_id,
                                                    const Date& today);
// Those of `ids` that are overdue, by id.
std::vector<OverdueInvoice> overdue_sales_invoices(Session& session, std::int64_t company_id,
                                                   const Date& today,
                                                   const std::vector<std::int64_t>& ids);

}  // namespace orv
