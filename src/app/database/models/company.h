#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"
#include "app/database/table_def.h"
#include "app/utils/date.h"

namespace orv {

// The tenant of every business record.
struct Company : TimestampMixin, SoftDeleteMixin {
    static constexpr const char* TABLE = "companies";

    std::int64_t id = 0;
    QString name;
    std::optional<QString> trade_name;
    std::optional<QString> registration_number;
    std::optional<QString> tax_identifier;  // the GSTIN
    std::optional<QString> pan;
    std::optional<QString> address_line1;
    std::optional<QString> address_line2;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> postal_code;
    QString country = QStringLiteral("India");
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> website;
    std::optional<QString> logo_path;
    std::optional<QString> stamp_path;
    std::optional<QString> signature_path;
    std::optional<QString> authorized_signatory;
    QString currency_code = QStringLiteral("INR");
    QString currency_symbol = QStringLiteral("₹");
    std::int64_t decimal_precision = 2;
    bool is_active = true;
    bool is_default = false;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(name, Col("name", "VARCHAR(200)").index().unique());
        v(trade_name, Col("trade_name", "VARCHAR(200)"));
        v(registration_number, Col("registration_number", "VARCHAR(100)"));
        v(tax_identifier, Col("tax_identifier", "VARCHAR(50)"));
        v(pan, Col("pan", "VARCHAR(50)"));
        v(address_line1, Col("address_line1", "VARCHAR(255)"));
        v(address_line2, Col("address_line2", "VARCHAR(255)"));
        v(city, Col("city", "VARCHAR(100)"));
        v(state, Col("state", "VARCHAR(100)"));
        v(postal_code, Col("postal_code", "VARCHAR(20)"));
        v(country, Col("country", "VARCHAR(100)"));
        v(phone, Col("phone", "VARCHAR(50)"));
        v(email, Col("email", "VARCHAR(100)"));
        v(website, Col("website", "VARCHAR(150)"));
        v(logo_path, Col("logo_path", "VARCHAR(500)"));
        v(stamp_path, Col("stamp_path", "VARCHAR(500)"));
        v(signature_path, Col("signature_path", "VARCHAR(500)"));
        v(authorized_signatory, Col("authorized_signatory", "VARCHAR(200)"));
        v(currency_code, Col("currency_code", "VARCHAR(10)"));
        v(currency_symbol, Col("currency_symbol", "VARCHAR(5)"));
        v(decimal_precision, Col("decimal_precision"));
        v(is_active, Col("is_active"));
        v(is_default, Col("is_default"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
};

// An accounting period in which dated vouchers are entered.
struct FinancialYear : TimestampMixin {
    static constexpr const char* TABLE = "financial_years";

    std::int64_t id = 0;
    std::int64_t company_id = 0;
    QString name;  // e.g. "2026-27"
    Date start_date;
    Date end_date;
    bool is_closed = false;
    bool is_locked = false;
    bool is_current = false;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(company_id, Col("company_id").index().references("companies", "CASCADE"));
        v(name, Col("name", "VARCHAR(50)"));
        v(start_date, Col("start_date"));
        v(end_date, Col("end_date"));
        v(is_closed, Col("is_closed"));
        v(is_locked, Col("is_locked"));
        v(is_current, Col("is_current"));
        visit_timestamps(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_company_fy_name", {"company_id", "name"}});
    }
};

// The counter behind one series of document numbers or master codes.
struct NumberSequence : TimestampMixin {
    static constexpr const char* TABLE = "number_sequences";

    std::int64_t id = 0;
    std::int64_t company_id = 0;
    std::optional<std::int64_t> financial_year_id;  // none for company-wide series
    QString voucher_type;
    QString prefix;
    QString suffix;
    std::int64_t next_number = 1;
    std::int64_t padding_zeros = 5;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(company_id, Col("company_id").index().references("companies", "CASCADE"));
        v(financial_year_id, Col("financial_year_id").references("financial_years", "SET NULL"));
        v(voucher_type, Col("voucher_type", "VARCHAR(50)"));
        v(prefix, Col("prefix", "VARCHAR(20)"));
        v(suffix, Col("suffix", "VARCHAR(20)"));
        v(next_number, Col("next_number"));
        v(padding_zeros, Col("padding_zeros"));
        visit_timestamps(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back(
            {"uq_seq_company_fy_voucher", {"company_id", "financial_year_id", "voucher_type"}});
    }
};

}  // namespace orv
