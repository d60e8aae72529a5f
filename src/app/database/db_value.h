#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QString>

namespace orv {

struct DbNull {
    friend bool operator==(DbNull, DbNull) { return true; }
};

// One SQLite value, as bound to a parameter or read from a column.
using DbValue = std::variant<DbNull, std::int64_t, double, QString, QByteArray>;
using DbParams = std::vector<DbValue>;

inline bool is_null(const DbValue& v) {
    return std::holds_alternative<DbNull>(v);
}

// Loose readers for query results; a NULL gives none.
std::optional<std::int64_t> value_as_int(const DbValue& v);
std::optional<double> value_as_double(const DbValue& v);
std::optional<QString> value_as_text(const DbValue& v);

// One result row.
class DbRow {
public:
    DbRow() = default;
    explicit DbRow(std::vector<DbValue> values) : values_(std::move(values)) {}
    const DbValue& operator[](size_t i) const { return values_.at(i); }
    size_t size() const { return values_.size(); }
    std::int64_t int_at(size_t i, std::int64_t fallback = 0) const {
        return value_as_int(values_.at(i)).value_or(fallback);
    }
    QString text_at(size_t i) const { return value_as_text(values_.at(i)).value_or(QString()); }
    bool null_at(size_t i) const { return is_null(values_.at(i)); }
    const std::vector<DbValue>& values() const { return values_; }

private:
    std::vector<DbValue> values_;
};

}  // namespace orv
