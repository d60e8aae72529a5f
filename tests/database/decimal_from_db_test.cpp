// A stored double reads back as the decimal its correctly rounded print gives,
// whichever way the reading takes.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "app/database/column_types.h"

namespace orv {
namespace {

Decimal printed(double d, int scale) {
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, scale);
    return Decimal::parse(std::string_view(buf, size_t(res.ptr - buf)));
}

TEST(DecimalFromDb, EveryDoubleReadsAsItsRoundedPrint) {
    std::mt19937_64 rng(20261215);
    std::uniform_int_distribution<std::int64_t> units(-2'000'000'000'000'000LL,
                                                      2'000'000'000'000'000LL);
    std::uniform_real_distribution<double> any(-1e9, 1e9);
    for (int scale : {0, 2, 3, 4, 8}) {
        SCOPED_TRACE(scale);
        for (int i = 0; i < 20000; ++i) {
            // Amounts as stored (whole units of the last place), anything at
            // all, and values half a unit away (the rounding boundary).
            const double pow = std::pow(10.0, scale);
            const double stored = double(units(rng) % 100'000'000'000'000LL) / pow;
            const double near_half = (double(units(rng) % 1'000'000'000LL) + 0.5) / pow;
            for (const double d : {stored, any(rng), near_half, -stored, 0.0, -0.0, 1e15, -3e13}) {
                const Decimal got = decimal_from_db(DbValue(d), scale);
                const Decimal want = printed(d, scale);
                ASSERT_EQ(got, want) << d;
                ASSERT_EQ(got.to_string(), want.to_string()) << d;
            }
        }
    }
}

}  // namespace
}  // namespace orv
