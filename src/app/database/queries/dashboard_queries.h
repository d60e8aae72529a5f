#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "app/database/session.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

// Exact totals of the company's live documents. A day's totals and a range's
// read the documents' date index.
Decimal sales_total_on(Session& session, std::int64_t company_id, const Date& day);
Decimal sales_total_between(Session& session, std::int64_t company_id, const Date& from,
                            const Date& to);
Decimal purchases_total_on(Session& session, std::int64_t company_id, const Date& day);
Decimal purchases_total_between(Session& session, std::int64_t company_id, const Date& from,
                                const Date& to);
Decimal receipts_total_on(Session& session, std::int64_t company_id, const Date& day);
Decimal payments_total_on(Session& session, std::int64_t company_id, const Date& day);

// The balances still due on the open invoices and on the open bills.
Decimal open_sales_balance(Session& session, std::int64_t company_id);
Decimal open_purchase_balance(Session& session, std::int64_t company_id);

// The current balances of the company's live bank accounts.
Decimal bank_balance_total(Session& session, std::int64_t company_id);

// Live invoices with money due whose due date is before `today`.
std::int64_t overdue_sales_invoice_count(Session& session, std::int64_t company_id,
                                         const Date& today);
// Live bills with money due.
std::int64_t unpaid_bill_count(Session& session, std::int64_t company_id);

struct RecentInvoiceRow {
    std::int64_t id = 0;
    QString invoice_number;
    QString customer_name;  // empty when the customer row is gone
    Decimal total_amount;
    QString payment_status;
};

// The company's latest live sales invoices: newest date first, then newest id.
std::vector<RecentInvoiceRow> recent_sales_invoice_rows(Session& session, std::int64_t company_id,
                                                        std::int64_t limit);

}  // namespace orv
