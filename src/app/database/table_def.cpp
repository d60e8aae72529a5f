#include "app/database/table_def.h"

#include <algorithm>

namespace orv {

const ColumnDef* TableDef::column(std::string_view column_name) const {
    for (const auto& c : columns) {
        if (c.name == column_name) return &c;
    }
    return nullptr;
}

int TableDef::column_index(std::string_view column_name) const {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == column_name) return int(i);
    }
    return -1;
}

std::string TableDef::column_list(std::string_view prefix) const {
    std::string out;
    for (const auto& c : columns) {
        if (!out.empty()) out += ", ";
        out += prefix;
        out += c.name;
    }
    return out;
}

namespace {
std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += ", ";
        out += i;
    }
    return out;
}
}  // namespace

std::string TableDef::create_table_sql() const {
    std::vector<std::string> parts;
    std::vector<std::string> pk;
    for (const auto& c : columns) {
        parts.push_back(c.name + " " + c.sql_type + (c.nullable ? "" : " NOT NULL"));
        if (c.primary_key) pk.push_back(c.name);
    }
    if (!pk.empty()) parts.push_back("PRIMARY KEY (" + join(pk) + ")");
    for (const auto& c : columns) {
        if (c.unique && !c.indexed) parts.push_back("UNIQUE (" + c.name + ")");
    }
    for (const auto& u : uniques) {
        parts.push_back("CONSTRAINT " + u.name + " UNIQUE (" + join(u.columns) + ")");
    }
    for (const auto& c : columns) {
        if (!c.foreign_key) continue;
        std::string fk = "FOREIGN KEY(" + c.name + ") REFERENCES " + c.foreign_key->table + " (" +
                         c.foreign_key->column + ")";
        if (!c.foreign_key->on_delete.empty()) fk += " ON DELETE " + c.foreign_key->on_delete;
        parts.push_back(fk);
    }
    std::string sql = "CREATE TABLE " + name + " (\n\t";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) sql += ", \n\t";
        sql += parts[i];
    }
    sql += "\n)";
    return sql;
}

std::vector<std::string> TableDef::create_index_sqls() const {
    std::vector<std::string> out;
    for (const auto& c : columns) {
        if (!c.indexed) continue;
        out.push_back(std::string("CREATE ") + (c.unique ? "UNIQUE " : "") +
                      "INDEX IF NOT EXISTS ix_" + name + "_" + c.name + " ON " + name + " (" +
                      c.name + ")");
    }
    for (const auto& ix : indexes) {
        std::string sql = std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") +
                          "INDEX IF NOT EXISTS " + ix.name + " ON " + name + " (" +
                          join(ix.columns) + ")";
        if (!ix.where.empty()) sql += " WHERE " + ix.where;
        out.push_back(sql);
    }
    return out;
}

std::vector<std::string> TableDef::referenced_tables() const {
    std::vector<std::string> out;
    for (const auto& c : columns) {
        if (c.foreign_key && c.foreign_key->table != name &&
            std::find(out.begin(), out.end(), c.foreign_key->table) == out.end()) {
            out.push_back(c.foreign_key->table);
        }
    }
    return out;
}

}  // namespace orv
