#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <QString>

#include "app/database/db_value.h"
#include "app/database/table_def.h"
#include "app/utils/date.h"
#include "app/utils/date_time.h"
#include "app/utils/decimal.h"

namespace orv {

// The storage conventions of the file, one specialisation per member type:
// integers as integers, booleans as 1/0, dates as "YYYY-MM-DD", date-times as
// UTC "YYYY-MM-DD HH:MM:SS.ffffff", decimals written as the nearest double and
// read back by printing the stored number with the column's scale.
template <class M>
struct ColumnTraits;

class ColumnValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void throw_bad_column_value(const ColumnDef& col, const DbValue& value);

template <>
struct ColumnTraits<std::int64_t> {
    static constexpr const char* default_type = "INTEGER";
    static constexpr bool nullable = false;
    static DbValue to_db(std::int64_t v, const ColumnDef&) { return v; }
    static void from_db(const DbValue& v, const ColumnDef& col, std::int64_t& out) {
        const auto n = value_as_int(v);
        if (!n) throw_bad_column_value(col, v);
        out = *n;
    }
};

template <>
struct ColumnTraits<int> {
    static constexpr const char* default_type = "INTEGER";
    static constexpr bool nullable = false;
    static DbValue to_db(int v, const ColumnDef&) { return std::int64_t(v); }
    static void from_db(const DbValue& v, const ColumnDef& col, int& out) {
        const auto n = value_as_int(v);
        if (!n) throw_bad_column_value(col, v);
        out = int(*n);
    }
};

template <>
struct ColumnTraits<bool> {
    static constexpr const char* default_type = "BOOLEAN";
    static constexpr bool nullable = false;
    static DbValue to_db(bool v, const ColumnDef&) { return std::int64_t(v ? 1 : 0); }
    static void from_db(const DbValue& v, const ColumnDef& col, bool& out) {
        const auto n = value_as_int(v);
        if (!n) throw_bad_column_value(col, v);
        out = *n != 0;
    }
};

template <>
struct ColumnTraits<QString> {
    static constexpr const char* default_type = "TEXT";
    static constexpr bool nullable = false;
    static DbValue to_db(const QString& v, const ColumnDef&) { return v; }
    static void from_db(const DbValue& v, const ColumnDef& col, QString& out) {
        auto s = value_as_text(v);
        if (!s) throw_bad_column_value(col, v);
        out = std::move(*s);
    }
};

// Decimal <-> stored double.
DbValue decimal_to_db(const Decimal& v);
Decimal decimal_from_db(const DbValue& v, int scale);

template <>
struct ColumnTraits<Decimal> {
    static constexpr const char* default_type = "NUMERIC(18, 4)";
    static constexpr bool nullable = false;
    static DbValue to_db(const Decimal& v, const ColumnDef&) { return decimal_to_db(v); }
    static void from_db(const DbValue& v, const ColumnDef& col, Decimal& out) {
        if (is_null(v)) throw_bad_column_value(col, v);
        try {
            out = decimal_from_db(v, col.scale < 0 ? 4 : col.scale);
        } catch (const std::invalid_argument&) {
            throw_bad_column_value(col, v);
        }
    }
};

template <>
struct ColumnTraits<Date> {
    static constexpr const char* default_type = "DATE";
    static constexpr bool nullable = false;
    static DbValue to_db(const Date& v, const ColumnDef&) {
        return QString::fromStdString(v.to_iso());
    }
    static void from_db(const DbValue& v, const ColumnDef& col, Date& out) {
        const auto s = value_as_text(v);
        if (s) {
            // A date column may hold a date-time written by another program: keep its date.
            if (auto d = Date::parse_iso(s->left(10));
                d && (s->size() == 10 || DateTime::parse(*s))) {
                out = *d;
                return;
            }
        }
        throw_bad_column_value(col, v);
    }
};

template <>
struct ColumnTraits<DateTime> {
    static constexpr const char* default_type = "DATETIME";
    static constexpr bool nullable = false;
    static DbValue to_db(const DateTime& v, const ColumnDef&) {
        return QString::fromStdString(v.to_storage());
    }
    static void from_db(const DbValue& v, const ColumnDef& col, DateTime& out) {
        const auto s = value_as_text(v);
        if (s) {
            if (auto dt = DateTime::parse(*s)) {
                out = *dt;
                return;
            }
        }
        throw_bad_column_value(col, v);
    }
};

template <class M>
struct ColumnTraits<std::optional<M>> {
    static constexpr const char* default_type = ColumnTraits<M>::default_type;
    static constexpr bool nullable = true;
    static DbValue to_db(const std::optional<M>& v, const ColumnDef& col) {
        if (!v) return DbNull{};
        return ColumnTraits<M>::to_db(*v, col);
    }
    static void from_db(const DbValue& v, const ColumnDef& col, std::optional<M>& out) {
        if (is_null(v)) {
            out.reset();
            return;
        }
        M m{};
        ColumnTraits<M>::from_db(v, col, m);
        out = std::move(m);
    }
};

}  // namespace orv
