#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace orv {

enum class Rounding {
    HALF_UP,    // half away from zero
    HALF_EVEN,  // banker's rounding
    DOWN,       // towards zero
};

// Exact fixed-point decimal: a 128-bit integer mantissa and a decimal scale
// (value = mantissa / 10^scale). Addition, subtraction and multiplication are
// exact; division rounds to a requested number of significant digits.
// Arithmetic that would not fit in 128 bits throws std::overflow_error.
class Decimal {
public:
    __extension__ using Int = __int128;  // GCC/Clang extension; quiet under -Wpedantic
    static constexpr int MAX_SCALE = 36;
    static constexpr int DEFAULT_DIVISION_DIGITS = 28;

    constexpr Decimal() = default;
    Decimal(int value) : mantissa_(value) {}                 // NOLINT(implicit)
    Decimal(long value) : mantissa_(value) {}                // NOLINT(implicit)
    Decimal(long long value) : mantissa_(value) {}           // NOLINT(implicit)
    Decimal(unsigned value) : mantissa_(value) {}            // NOLINT(implicit)
    Decimal(unsigned long value) : mantissa_(value) {}       // NOLINT(implicit)
    Decimal(unsigned long long value) : mantissa_(value) {}  // NOLINT(implicit)

    static Decimal from_parts(Int mantissa, int scale);

    // Strict parsing: optional sign, digits with an optional point and fraction,
    // optional exponent (e/E). Surrounding blanks are not accepted.
    // parse() throws std::invalid_argument naming the text.
    static Decimal parse(std::string_view text);
    static Decimal parse(const QString& text);
    static std::optional<Decimal> try_parse(std::string_view text);
    static std::optional<Decimal> try_parse(const QString& text);
    // A literal would otherwise match string_view and QString equally well.
    static Decimal parse(const char* text) { return parse(std::string_view(text)); }
    static std::optional<Decimal> try_parse(const char* text) {
        return try_parse(std::string_view(text));
    }

    // Through the shortest text that reads back as the same double
    // (0.1 becomes exactly 0.1). Throws std::invalid_argument for NaN/infinity.
    static Decimal from_double(double value);

    Int mantissa() const { return mantissa_; }
    int scale() const { return scale_; }

    // Fixed notation with exactly scale() fraction digits: "-12.3400", "5".
    std::string to_string() const;
    QString to_qstring() const;
    // The nearest double (correctly rounded).
    double to_double() const;
    // The integer part, truncated towards zero. Throws std::overflow_error if
    // it does not fit in 64 bits.
    long long to_int64() const;

    // Rounds (or pads) to exactly `places` fraction digits.
    Decimal quantize(int places, Rounding mode = Rounding::HALF_UP) const;
    // Exact re-scaling to at least `places` digits; never loses digits.
    Decimal with_min_scale(int places) const;
    // The same value with trailing fraction zeros removed.
    Decimal normalized() const;

    // Division rounded half-even to `significant_digits` significant digits,
    // trailing zeros removed. Throws std::domain_error on division by zero.
    Decimal divide(const Decimal& divisor, int significant_digits = DEFAULT_DIVISION_DIGITS) const;

    Decimal abs() const;
    int sign() const { return mantissa_ > 0 ? 1 : (mantissa_ < 0 ? -1 : 0); }
    bool is_zero() const { return mantissa_ == 0; }
    bool is_integer() const;

    Decimal operator-() const;
    Decimal& operator+=(const Decimal& other);
    Decimal& operator-=(const Decimal& other);
    Decimal& operator*=(const Decimal& other);
    friend Decimal operator+(Decimal a, const Decimal& b) { return a += b; }
    friend Decimal operator-(Decimal a, const Decimal& b) { return a -= b; }
    friend Decimal operator*(Decimal a, const Decimal& b) { return a *= b; }
    friend Decimal operator/(const Decimal& a, const Decimal& b) { return a.divide(b); }

    // Comparison by value: 1.0 == 1.00.
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    Int mantissa_ = 0;
    int scale_ = 0;
};

}  // namespace orv
