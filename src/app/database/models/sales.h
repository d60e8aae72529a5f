#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"
#include "app/database/table_def.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

// An invoice with money still due (its partial index ix_sales_invoices_open is
// built on this very text; bills have OPEN_BILL_CONDITION), and a quotation that
// may still become an invoice. Unqualified columns of the document's table.
inline constexpr const char* OPEN_DOCUMENT_CONDITION =
    "is_deleted = 0 AND balance_due > 0 AND status IN ('Confirmed', 'Partially Paid', 'Overdue')";
inline constexpr const char* OPEN_QUOTATION_CONDITION =
    "is_deleted = 0 AND status NOT IN ('Converted', 'Rejected', 'Expired', 'Cancelled')";

struct Quotation : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "quotations";

    std::int64_t id = 0;
    std::int64_t financial_year_id = 0;
    QString quotation_number;
    Date quotation_date;
    std::optional<Date> valid_until;
    std::int64_t customer_id = 0;
    Decimal subtotal;
    Decimal tax_amount;
    Decimal discount_amount;
    Decimal total_amount;
    QString status = QStringLiteral("Draft");
    std::optional<QString> notes;
    std::optional<QString> terms_conditions;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(financial_year_id,
          Col("financial_year_id").index().references("financial_years", "RESTRICT"));
        v(quotation_number, Col("quotation_number", "VARCHAR(50)").index());
        v(quotation_date, Col("quotation_date").index());
        v(valid_until, Col("valid_until"));
        v(customer_id, Col("customer_id").index().references("customers", "RESTRICT"));
        v(subtotal, Col("subtotal"));
        v(tax_amount, Col("tax_amount"));
        v(discount_amount, Col("discount_amount"));
        v(total_amount, Col("total_amount"));
        v(status, Col("status", "VARCHAR(30)"));
        v(notes, Col("notes", "TEXT"));
        v(terms_conditions, Col("terms_conditions", "TEXT"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_quote_company_number", {"company_id", "quotation_number"}});
    }
};

struct QuotationItem {
    static constexpr const char* TABLE = "quotation_items";

    std::int64_t id = 0;
    std::int64_t quotation_id = 0;
    std::int64_t product_id = 0;
    std::optional<QString> description;
    Decimal quantity = Decimal(1);
    Decimal unit_price;
    Decimal discount_percent;
    Decimal discount_amount;
    Decimal tax_rate_percent;
    Decimal tax_amount;
    Decimal total_amount;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(quotation_id, Col("quotation_id").index().references("quotations", "CASCADE"));
        v(product_id, Col("product_id").references("products", "RESTRICT"));
        v(description, Col("description", "VARCHAR(255)"));
        v(quantity, Col("quantity"));
        v(unit_price, Col("unit_price"));
        v(discount_percent, Col("discount_percent", "NUMERIC(6, 3)"));
        v(discount_amount, Col("discount_amount"));
        v(tax_rate_percent, Col("tax_rate_percent", "NUMERIC(6, 3)"));
        v(tax_amount, Col("tax_amount"));
        v(total_amount, Col("total_amount"));
    }
};

