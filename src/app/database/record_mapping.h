#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/database/column_spec.h"
#include "app/database/column_types.h"
#include "app/database/mixins.h"
#include "app/database/session.h"
#include "app/database/table_def.h"
#include "app/utils/clock.h"

namespace orv {

// Generic mapping between a record type and its table. A record type has
//   static constexpr const char* TABLE = "...";
//   std::int64_t id = 0;                // unless the table has a composite key
//   template <class V> void visit(V& v); // v(member, Col(...)) for each column
// and optionally `static void constraints(TableDef&)` for uq_ constraints and
// extra indexes.

namespace detail {

int numeric_scale(const std::string& sql_type);

struct Describer {
    TableDef& def;
    template <class M>
    void operator()(M&, const Col& col) {
        ColumnDef c;
        c.name = col.name;
        c.sql_type = col.type ? col.type : ColumnTraits<M>::default_type;
        c.nullable = ColumnTraits<M>::nullable;
        c.primary_key = col.is_primary_key;
        c.indexed = col.is_indexed;
        c.unique = col.is_unique;
        c.scale = numeric_scale(c.sql_type);
        if (col.fk_table) {
            c.foreign_key = ForeignKeyDef{col.fk_table, col.fk_column,
                                          col.fk_on_delete ? col.fk_on_delete : ""};
        }
        def.columns.push_back(std::move(c));
    }
};

struct Writer {
    const TableDef& def;
    DbParams& out;
    bool skip_id;
    size_t index = 0;
    template <class M>
    void operator()(M& member, const Col&) {
        const ColumnDef& col = def.columns[index++];
        if (skip_id && col.primary_key && col.name == "id") return;
        out.push_back(ColumnTraits<M>::to_db(member, col));
    }
};

struct Reader {
    const TableDef& def;
    const DbRow& row;
    size_t offset;
    size_t index = 0;
    template <class M>
    void operator()(M& member, const Col&) {
        const size_t i = index++;
        ColumnTraits<M>::from_db(row[offset + i], def.columns[i], member);
    }
};

}  // namespace detail

template <class T>
const TableDef& table_def() {
    static const TableDef def = [] {
        TableDef d;
        d.name = T::TABLE;
        T probe{};
        detail::Describer describer{d};
        probe.visit(describer);
        d.has_timestamps = std::is_base_of_v<TimestampMixin, T>;
        d.has_soft_delete = std::is_base_of_v<SoftDeleteMixin, T>;
        d.has_company = d.has_column("company_id");
        if constexpr (requires(TableDef & t) { T::constraints(t); }) T::constraints(d);
        return d;
    }();
    return def;
}

// Fills `out` from the row's columns starting at `offset`, in declaration order.
template <class T>
void read_record(const DbRow& row, T& out, size_t offset = 0) {
    detail::Reader reader{table_def<T>(), row, offset};
    out.visit(reader);
}

template <class T>
T record_from_row(const DbRow& row, size_t offset = 0) {
    T out{};
    read_record(row, out, offset);
    return out;
}

template <class T>
DbParams record_values(const T& record, bool skip_id) {
    DbParams params;
    params.reserve(table_def<T>().columns.size());
    detail::Writer writer{table_def<T>(), params, skip_id};
    const_cast<T&>(record).visit(writer);  // the writer only reads the members
    return params;
}

// "SELECT <columns> FROM <table>" with the columns in declaration order.
template <class T>
const std::string& select_sql() {
    static const std::string sql = "SELECT " + table_def<T>().column_list() + " FROM " + T::TABLE;
    return sql;
}

// Inserts the record. Timestamps left unset are filled with the current UTC
// time; a zero id is assigned by the database and written back.
template <class T>
void insert_record(Session& session, T& record) {
    const TableDef& def = table_def<T>();
    if constexpr (requires { record.created_at = DateTime(); }) {
        // Tables with their own created_at (stock ledger, notifications, ...) get it too.
        const DateTime now = Clock::current()->now_utc();
        if (record.created_at == DateTime()) record.created_at = now;
        if constexpr (std::is_base_of_v<TimestampMixin, T>) {
            if (record.updated_at == DateTime()) record.updated_at = now;
        }
    }
    bool skip_id = false;
    if constexpr (requires { record.id; }) skip_id = record.id == 0;
    std::string cols;
    std::string marks;
    for (const auto& c : def.columns) {
        if (skip_id && c.primary_key && c.name == "id") continue;
        if (!cols.empty()) {
            cols += ", ";
            marks += ", ";
        }
        cols += c.name;
        marks += "?";
    }
    session.execute("INSERT INTO " + def.name + " (" + cols + ") VALUES (" + marks + ")",
                    record_values(record, skip_id));
    if constexpr (requires { record.id; }) {
        if (skip_id) record.id = session.last_insert_rowid();
    }
}

// Writes every column of the record onto the row with its id; sets updated_at.
// Returns false when no such row exists.
template <class T>
bool update_record(Session& session, T& record) {
    const TableDef& def = table_def<T>();
    if constexpr (std::is_base_of_v<TimestampMixin, T>) {
        record.updated_at = Clock::current()->now_utc();
    }
    static const std::string sql = [&def] {
        std::string s = "UPDATE " + def.name + " SET ";
        bool first = true;
        for (const auto& c : def.columns) {
            if (c.name == "id") continue;
            if (!first) s += ", ";
            first = false;
            s += c.name + " = ?";
        }
        return s + " WHERE id = ?";
    }();
    DbParams params = record_values(record, true);
    params.push_back(record.id);
    return session.execute(sql, params) > 0;
}

// Writes only the named columns of the record onto the row with its id (and
// updated_at, which it sets). SQLite rewrites the entry of every index that
// holds an assigned column, changed or not, so a posting that moves one
// counter names just that column. Returns false when no such row exists.
template <class T>
bool update_record_columns(Session& session, T& record, std::initializer_list<const char*> names) {
    const TableDef& def = table_def<T>();
    if constexpr (std::is_base_of_v<TimestampMixin, T>) {
        record.updated_at = Clock::current()->now_utc();
    }
    const DbParams all = record_values(record, true);
    std::string sql = "UPDATE " + def.name + " SET ";
    DbParams params;
    size_t i = 0;
    for (const auto& c : def.columns) {
        if (c.name == "id") continue;
        const bool named =
            std::any_of(names.begin(), names.end(), [&c](const char* n) { return c.name == n; });
        if (named || (std::is_base_of_v<TimestampMixin, T> && c.name == "updated_at")) {
            if (!params.empty()) sql += ", ";
            sql += c.name + " = ?";
            params.push_back(all.at(i));
        }
        ++i;
    }
    params.push_back(record.id);
    return session.execute(sql + " WHERE id = ?", params) > 0;
}

// Records of T matching `tail` (everything after "FROM table": WHERE, ORDER BY, LIMIT).
template <class T>
std::vector<T> select_records(Session& session, const std::string& tail,
                              const DbParams& params = {}) {
    std::vector<T> out;
    session.for_each(select_sql<T>() + " " + tail, params, [&out](const DbRow& row) {
        out.push_back(record_from_row<T>(row));
        return true;
    });
    return out;
}

template <class T>
std::optional<T> select_first(Session& session, const std::string& tail,
                              const DbParams& params = {}) {
    auto row = session.query_one(select_sql<T>() + " " + tail, params);
    if (!row) return std::nullopt;
    return record_from_row<T>(*row);
}

}  // namespace orv
