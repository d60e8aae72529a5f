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
        // Nearly every stored amount lies within a hair of a whole unit of its
        // last place, far from any rounding boundary: that unit is what the
        // correctly rounded print below gives, so it is taken at once (the
        // product's error stays below 2e-4 of a unit while it is under 1e12).
        static constexpr double POWERS[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
        if (scale >= 0 && scale <= 8) {
            const double units = *d * POWERS[scale];
            if (std::fabs(units) < 1e12) {
                const double whole = std::nearbyint(units);
                if (std::fabs(units - whole) < 1e-3) {
                    return Decimal::from_parts(static_cast<std::int64_t>(whole), scale);
                }
            }
        }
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
