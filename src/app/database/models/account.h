#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"
#include "app/database/table_def.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

struct AccountGroup : TimestampMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "account_groups";

    std::int64_t id = 0;
    QString name;
    std::optional<QString> code;
    std::optional<std::int64_t> parent_id;
    QString nature;  // an AccountType text
    std::optional<QString> sub_type;
    bool is_system = false;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(name, Col("name", "VARCHAR(100)"));
        v(code, Col("code", "VARCHAR(50)"));
        v(parent_id, Col("parent_id").references("account_groups", "CASCADE"));
        v(nature, Col("nature", "VARCHAR(20)"));
        v(sub_type, Col("sub_type", "VARCHAR(50)"));
        v(is_system, Col("is_system"));
        visit_timestamps(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_group_company_name", {"company_id", "name"}});
    }
};

struct Account : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "accounts";

    std::int64_t id = 0;
    QString code;
    QString name;
    std::int64_t group_id = 0;
    std::optional<QString> description;
    Decimal opening_debit;
    Decimal opening_credit;
    Decimal current_debit;   // sum of every debit posted to the account
    Decimal current_credit;  // sum of every credit posted to the account
    bool is_active = true;
    bool is_system = false;
    bool is_reconciled = false;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(code, Col("code", "VARCHAR(50)").index());
        v(name, Col("name", "VARCHAR(150)").index());
        v(group_id, Col("group_id").index().references("account_groups", "RESTRICT"));
        v(description, Col("description", "VARCHAR(255)"));
        v(opening_debit, Col("opening_debit"));
        v(opening_credit, Col("opening_credit"));
        v(current_debit, Col("current_debit"));
        v(current_credit, Col("current_credit"));
        v(is_active, Col("is_active"));
        v(is_system, Col("is_system"));
        v(is_reconciled, Col("is_reconciled"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_account_company_code", {"company_id", "code"}});
        t.uniques.push_back({"uq_account_company_name", {"company_id", "name"}});
    }
};

struct JournalEntry : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "journal_entries";

    std::int64_t id = 0;
    std::int64_t financial_year_id = 0;
    QString entry_number;
    Date entry_date;
    QString voucher_type;
    std::optional<QString> reference_number;
    std::optional<QString> narration;
    Decimal total_debit;
    Decimal total_credit;
    bool is_posted = true;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(financial_year_id,
          Col("financial_year_id").index().references("financial_years", "RESTRICT"));
        v(entry_number, Col("entry_number", "VARCHAR(50)").index());
        v(entry_date, Col("entry_date").index());
        v(voucher_type, Col("voucher_type", "VARCHAR(50)").index());
        v(reference_number, Col("reference_number", "VARCHAR(100)"));
        v(narration, Col("narration", "TEXT"));
        v(total_debit, Col("total_debit"));
        v(total_credit, Col("total_credit"));
        v(is_posted, Col("is_posted"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_entry_company_number", {"company_id", "entry_number"}});
        // Period reports read an account's lines by entry date.
        t.indexes.push_back({"ix_journal_entries_company_date", {"company_id", "entry_date"}});
    }
};

struct JournalLine {
    static constexpr const char* TABLE = "journal_lines";

    std::int64_t id = 0;
    std::int64_t entry_id = 0;
    std::int64_t account_id = 0;
    Decimal debit;
    Decimal credit;
    std::optional<QString> narration;
    std::optional<QString> party_type;  // "Customer" or "Supplier"
    std::optional<std::int64_t> party_id;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(entry_id, Col("entry_id").index().references("journal_entries", "CASCADE"));
        v(account_id, Col("account_id").index().references("accounts", "RESTRICT"));
        v(debit, Col("debit"));
        v(credit, Col("credit"));
        v(narration, Col("narration", "VARCHAR(255)"));
        v(party_type, Col("party_type", "VARCHAR(20)"));
        v(party_id, Col("party_id"));
    }
};

}  // namespace orv
