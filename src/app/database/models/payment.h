#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"
#include "app/database/table_def.h"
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

}  // namespace orv
