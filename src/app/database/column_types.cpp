#include "app/database/column_types.h"

#include <charconv>
#include <cmath>

namespace orv {

[[noreturn]] void throw_bad_column_value(const ColumnDef& col, const DbValue& value) {
    const QString shown =
        is_null(value) ? QStringLiteral("NULL") : value_as_text(value).value_or("?");
    throw ColumnValueError("Unreadable value in column " + col.name + ": " + shown.toStdString());
}

DbValue decimal_to_db(const Decimal& v) {
    return v.to_double();
}

Decimal decimal_from_db(const DbValue& v, int scale) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        return Decimal(static_cast<long long>(*n)).quantize(scale);
    }
    if (const auto* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d)) throw std::invalid_argument("not a finite number");
        // Printing the stored double with exactly `scale` places (correctly rounded)
        // is what gives the decimal back.
        char buf[512];
        const auto res = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::fixed, scale);
        if (res.ec != std::errc()) throw std::invalid_argument("number too large");
        return Decimal::parse(std::string_view(buf, size_t(res.ptr - buf)));
    }
    if (const auto* s = std::get_if<QString>(&v)) {
        return Decimal::parse(s->trimmed()).quantize(scale, Rounding::HALF_EVEN);
    }
    throw std::invalid_argument("not a number");
}

}  // namespace orv
