#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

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
    std::optional<std::int64_t> journal_entry_id;  // its voucher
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

// A purchase bill dated in a period, cancelled and deleted ones too.
struct ReturnBillRow {
    std::int64_t id = 0;
    QString bill_number;
    Date bill_date;
    bool cancelled = false;
    std::optional<Date> cancelled_on;  // its debit note's date
    QString supplier_name;
    std::optional<std::int64_t> journal_entry_id;  // its voucher
};

// A bill's line: its rate and the tax it carries.
struct ReturnBillLineRow {
    std::int64_t bill_id = 0;
    Decimal tax_rate_percent;
    Decimal taxable_amount;
    Decimal igst_amount;
    Decimal cgst_amount;
    Decimal sgst_amount;
    Decimal cess_amount;
};

// The company's purchase bills dated within [from, to], by date and then id.
std::vector<ReturnBillRow> return_bills(Session& session, std::int64_t company_id, const Date& from,
                                        const Date& to);
// The lines of those bills, in bill and line order.
std::vector<ReturnBillLineRow> return_bill_lines(Session& session, std::int64_t company_id,
                                                 const Date& from, const Date& to);

// A voucher dated in a period, with its net on one tax account (debit minus
// credit, exact) and the document it posts or reverses, when it is one.
struct TaxVoucherRow {
    std::int64_t entry_id = 0;
    QString entry_number;
    Date entry_date;
    QString voucher_type;
    QString reference;
    QString account_code;
    Decimal net;  // debit - credit
    // The document this voucher posts (its own voucher), found through the
    // document number the voucher refers to.
    std::optional<std::int64_t> posts_document;
    // The cancelled document whose cancellation this voucher is: a credit note
    // (sales) or debit note (purchases) naming it, the first such.
    std::optional<std::int64_t> reverses_document;
    QString reversed_number;
    std::optional<Date> reversed_date;
};

// Which documents a voucher may post or reverse: sales invoices (credit
// notes) or purchase bills (debit notes).
enum class TaxVoucherSide { SALES, PURCHASES };

// Every posted, live voucher dated within [from, to] with a line on one of the
// accounts `codes`, one row per voucher and account, in date and id order.
std::vector<TaxVoucherRow> tax_vouchers(Session& session, std::int64_t company_id, const Date& from,
                                        const Date& to, TaxVoucherSide side,
                                        const QStringList& codes);

}  // namespace orv
