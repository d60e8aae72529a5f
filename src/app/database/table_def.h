#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct ForeignKeyDef {
    std::string table;
    std::string column = "id";
    std::string on_delete;  // "CASCADE", "SET NULL", "RESTRICT" or empty
};

struct ColumnDef {
    std::string name;
    std::string sql_type;  // exactly as declared: "VARCHAR(100)", "NUMERIC(18, 4)"
    bool nullable = false;
    bool primary_key = false;
    bool indexed = false;  // gets ix_<table>_<column>
    bool unique = false;
    int scale = -1;  // fraction digits of a NUMERIC column
    std::optional<ForeignKeyDef> foreign_key;
};

struct UniqueConstraintDef {
    std::string name;  // uq_...
    std::vector<std::string> columns;
};

// An index beyond the single-column ones (composite, covering or partial).
struct IndexDef {
    std::string name;  // ix_...
    std::vector<std::string> columns;
    bool unique = false;
    std::string where;  // partial index condition, or empty
};

// The declarative definition of one table, built from its record type.
struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<UniqueConstraintDef> uniques;
    std::vector<IndexDef> indexes;
    bool has_timestamps = false;
    bool has_soft_delete = false;
    bool has_company = false;

    const ColumnDef* column(std::string_view column_name) const;
    int column_index(std::string_view column_name) const;
    bool has_column(std::string_view column_name) const { return column(column_name) != nullptr; }
    // "a, b, c" in declaration order.
    std::string column_list(std::string_view prefix = {}) const;

    std::string create_table_sql() const;
    std::vector<std::string> create_index_sqls() const;
    std::vector<std::string> referenced_tables() const;
};

}  // namespace orv
