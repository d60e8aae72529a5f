#include "support/table_rows.h"

#include "app/database/schema_registry.h"

namespace orv::test {

std::map<std::string, std::int64_t> rows_per_table(Session& session) {
    std::map<std::string, std::int64_t> rows;
    auto count = [&](const std::string& table) {
        // The names come from our own schema, never from input.
        rows[table] = value_as_int(session.scalar("SELECT count(*) FROM " + table)).value_or(-1);
    };
    for (const TableDef* table : SchemaRegistry::instance().tables()) count(table->name);
    for (const auto& derived : SchemaRegistry::instance().derived()) count(derived.table);
    return rows;
}

}  // namespace orv::test