struct SalesInvoice : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "sales_invoices";

    std::int64_t id = 0;
    std::int64_t financial_year_id = 0;
    QString invoice_number;
    Date invoice_date;
    Date due_date;
    std::int64_t customer_id = 0;
    std::int64_t warehouse_id = 0;
    std::optional<std::int64_t> journal_entry_id;
    std::optional<QString> reference_number;
    bool is_interstate = false;
    // Two-digit GST state code of the place of supply; absent on invoices of
    // files written before it was kept.
    std::optional<QString> place_of_supply;
    Decimal subtotal;
    Decimal discount_amount;
    Decimal taxable_amount;
    Decimal cgst_amount;
    Decimal sgst_amount;
    Decimal igst_amount;
    Decimal cess_amount;
    Decimal total_tax;
    Decimal round_off;
    Decimal total_amount;
    Decimal paid_amount;
    Decimal balance_due;
    QString status = QStringLiteral("Confirmed");
    QString payment_status = QStringLiteral("Unpaid");
    std::optional<QString> notes;
    std::optional<QString> terms_conditions;
    std::optional<std::int64_t> created_by_user_id;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(financial_year_id,
          Col("financial_year_id").index().references("financial_years", "RESTRICT"));
        v(invoice_number, Col("invoice_number", "VARCHAR(50)").index());
        v(invoice_date, Col("invoice_date").index());
        v(due_date, Col("due_date").index());
        v(customer_id, Col("customer_id").index().references("customers", "RESTRICT"));
        v(warehouse_id, Col("warehouse_id").index().references("warehouses", "RESTRICT"));
        v(journal_entry_id, Col("journal_entry_id").references("journal_entries", "SET NULL"));
        v(reference_number, Col("reference_number", "VARCHAR(100)"));
        v(is_interstate, Col("is_interstate"));
        v(place_of_supply, Col("place_of_supply", "VARCHAR(2)"));
        v(subtotal, Col("subtotal"));
        v(discount_amount, Col("discount_amount"));
        v(taxable_amount, Col("taxable_amount"));
        v(cgst_amount, Col("cgst_amount"));
        v(sgst_amount, Col("sgst_amount"));
        v(igst_amount, Col("igst_amount"));
        v(cess_amount, Col("cess_amount"));
        v(total_tax, Col("total_tax"));
        v(round_off, Col("round_off"));
        v(total_amount, Col("total_amount"));
        v(paid_amount, Col("paid_amount"));
        v(balance_due, Col("balance_due"));
        v(status, Col("status", "VARCHAR(30)").index());
        v(payment_status, Col("payment_status", "VARCHAR(30)"));
        v(notes, Col("notes", "TEXT"));
        v(terms_conditions, Col("terms_conditions", "TEXT"));
        v(created_by_user_id, Col("created_by_user_id").references("users", "SET NULL"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_invoice_company_number", {"company_id", "invoice_number"}});
        // Period totals read a company's invoices by date without visiting the rows.
        t.indexes.push_back({"ix_sales_invoices_company_date",
                             {"company_id", "invoice_date", "is_deleted", "total_amount"}});
        // Open invoices (outstanding, ageing, allocation) without scanning the settled ones.
        t.indexes.push_back(
            {"ix_sales_invoices_open",
             {"company_id", "customer_id", "balance_due", "due_date", "invoice_date"},
             false,
             OPEN_DOCUMENT_CONDITION});
        t.indexes.push_back({"ix_sales_invoices_unpaid_due",
                             {"company_id", "due_date", "balance_due"},
                             false,
                             "is_deleted = 0 AND balance_due > 0"});
    }
};

struct SalesInvoiceItem {
    static constexpr const char* TABLE = "sales_invoice_items";

    std::int64_t id = 0;
    std::int64_t invoice_id = 0;
    std::int64_t product_id = 0;
    std::optional<QString> description;
    std::optional<QString> hsn_code;
    Decimal quantity = Decimal(1);
    Decimal unit_price;
    Decimal discount_percent;
    Decimal discount_amount;
    Decimal taxable_amount;
    Decimal tax_rate_percent;
    Decimal cgst_percent;
    Decimal cgst_amount;
    Decimal sgst_percent;
    Decimal sgst_amount;
    Decimal igst_percent;
    Decimal igst_amount;
    Decimal cess_percent;
    Decimal cess_amount;
    Decimal tax_amount;
    Decimal total_amount;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(invoice_id, Col("invoice_id").index().references("sales_invoices", "CASCADE"));
        v(product_id, Col("product_id").index().references("products", "RESTRICT"));
        v(description, Col("description", "VARCHAR(255)"));
        v(hsn_code, Col("hsn_code", "VARCHAR(20)"));
        v(quantity, Col("quantity"));
        v(unit_price, Col("unit_price"));
        v(discount_percent, Col("discount_percent", "NUMERIC(6, 3)"));
        v(discount_amount, Col("discount_amount"));
        v(taxable_amount, Col("taxable_amount"));
        v(tax_rate_percent, Col("tax_rate_percent", "NUMERIC(6, 3)"));
        v(cgst_percent, Col("cgst_percent", "NUMERIC(6, 3)"));
        v(cgst_amount, Col("cgst_amount"));
        v(sgst_percent, Col("sgst_percent", "NUMERIC(6, 3)"));
        v(sgst_amount, Col("sgst_amount"));
        v(igst_percent, Col("igst_percent", "NUMERIC(6, 3)"));
        v(igst_amount, Col("igst_amount"));
        v(cess_percent, Col("cess_percent", "NUMERIC(6, 3)"));
        v(cess_amount, Col("cess_amount"));
        v(tax_amount, Col("tax_amount"));
        v(total_amount, Col("total_amount"));
    }
};

