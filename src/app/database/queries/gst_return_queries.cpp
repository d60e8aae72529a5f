#include "app/database/queries/gst_return_queries.h"

#include <string>

#include "app/database/exact_sum.h"

namespace orv {
namespace {

// A stored amount as a whole count of its scale's units, so that it is read
// exactly rather than through the stored double.
std::string scaled(const std::string& column, int scale) {
    std::string factor = "1";
    factor.append(std::size_t(scale), '0');
    return "CAST(ROUND(" + column + " * " + factor + ") AS INTEGER)";
}

Decimal exact(const DbRow& row, std::size_t i, int scale) {
    return Decimal::from_parts(row.int_at(i), scale);
}

std::optional<QString> optional_text(const DbRow& row, std::size_t i) {
    if (row.null_at(i)) return std::nullopt;
    return row.text_at(i);
}

}  // namespace

std::vector<ReturnInvoiceRow> return_invoices(Session& session, std::int64_t company_id,
                                              const Date& from, const Date& to) {
    const std::string sql =
        "SELECT i.id, i.invoice_number, i.invoice_date, "
        "(i.is_deleted <> 0 OR i.status = 'Cancelled'), "
        // A cancellation posts a credit note on its own day; the row's last
        // change stands in for an invoice that had no voucher to reverse. The
        // credit notes are found through the voucher-type index (few rows),
        // not the company's (every voucher): hence the unary plus.
        "CASE WHEN i.is_deleted <> 0 OR i.status = 'Cancelled' THEN COALESCE("
        "(SELECT MIN(je.entry_date) FROM journal_entries je WHERE +je.company_id = i.company_id "
        "AND je.voucher_type = 'Credit Note' AND je.reference_number = i.invoice_number), "
        "substr(i.updated_at, 1, 10)) END, "
        "i.is_interstate, i.place_of_supply, " +
        scaled("i.total_amount", 4) +
        ", c.name, c.tax_number, c.state, i.journal_entry_id "
        "FROM sales_invoices i JOIN customers c ON c.id = i.customer_id "
        "WHERE i.company_id = ? AND i.invoice_date >= ? AND i.invoice_date <= ? "
        "ORDER BY i.invoice_date, i.id";
    std::vector<ReturnInvoiceRow> out;
    for (const auto& r : session.query(sql, {company_id, from.to_qstring(), to.to_qstring()})) {
        ReturnInvoiceRow row;
        row.id = r.int_at(0);
        row.invoice_number = r.text_at(1);
        row.invoice_date = Date::parse_iso(r.text_at(2)).value_or(from);
        row.cancelled = r.int_at(3) != 0;
        if (row.cancelled) row.cancelled_on = Date::parse_iso(r.text_at(4));
        row.is_interstate = r.int_at(5) != 0;
        row.place_of_supply = optional_text(r, 6);
        row.total_amount = exact(r, 7, 4);
        row.customer_name = r.text_at(8);
        row.customer_tax_number = optional_text(r, 9);
        row.customer_state = optional_text(r, 10);
        if (!r.null_at(11)) row.journal_entry_id = r.int_at(11);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<ReturnLineRow> return_lines(Session& session, std::int64_t company_id, const Date& from,
                                        const Date& to) {
    const std::string sql =
        "SELECT it.invoice_id, p.name, COALESCE(NULLIF(TRIM(it.hsn_code), ''), p.hsn_code), "
        "p.is_service, u.symbol, u.name, " +
        scaled("it.tax_rate_percent", 3) + ", " + scaled("it.quantity", 4) + ", " +
        scaled("it.taxable_amount", 4) + ", " + scaled("it.igst_amount", 4) + ", " +
        scaled("it.cgst_amount", 4) + ", " + scaled("it.sgst_amount", 4) + ", " +
        scaled("it.cess_amount", 4) +
        " FROM sales_invoices i "
        "JOIN sales_invoice_items it ON it.invoice_id = i.id "
        "JOIN products p ON p.id = it.product_id "
        "LEFT JOIN units u ON u.id = p.unit_id "
        "WHERE i.company_id = ? AND i.invoice_date >= ? AND i.invoice_date <= ? "
        "ORDER BY i.invoice_date, i.id, it.id";
    std::vector<ReturnLineRow> out;
    for (const auto& r : session.query(sql, {company_id, from.to_qstring(), to.to_qstring()})) {
        ReturnLineRow row;
        row.invoice_id = r.int_at(0);
        row.product_name = r.text_at(1);
        row.hsn_code = optional_text(r, 2);
        row.is_service = r.int_at(3) != 0;
        row.unit_symbol = r.text_at(4);
        row.unit_name = r.text_at(5);
        row.tax_rate_percent = exact(r, 6, 3);
        row.quantity = exact(r, 7, 4);
        row.taxable_amount = exact(r, 8, 4);
        row.igst_amount = exact(r, 9, 4);
        row.cgst_amount = exact(r, 10, 4);
        row.sgst_amount = exact(r, 11, 4);
        row.cess_amount = exact(r, 12, 4);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<ReturnBillRow> return_bills(Session& session, std::int64_t company_id, const Date& from,
                                        const Date& to) {
    const std::string sql =
        "SELECT b.id, b.bill_number, b.bill_date, (b.is_deleted <> 0 OR b.status = 'Cancelled'), "
        "CASE WHEN b.is_deleted <> 0 OR b.status = 'Cancelled' THEN COALESCE("
        "(SELECT MIN(je.entry_date) FROM journal_entries je WHERE +je.company_id = b.company_id "
        "AND je.voucher_type = 'Debit Note' AND je.reference_number = b.bill_number), "
        "substr(b.updated_at, 1, 10)) END, s.name, b.journal_entry_id "
        "FROM purchase_invoices b JOIN suppliers s ON s.id = b.supplier_id "
        "WHERE b.company_id = ? AND b.bill_date >= ? AND b.bill_date <= ? "
        "ORDER BY b.bill_date, b.id";
    std::vector<ReturnBillRow> out;
    for (const auto& r : session.query(sql, {company_id, from.to_qstring(), to.to_qstring()})) {
        ReturnBillRow row;
        row.id = r.int_at(0);
        row.bill_number = r.text_at(1);
        row.bill_date = Date::parse_iso(r.text_at(2)).value_or(from);
        row.cancelled = r.int_at(3) != 0;
        if (row.cancelled) row.cancelled_on = Date::parse_iso(r.text_at(4));
        row.supplier_name = r.text_at(5);
        if (!r.null_at(6)) row.journal_entry_id = r.int_at(6);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<ReturnBillLineRow> return_bill_lines(Session& session, std::int64_t company_id,
                                                 const Date& from, const Date& to) {
    const std::string sql =
        "SELECT it.invoice_id, " + scaled("it.tax_rate_percent", 3) + ", " +
        scaled("it.taxable_amount", 4) + ", " + scaled("it.igst_amount", 4) + ", " +
        scaled("it.cgst_amount", 4) + ", " + scaled("it.sgst_amount", 4) + ", " +
        scaled("it.cess_amount", 4) +
        " FROM purchase_invoices b JOIN purchase_invoice_items it ON it.invoice_id = b.id "
        "WHERE b.company_id = ? AND b.bill_date >= ? AND b.bill_date <= ? "
        "ORDER BY b.bill_date, b.id, it.id";
    std::vector<ReturnBillLineRow> out;
    for (const auto& r : session.query(sql, {company_id, from.to_qstring(), to.to_qstring()})) {
        ReturnBillLineRow row;
        row.bill_id = r.int_at(0);
        row.tax_rate_percent = exact(r, 1, 3);
        row.taxable_amount = exact(r, 2, 4);
        row.igst_amount = exact(r, 3, 4);
        row.cgst_amount = exact(r, 4, 4);
        row.sgst_amount = exact(r, 5, 4);
        row.cess_amount = exact(r, 6, 4);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<TaxVoucherRow> tax_vouchers(Session& session, std::int64_t company_id, const Date& from,
                                        const Date& to, TaxVoucherSide side,
                                        const QStringList& codes) {
    const bool sales = side == TaxVoucherSide::SALES;
    const std::string table = sales ? "sales_invoices" : "purchase_invoices";
    const std::string number = sales ? "invoice_number" : "bill_number";
    const std::string date = sales ? "invoice_date" : "bill_date";
    const std::string note = sales ? "Credit Note" : "Debit Note";
    std::string marks;
    std::vector<DbValue> params{company_id, from.to_qstring(), to.to_qstring()};
    for (const QString& code : codes) {
        marks += marks.empty() ? "?" : ", ?";
        params.emplace_back(code);
    }
    if (marks.empty()) return {};
    // A cancelled document's cancellation is the first note that names it;
    // any later one is a voucher like any other. The notes are found through
    // the voucher-type index (few rows), not the deleted flag's (every voucher).
    const std::string sql =
        "SELECT e.id, e.entry_number, e.entry_date, e.voucher_type, "
        "COALESCE(e.reference_number, ''), a.code, " +
        exact_sum_sql("l.debit") + " - " + exact_sum_sql("l.credit") +
        // Through the number's index: the documents have none on their voucher.
        ", (SELECT d.id FROM " + table + " d WHERE d." + number +
        " = e.reference_number AND d.company_id = e.company_id AND d.journal_entry_id = e.id "
        "LIMIT 1), "
        "r.id, r." +
        number + ", r." + date +
        " FROM journal_entries e "
        "JOIN journal_lines l ON l.entry_id = e.id "
        "JOIN accounts a ON a.id = l.account_id "
        "LEFT JOIN " +
        table + " r ON e.voucher_type = '" + note + "' AND r.company_id = e.company_id AND r." +
        number +
        " = e.reference_number AND (r.is_deleted <> 0 OR r.status = 'Cancelled') "
        "AND e.id = (SELECT MIN(n.id) FROM journal_entries n WHERE +n.company_id = e.company_id "
        "AND n.voucher_type = e.voucher_type AND n.reference_number = e.reference_number "
        "AND +n.is_deleted = 0 AND +n.is_posted = 1) "
        "WHERE e.company_id = ? AND e.entry_date >= ? AND e.entry_date <= ? "
        "AND e.is_deleted = 0 AND e.is_posted = 1 AND a.code IN (" +
        marks +
        ") "
        "GROUP BY e.id, a.code ORDER BY e.entry_date, e.id, a.code";
    std::vector<TaxVoucherRow> out;
    for (const auto& r : session.query(sql, params)) {
        TaxVoucherRow row;
        row.entry_id = r.int_at(0);
        row.entry_number = r.text_at(1);
        row.entry_date = Date::parse_iso(r.text_at(2)).value_or(from);
        row.voucher_type = r.text_at(3);
        row.reference = r.text_at(4);
        row.account_code = r.text_at(5);
        row.net = decimal_from_e4(r[6]);
        if (!r.null_at(7)) row.posts_document = r.int_at(7);
        if (!r.null_at(8)) {
            row.reverses_document = r.int_at(8);
            row.reversed_number = r.text_at(9);
            row.reversed_date = Date::parse_iso(r.text_at(10));
        }
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace orv
