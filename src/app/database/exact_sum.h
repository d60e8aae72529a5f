#pragma once

#include <string>

namespace orv {

// An exact SQL sum of a NUMERIC(18, 4) column, as an integer count of 1/10000ths.
inline std::string exact_sum_sql(const std::string& column) {
    return "SUM(CAST(ROUND(" + column + " * 10000) AS INTEGER))";
}

}  // namespace orv
