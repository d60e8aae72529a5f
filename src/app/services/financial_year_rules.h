#pragma once

#include <QString>

#include "app/database/models/company.h"
#include "app/utils/date.h"

namespace orv {

// What a user reads when something dated `date` is refused because its
// year is closed.
QString closed_year_message(const FinancialYear& fy, const Date& date);

// Refuses (ValidationError) anything dated `date` in `fy` once the year is
// closed. Every path that posts a voucher, a stock movement or a document
// asks here, so no route (dialog, command line, import) writes into a
// closed year.
void require_open_year(const FinancialYear& fy, const Date& date);

}  // namespace orv
