#include "app/database/db_value.h"

#include <cmath>

namespace orv {

std::optional<std::int64_t> value_as_int(const DbValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(std::llround(*d));
    if (const auto* s = std::get_if<QString>(&v)) {
        bool ok = false;
        const qlonglong n = s->toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<double> value_as_double(const DbValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<QString>(&v)) {
        bool ok = false;
        const double n = s->toDouble(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<QString> value_as_text(const DbValue& v) {
    if (const auto* s = std::get_if<QString>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return QString::number(*i);
    if (const auto* d = std::get_if<double>(&v)) return QString::number(*d, 'g', 17);
    if (const auto* b = std::get_if<QByteArray>(&v)) return QString::fromUtf8(*b);
    return std::nullopt;
}

}  // namespace orv
