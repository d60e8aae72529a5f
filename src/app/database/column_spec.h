#pragma once

namespace orv {

// How a record declares one of its columns, next to the member that holds it:
//   v(name, Col("name", "VARCHAR(200)").index());
// The declared type may be left out where the member's type implies it
// (integers, booleans, decimals as NUMERIC(18, 4), dates, date-times).
// Nullability follows the member: std::optional<...> columns are NULL.
struct Col {
    const char* name;
    const char* type = nullptr;
    bool is_primary_key = false;
    bool is_indexed = false;
    bool is_unique = false;
    const char* fk_table = nullptr;
    const char* fk_on_delete = nullptr;
    const char* fk_column = "id";

    constexpr explicit Col(const char* column_name, const char* declared_type = nullptr)
        : name(column_name), type(declared_type) {}
    constexpr Col primary_key() const {
        Col c = *this;
        c.is_primary_key = true;
        return c;
    }
    constexpr Col index() const {
        Col c = *this;
        c.is_indexed = true;
        return c;
    }
    constexpr Col unique() const {
        Col c = *this;
        c.is_unique = true;
        return c;
    }
    constexpr Col references(const char* table, const char* on_delete = nullptr,
                             const char* column = "id") const {
        Col c = *this;
        c.fk_table = table;
        c.fk_on_delete = on_delete;
        c.fk_column = column;
        return c;
    }
};

}  // namespace orv
