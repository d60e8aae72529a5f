#include "app/services/financial_year_rules.h"

#include "app/services/validation_error.h"
#include "app/utils/formatters.h"

namespace orv {

QString closed_year_message(const FinancialYear& fy, const Date& date) {
    return QStringLiteral(
               "The financial year %1 is closed. Reopen it in Settings to post entries dated %2.")
        .arg(fy.name, format_date(date, QStringLiteral("%d %b %Y")));
}

void require_open_year(const FinancialYear& fy, const Date& date) {
    if (fy.is_closed) throw ValidationError(closed_year_message(fy, date));
}

}  // namespace orv
