#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/session.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

// A voucher as the day book and the voucher lists show it.
struct VoucherSummary {
    std::int64_t id = 0;
    Date entry_date;
    QString entry_number;
    QString voucher_type;
    std::optional<QString> reference_number;
    std::optional<QString> narration;
    Decimal total_debit;
    Decimal total_credit;
};

// Where a page of vouchers (newest first) ends.
struct VoucherCursor {
    Date entry_date;
    std::int64_t id = 0;
};

// Up to `limit` of the company's live vouchers dated within [from, to] (an
// open end is unbounded), newest date first and, within a date, highest id
// first, starting after `after`.
std::vector<VoucherSummary> vouchers_newest_first(Session& session, std::int64_t company_id,
                                                  const std::optional<Date>& from,
                                                  const std::optional<Date>& to,
                                                  const std::optional<VoucherCursor>& after,
                                                  int limit);

// One voucher of the company (deleted ones included, so that a ledger line of
// any voucher opens).
std::optional<VoucherSummary> voucher_summary(Session& session, std::int64_t company_id,
                                              std::int64_t entry_id);

struct VoucherLineView {
    std::int64_t line_id = 0;
    std::int64_t account_id = 0;
    QString account_code;
    QString account_name;
    Decimal debit;
    Decimal credit;
    std::optional<QString> narration;
};

// The voucher's lines in the order they were posted.
std::vector<VoucherLineView> voucher_lines(Session& session, std::int64_t entry_id);

}  // namespace orv