struct SalesOrder : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "sales_orders";

    std::int64_t id = 0;
    std::int64_t financial_year_id = 0;
    QString order_number;
    Date order_date;
    std::optional<Date> delivery_date;
    std::int64_t customer_id = 0;
    Decimal subtotal;
    Decimal tax_amount;
    Decimal discount_amount;
    Decimal total_amount;
    QString status = QStringLiteral("Confirmed");
    std::optional<QString> notes;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(financial_year_id,
          Col("financial_year_id").index().references("financial_years", "RESTRICT"));
        v(order_number, Col("order_number", "VARCHAR(50)").index());
        v(order_date, Col("order_date").index());
        v(delivery_date, Col("delivery_date"));
        v(customer_id, Col("customer_id").index().references("customers", "RESTRICT"));
        v(subtotal, Col("subtotal"));
        v(tax_amount, Col("tax_amount"));
        v(discount_amount, Col("discount_amount"));
        v(total_amount, Col("total_amount"));
        v(status, Col("status", "VARCHAR(30)"));
        v(notes, Col("notes", "TEXT"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_so_company_number", {"company_id", "order_number"}});
    }
};

struct SalesOrderItem {
    static constexpr const char* TABLE = "sales_order_items";

    std::int64_t id = 0;
    std::int64_t order_id = 0;
    std::int64_t product_id = 0;
    Decimal quantity = Decimal(1);
    Decimal invoiced_quantity;
    Decimal unit_price;
    Decimal discount_amount;
    Decimal tax_amount;
    Decimal total_amount;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(order_id, Col("order_id").index().references("sales_orders", "CASCADE"));
        v(product_id, Col("product_id").references("products", "RESTRICT"));
        v(quantity, Col("quantity"));
        v(invoiced_quantity, Col("invoiced_quantity"));
        v(unit_price, Col("unit_price"));
        v(discount_amount, Col("discount_amount"));
        v(tax_amount, Col("tax_amount"));
        v(total_amount, Col("total_amount"));
    }
};

struct SalesReturn : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "sales_returns";

    std::int64_t id = 0;
    std::int64_t financial_year_id = 0;
    QString return_number;
    Date return_date;
    std::int64_t customer_id = 0;
    std::optional<std::int64_t> sales_invoice_id;
    std::int64_t warehouse_id = 0;
    std::optional<std::int64_t> journal_entry_id;
    Decimal total_amount;
    Decimal tax_amount;
    std::optional<QString> reason;
    QString status = QStringLiteral("Confirmed");

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(financial_year_id,
          Col("financial_year_id").index().references("financial_years", "RESTRICT"));
        v(return_number, Col("return_number", "VARCHAR(50)").index());
        v(return_date, Col("return_date").index());
        v(customer_id, Col("customer_id").references("customers", "RESTRICT"));
        v(sales_invoice_id, Col("sales_invoice_id").references("sales_invoices", "SET NULL"));
        v(warehouse_id, Col("warehouse_id").references("warehouses", "RESTRICT"));
        v(journal_entry_id, Col("journal_entry_id").references("journal_entries", "SET NULL"));
        v(total_amount, Col("total_amount"));
        v(tax_amount, Col("tax_amount"));
        v(reason, Col("reason", "VARCHAR(255)"));
        v(status, Col("status", "VARCHAR(30)"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_return_company_number", {"company_id", "return_number"}});
    }
};

struct SalesReturnItem {
    static constexpr const char* TABLE = "sales_return_items";

    std::int64_t id = 0;
    std::int64_t sales_return_id = 0;
    std::int64_t product_id = 0;
    Decimal quantity = Decimal(1);
    Decimal unit_price;
    Decimal tax_amount;
    Decimal total_amount;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(sales_return_id, Col("sales_return_id").index().references("sales_returns", "CASCADE"));
        v(product_id, Col("product_id").references("products", "RESTRICT"));
        v(quantity, Col("quantity"));
        v(unit_price, Col("unit_price"));
        v(tax_amount, Col("tax_amount"));
        v(total_amount, Col("total_amount"));
    }
};

}  // namespace orv
