#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/session.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

// A live account of the company with what the statements show of it.
struct LedgerAccount {
    std::int64_t id = 0;
    QString code;
    QString name;
    QString group;   // the group's name; empty without a group
    QString nature;  // the group's nature; empty without a group
    Decimal opening_debit;
    Decimal opening_credit;
    QString group_sub_type;  // "Sales Income", "Purchase Expense" for the direct groups
};

struct DebitCredit {
    Decimal debit;
    Decimal credit;
};

// The company's live accounts, by id.
std::vector<LedgerAccount> ledger_accounts(Session& session, std::int64_t company_id);

// Exact debit and credit sums per account over the journal lines of live,
// posted vouchers dated within [from, to] (an open end is unbounded). Whole
// months come from the monthly summary, the ragged ends from the lines.
std::map<std::int64_t, DebitCredit> posted_sums_by_account(Session& session,
                                                           std::int64_t company_id,
                                                           std::optional<Date> from,
                                                           std::optional<Date> to);

struct NatureSums {
    QString nature;  // "Income" or "Expense"
    Decimal debit;
    Decimal credit;
};

// All-time debit and credit of the live income and expense accounts, per nature
// (only the natures that have postings appear).
std::vector<NatureSums> income_and_expense_sums(Session& session, std::int64_t company_id);

}  // namespace orv
