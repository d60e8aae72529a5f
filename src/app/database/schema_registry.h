#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/database/record_mapping.h"
#include "app/database/table_def.h"

namespace orv {

// Data derived from the books and kept up to date by triggers or by the
// services (summaries that make reports fast). Created after the tables; when
// its table is new (a file from an earlier version or another program) it is
// filled from the books at once.
struct DerivedStructure {
    std::string table;
    std::vector<std::string> create_sql;   // idempotent (IF NOT EXISTS)
    std::vector<std::string> rebuild_sql;  // fills it from the books
    // Optional: one row, non-zero when the summary's totals differ from the books'.
    std::string drift_sql;
};

// Every table the program knows. Each domain adds its record types in
// register_all_tables(); init_db() creates what is missing.
class SchemaRegistry {
public:
    static SchemaRegistry& instance();

    void add(const TableDef& table);  // idempotent by table name
    template <class T>
    void add() {
        add(table_def<T>());
    }

    void add_derived(const DerivedStructure& derived);  // idempotent by table name
    std::vector<DerivedStructure> derived() const;

    const TableDef* find(const std::string& name) const;
    // Referenced tables come before the tables that reference them.
    std::vector<const TableDef*> tables_in_dependency_order() const;
    std::vector<const TableDef*> tables() const;

private:
    mutable std::mutex mutex_;
    std::vector<const TableDef*> tables_;
    std::vector<DerivedStructure> derived_;
};

// Registers every record type of the data model (see models/model_registry.cpp).
void register_all_tables();

}  // namespace orv
