#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/queries/ledger_queries.h"
#include "app/database/session.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

// One journal line of an account as its ledger shows it.
struct AccountLedgerLine {
    std::int64_t line_id = 0;
    std::int64_t entry_id = 0;
    Date entry_date;
    QString entry_number;
    QString voucher_type;
    QString narration;      // the line's own, else the voucher's
    QString other_account;  // the account(s) on the other side of the voucher
    Decimal debit;
    Decimal credit;
};

// Where a page of a ledger ends: the next page starts after this line.
struct AccountLedgerCursor {
    Date entry_date;
    std::int64_t entry_id = 0;
    std::int64_t line_id = 0;
};

// Exact debit and credit of the account's lines in live, posted vouchers dated
// before `before` (opening balances not included). Whole months come from the
// monthly summary, the days of `before`'s month from the lines.
DebitCredit account_sums_before(Session& session, std::int64_t company_id, std::int64_t account_id,
                                const Date& before);

// Up to `limit` lines of the account in live, posted vouchers dated within
// [from, to], in date, voucher and line order, starting after `after`.
// Keyset paging: each page costs the same however deep into the ledger it is.
std::vector<AccountLedgerLine> account_ledger_page(Session& session, std::int64_t company_id,
                                                   std::int64_t account_id, const Date& from,
                                                   const Date& to,
                                                   const std::optional<AccountLedgerCursor>& after,
                                                   int limit);

}  // namespace orv
