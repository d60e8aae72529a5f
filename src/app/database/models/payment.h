#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"
#include "app/database/table_def.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

struct BankAccount : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "bank_accounts";

    std::int64_t id = 0;
    QString account_name;
    QString bank_name;
    QString account_number;
    std::optional<QString> ifsc_swift_code;
    std::optional<QString> branch;
    Decimal opening_balance;  // may be negative (overdraft)
    Decimal current_balance;  // opening + receipts - payments through this bank
    std::int64_t ledger_account_id = 0;
    bool is_default = false;
    bool is_active = true;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(account_name, Col("account_name", "VARCHAR(150)"));
        v(bank_name, Col("bank_name", "VARCHAR(100)"));
        v(account_number, Col("account_number", "VARCHAR(50)").index());
        v(ifsc_swift_code, Col("ifsc_swift_code", "VARCHAR(50)"));
        v(branch, Col("branch", "VARCHAR(100)"));
        v(opening_balance, Col("opening_balance"));
        v(current_balance, Col("current_balance"));
        v(ledger_account_id, Col("ledger_account_id").references("accounts", "RESTRICT"));
        v(is_default, Col("is_default"));
        v(is_active, Col("is_active"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_bank_company_accno", {"company_id", "account_number"}});
    }
};

// A receipt from a customer or a payment to a supplier.
struct Payment : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "payments";

    std::int64_t id = 0;
    std::int64_t financial_year_id = 0;
    QString payment_number;
    Date payment_date;
    QString payment_type;  // "Receipt" or "Payment"
    QString payment_method = QStringLiteral("Cash");
    std::optional<QString> reference_number;
    std::optional<QString> party_type;  // "Customer" or "Supplier"
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> supplier_id;
    std::optional<std::int64_t> bank_account_id;  // none: cash
    std::optional<std::int64_t> journal_entry_id;
    Decimal amount;
    Decimal unallocated_amount;  // what settled no document (an advance)
    bool is_reconciled = false;
    std::optional<Date> reconciled_date;
    std::optional<QString> notes;
    std::optional<std::int64_t> created_by_user_id;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(financial_year_id,
          Col("financial_year_id").index().references("financial_years", "RESTRICT"));
        v(payment_number, Col("payment_number", "VARCHAR(50)").index());
        v(payment_date, Col("payment_date").index());
        v(payment_type, Col("payment_type", "VARCHAR(20)").index());
        v(payment_method, Col("payment_method", "VARCHAR(30)"));
        v(reference_number, Col("reference_number", "VARCHAR(100)"));
        v(party_type, Col("party_type", "VARCHAR(20)"));
        v(customer_id, Col("customer_id").references("customers", "SET NULL"));
        v(supplier_id, Col("supplier_id").references("suppliers", "SET NULL"));
        v(bank_account_id, Col("bank_account_id").references("bank_accounts", "SET NULL"));
        v(journal_entry_id, Col("journal_entry_id").references("journal_entries", "SET NULL"));
        v(amount, Col("amount"));
        v(unallocated_amount, Col("unallocated_amount"));
        v(is_reconciled, Col("is_reconciled"));
        v(reconciled_date, Col("reconciled_date"));
        v(notes, Col("notes", "TEXT"));
        v(created_by_user_id, Col("created_by_user_id").references("users", "SET NULL"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_pay_company_number", {"company_id", "payment_number"}});
        // A day's receipts and payments are summed without visiting the rows.
        t.indexes.push_back(
            {"ix_payments_company_date",
             {"company_id", "payment_date", "is_deleted", "payment_type", "amount"}});
        // The few receipts and payments with a part not allocated to documents:
        // it settles the parties' opening balances on the lists and the ageing.
        t.indexes.push_back(
            {"ix_payments_unallocated",
             {"company_id", "payment_type", "customer_id", "supplier_id", "unallocated_amount"},
             false,
             "is_deleted = 0 AND unallocated_amount > 0"});
    }
};

struct PaymentAllocation : TimestampMixin {
    static constexpr const char* TABLE = "payment_allocations";

    std::int64_t id = 0;
    std::int64_t payment_id = 0;
    std::optional<std::int64_t> sales_invoice_id;
    std::optional<std::int64_t> purchase_invoice_id;
    Decimal allocated_amount;  // always above zero

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(payment_id, Col("payment_id").index().references("payments", "CASCADE"));
        v(sales_invoice_id,
          Col("sales_invoice_id").index().references("sales_invoices", "CASCADE"));
        v(purchase_invoice_id,
          Col("purchase_invoice_id").index().references("purchase_invoices", "CASCADE"));
        v(allocated_amount, Col("allocated_amount"));
        visit_timestamps(v);
    }
};

}  // namespace orv
