#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/session.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

// What the outward-supply return reads of a company's sales invoices dated in
// a period. Amounts come exact at their column's scale (4 places, rates 3).

// One invoice with its customer's registration, cancelled and deleted ones too.
struct ReturnInvoiceRow {
    std::int64_t id = 0;
    QString invoice_number;
    Date invoice_date;
    bool cancelled = false;            // cancelled or deleted: no supply
    std::optional<Date> cancelled_on;  // the day it was cancelled (its credit note's date)
    bool is_interstate = false;
    std::optional<QString> place_of_supply;
    Decimal total_amount;
    QString customer_name;
    std::optional<QString> customer_tax_number;
    std::optional<QString> customer_state;
};

// One invoice line with what the HSN summary needs of its product and unit.
struct ReturnLineRow {
    std::int64_t invoice_id = 0;
    QString product_name;
    std::optional<QString> hsn_code;  // the line's own, else the product's
    bool is_service = false;
    QString unit_symbol;
    QString unit_name;
    Decimal tax_rate_percent;
    Decimal quantity;
    Decimal taxable_amount;
    Decimal igst_amount;
    Decimal cgst_amount;
    Decimal sgst_amount;
    Decimal cess_amount;
};

// The company's invoices dated within [from, to], by date and then id; they
// read the invoices' company-and-date index.
std::vector<ReturnInvoiceRow> return_invoices(Session& session, std::int64_t company_id,
                                              const Date& from, const Date& to);
// The lines of those invoices, in invoice and line order.
std::vector<ReturnLineRow> return_lines(Session& session, std::int64_t company_id, const Date& from,
                                        const Date& to);

}  // namespace orv
