#include "app/database/column_lengths.h"

#include <charconv>
#include <string>

#include "app/database/schema_registry.h"

namespace orv {

std::optional<int> declared_text_length(std::string_view table, std::string_view column) {
    auto& registry = SchemaRegistry::instance();
    if (registry.tables().empty()) register_all_tables();
    const TableDef* def = registry.find(std::string(table));
    const ColumnDef* col = def ? def->column(column) : nullptr;
    if (!col) return std::nullopt;
    const std::string& type = col->sql_type;
    const auto open = type.find('(');
    const auto close = type.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    const std::string_view head(type.data(), open);
    if (head != "VARCHAR" && head != "CHAR") return std::nullopt;
    int length = 0;
    const auto [end, error] = std::from_chars(type.data() + open + 1, type.data() + close, length);
    if (error != std::errc() || end != type.data() + close || length <= 0) return std::nullopt;
    return length;
}

}  // namespace orv
