#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"
#include "app/database/table_def.h"
#include "app/utils/decimal.h"

namespace orv {

// What still refers to a party: the reasons it may not be deleted.
struct PartyUsage {
    std::int64_t open_documents = 0;  // invoices or bills with money due, open quotations
    std::int64_t vouchers = 0;        // journal entries posting to its ledger account
};

struct Customer : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "customers";

    std::int64_t id = 0;
    QString customer_code;
    QString name;
    std::optional<QString> company_name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> tax_number;
    std::optional<QString> pan;
    std::optional<QString> billing_address;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> postal_code;
    QString country = QStringLiteral("India");
    std::optional<QString> shipping_address;
    Decimal credit_limit;
    std::int64_t payment_terms_days = 30;
    Decimal opening_balance;  // positive: the customer owes us
    std::optional<std::int64_t> account_id;
    bool is_active = true;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(customer_code, Col("customer_code", "VARCHAR(50)").index());
        v(name, Col("name", "VARCHAR(150)").index());
        v(company_name, Col("company_name", "VARCHAR(150)"));
        v(phone, Col("phone", "VARCHAR(50)").index());
        v(email, Col("email", "VARCHAR(100)"));
        v(tax_number, Col("tax_number", "VARCHAR(50)"));
        v(pan, Col("pan", "VARCHAR(50)"));
        v(billing_address, Col("billing_address", "TEXT"));
        v(city, Col("city", "VARCHAR(100)"));
        v(state, Col("state", "VARCHAR(100)"));
        v(postal_code, Col("postal_code", "VARCHAR(20)"));
        v(country, Col("country", "VARCHAR(100)"));
        v(shipping_address, Col("shipping_address", "TEXT"));
        v(credit_limit, Col("credit_limit"));
        v(payment_terms_days, Col("payment_terms_days"));
        v(opening_balance, Col("opening_balance"));
        v(account_id, Col("account_id").references("accounts", "SET NULL"));
        v(is_active, Col("is_active"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_customer_company_code", {"company_id", "customer_code"}});
    }
};

struct Supplier : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "suppliers";

    std::int64_t id = 0;
    QString supplier_code;
    QString name;
    std::optional<QString> company_name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> tax_number;
    std::optional<QString> pan;
    std::optional<QString> address;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> postal_code;
    QString country = QStringLiteral("India");
    std::int64_t credit_terms_days = 30;
    Decimal opening_balance;  // positive: we owe the supplier
    std::optional<std::int64_t> account_id;
    bool is_active = true;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(supplier_code, Col("supplier_code", "VARCHAR(50)").index());
        v(name, Col("name", "VARCHAR(150)").index());
        v(company_name, Col("company_name", "VARCHAR(150)"));
        v(phone, Col("phone", "VARCHAR(50)").index());
        v(email, Col("email", "VARCHAR(100)"));
        v(tax_number, Col("tax_number", "VARCHAR(50)"));
        v(pan, Col("pan", "VARCHAR(50)"));
        v(address, Col("address", "TEXT"));
        v(city, Col("city", "VARCHAR(100)"));
        v(state, Col("state", "VARCHAR(100)"));
        v(postal_code, Col("postal_code", "VARCHAR(20)"));
        v(country, Col("country", "VARCHAR(100)"));
        v(credit_terms_days, Col("credit_terms_days"));
        v(opening_balance, Col("opening_balance"));
        v(account_id, Col("account_id").references("accounts", "SET NULL"));
        v(is_active, Col("is_active"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_supplier_company_code", {"company_id", "supplier_code"}});
    }
};

}  // namespace orv
