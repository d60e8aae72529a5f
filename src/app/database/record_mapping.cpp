/*
 * Reads the decimal scale out of a column's SQL type text for the table description.
 */
#include "app/database/record_mapping.h"

namespace orv::detail {

// "NUMERIC(18, 4)" -> 4; -1 for other types.
int numeric_scale(const std::string& sql_type) {
    if (sql_type.rfind("NUMERIC(", 0) != 0) return -1;
    const auto comma = sql_type.find(',');
    // "NUMERIC(10)" has scale 0.
    if (comma == std::string::npos) return 0;
    return std::stoi(sql_type.substr(comma + 1));
}

}  // namespace orv::detail
