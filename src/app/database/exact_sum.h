#pragma once

#include <string>

#include "app/database/db_value.h"
#include "app/utils/decimal.h"

namespace orv {

// An exact SQL sum of a NUMERIC(18, 4) column: the stored doubles are rounded
// to whole ten-thousandths before they are added, so the total is an integer
// count of 1/10000ths and never drifts on a large book.
inline std::string exact_sum_sql(const std::string& column) {
    return "SUM(CAST(ROUND(" + column + " * 10000) AS INTEGER))";
}

// The value of such a sum (NULL, from no rows, is zero).
inline Decimal decimal_from_e4(const DbValue& v) {
    return Decimal::from_parts(value_as_int(v).value_or(0), 4);
}

}  // namespace orv
