/*
 * Implements Decimal as a signed 128-bit mantissa with a decimal scale from 0 to MAX_SCALE. The
 * helpers detect overflow with compiler builtins and round digit strings half-even. Text and
 * doubles both pass through parse_text, which turns the digits and exponent into a mantissa and
 * scale. from_parts then folds a negative scale into the mantissa and sheds trailing zeros beyond
 * MAX_SCALE. Addition aligns scales, multiplication adds them, and divide runs long division one
 * digit at a time. The mantissa is kept off its most negative value so that negation and magnitude
 * cannot overflow.
 */
#include "app/utils/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orv {

namespace {

using Int = Decimal::Int;
__extension__ using UInt = unsigned __int128;

constexpr UInt UINT_ALL_ONES = ~static_cast<UInt>(0);
constexpr Int INT_MAX_128 = static_cast<Int>(UINT_ALL_ONES >> 1);
// The most negative mantissa is excluded so that every value can be negated.
constexpr Int INT_MIN_128 = -INT_MAX_128 - 1;
constexpr int MAX_DIGITS = 38;  // 10^38 still fits below 2^127

// Builds 10^0 through 10^38 at compile time. POW10[n] serves both as a multiplier and as a divisor
// for scales up to MAX_SCALE.
constexpr std::array<UInt, MAX_DIGITS + 1> make_powers_of_ten() {
    std::array<UInt, MAX_DIGITS + 1> p{};
    p[0] = 1;
    for (int i = 1; i <= MAX_DIGITS; ++i) {
        p[i] = p[i - 1] * 10;
    }
    return p;
}
constexpr auto POW10 = make_powers_of_ten();

// Negates in unsigned arithmetic, so the absolute value of any Int is formed without signed
// overflow.
UInt magnitude(Int v) {
    return v < 0 ? UInt(0) - static_cast<UInt>(v) : static_cast<UInt>(v);
}

Int with_sign(UInt magnitude, bool negative) {
    const Int m = static_cast<Int>(magnitude);
    return negative ? -m : m;
}

// v * 10^n; false when the result leaves the mantissa range.
bool times_pow10(Int v, int n, Int& out) {
    // Zero is handled first, so any n is accepted for it, even one above MAX_DIGITS.
    if (v == 0) {
        out = 0;
        return true;
    }
    if (n > MAX_DIGITS) {
        return false;
    }
    // A product equal to INT_MIN_128 is refused too, which keeps every stored mantissa negatable.
    return !__builtin_mul_overflow(v, static_cast<Int>(POW10[n]), &out) && out != INT_MIN_128;
}

// Removes factors of ten only while scale stays above min_scale. Example: 1200 at scale 38 with
// min_scale 36 becomes 12 at scale 36 and stops there.
void strip_trailing_zeros(Int& m, int& scale, int min_scale = 0) {
    if (m == 0) {
        return;
    }
    while (scale > min_scale && m % 10 == 0) {
        m /= 10;
        --scale;
    }
}

std::string digits_of(UInt v) {
    if (v == 0) {
        return "0";
    }
    // An unsigned 128-bit value has at most 39 decimal digits, so 40 bytes suffice. Digits are
    // written from the end backwards.
    char buf[40];
    int i = 40;
    while (v != 0) {
        buf[--i] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    return std::string(buf + i, buf + 40);
}

// Half-even rounding of a digit string at a cut: keeps `keep` leading digits and
// returns their value, or none when it does not fit the mantissa.
std::optional<UInt> round_digits_half_even(const std::string& digits, std::size_t keep) {
    UInt value = 0;
    const std::size_t n = std::min(keep, digits.size());
    for (std::size_t i = 0; i < n; ++i) {
        value = value * 10 + static_cast<UInt>(digits[i] - '0');
    }
    if (keep < digits.size()) {
        const int round_digit = digits[keep] - '0';
        // sticky is set when any nonzero digit follows the rounding digit, which tells an exact
        // half apart from more than half.
        const bool sticky = digits.find_first_not_of('0', keep + 1) != std::string::npos;
        // Example: "12350" with keep 3 gives value 123, rounding digit 5 and sticky false. 123 is
        // odd, so the result is 124.
        if (round_digit > 5 || (round_digit == 5 && (sticky || (value & 1) != 0))) {
            ++value;
        }
    }
    // The bound is checked after the increment, because rounding up can add a digit.
    if (value > static_cast<UInt>(INT_MAX_128)) {
        return std::nullopt;
    }
    return value;
}

enum class ParseStatus { OK, SYNTAX, RANGE };

struct Parsed {
    ParseStatus status = ParseStatus::SYNTAX;
    Int mantissa = 0;
    int scale = 0;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads [+-]digits[.digits][(e|E)[+-]digits]. With `round_excess_scale`, values
// that need more than MAX_SCALE places are rounded half-even instead of refused.
Parsed parse_text(std::string_view text, bool round_excess_scale) {
    Parsed out;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string digits;
    std::size_t int_count = 0;
    std::size_t frac_count = 0;
    while (i < text.size() && is_digit(text[i])) {
        digits.push_back(text[i++]);
        ++int_count;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            digits.push_back(text[i++]);
            ++frac_count;
        }
    }
    // A sign or a point with no digits stays a SYNTAX result.
    if (int_count + frac_count == 0) {
        return out;
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            ++i;
        }
        if (i == text.size() || !is_digit(text[i])) {
            return out;
        }
        while (i < text.size() && is_digit(text[i])) {
            // Saturate: anything this large is out of range anyway (or zero).
            exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
            ++i;
        }
        if (exp_negative) {
            exponent = -exponent;
        }
    }
    // Any leftover character, including a blank, makes the whole text a syntax error.
    if (i != text.size()) {
        return out;
    }

    // exp10 is the power of ten of the last collected digit. Example: "1.25e1" has exponent 1 and
    // frac_count 2, so exp10 is -1 and the value is 125 × 10^-1.
    long long exp10 = exponent - static_cast<long long>(frac_count);
    const std::size_t first = digits.find_first_not_of('0');
    // All digits are zero, so the result is zero with the written scale clamped to 0..MAX_SCALE.
    // "0.000" keeps scale 3, while "0e-50" gets 36.
    if (first == std::string::npos) {
        out.status = ParseStatus::OK;
        out.scale = static_cast<int>(std::clamp<long long>(-exp10, 0, Decimal::MAX_SCALE));
        return out;
    }
    digits.erase(0, first);
    // Zeros beyond the allowed scale carry no value and are shed first. A long run of written
    // zeros therefore still parses exactly, without rounding.
    while (exp10 < -Decimal::MAX_SCALE && digits.back() == '0') {
        digits.pop_back();
        ++exp10;
    }
    UInt value = 0;
    if (exp10 < -Decimal::MAX_SCALE) {
        if (!round_excess_scale) {
            out.status = ParseStatus::RANGE;
            return out;
        }
        const long long drop = -Decimal::MAX_SCALE - exp10;
        // When drop equals the digit count, round_digits_half_even still runs with keep 0, so a
        // leading digit above 5 rounds up to one unit of the last place.
        if (drop > static_cast<long long>(digits.size())) {
            value = 0;  // below half a unit of the last place
        } else {
            const auto rounded = round_digits_half_even(digits, digits.size() - drop);
            if (!rounded) {
                out.status = ParseStatus::RANGE;
                return out;
            }
            value = *rounded;
        }
        exp10 = -Decimal::MAX_SCALE;
    } else {
        if (exp10 > 0) {
            // The length is checked before any zeros are appended. An exponent saturated at 10^9
            // is therefore refused here instead of growing the string.
            if (static_cast<long long>(digits.size()) + exp10 > MAX_DIGITS + 1) {
                out.status = ParseStatus::RANGE;
                return out;
            }
            digits.append(static_cast<std::size_t>(exp10), '0');
            exp10 = 0;
        }
        if (digits.size() > MAX_DIGITS + 1) {
            out.status = ParseStatus::RANGE;
            return out;
        }
        for (char c : digits) {
            // Tests that value * 10 + digit stays within INT_MAX_128 without computing it, so the
            // accumulation itself never overflows.
            if (value > (static_cast<UInt>(INT_MAX_128) - (c - '0')) / 10) {
                out.status = ParseStatus::RANGE;
                return out;
            }
            value = value * 10 + static_cast<UInt>(c - '0');
        }
    }
    out.status = ParseStatus::OK;
    out.mantissa = with_sign(value, negative);
    out.scale = static_cast<int>(-exp10);
    return out;
}

std::string describe(std::string_view text) {
    return "Invalid decimal value: '" + std::string(text) + "'";
}

}  // namespace

// Example: mantissa 5 at scale -2 becomes 500 at scale 0. Mantissa 0 at scale 40 becomes 0 at
// scale 36. Mantissa 1 at scale 37 has no zero to shed, so it throws.
Decimal Decimal::from_parts(Int mantissa, int scale) {
    if (mantissa == INT_MIN_128) {
        throw std::overflow_error("Decimal mantissa out of range");
    }
    if (scale < 0) {
        Int m;
        if (!times_pow10(mantissa, -scale, m)) {
            throw std::overflow_error("Decimal mantissa out of range");
        }
        mantissa = m;
        scale = 0;
    }
    // Zero needs no digits; otherwise only trailing zeros may be given up.
    if (mantissa == 0) {
        scale = std::min(scale, MAX_SCALE);
    }
    strip_trailing_zeros(mantissa, scale, MAX_SCALE);
    if (scale > MAX_SCALE) {
        throw std::overflow_error("Decimal scale out of range: " + std::to_string(scale));
    }
    Decimal d;
    d.mantissa_ = mantissa;
    d.scale_ = scale;
    return d;
}

std::optional<Decimal> Decimal::try_parse(std::string_view text) {
    const Parsed p = parse_text(text, false);
    if (p.status != ParseStatus::OK) {
        return std::nullopt;
    }
    return from_parts(p.mantissa, p.scale);
}

std::optional<Decimal> Decimal::try_parse(const QString& text) {
    return try_parse(std::string_view(text.toStdString()));
}

Decimal Decimal::parse(std::string_view text) {
    auto d = try_parse(text);
    if (!d) {
        throw std::invalid_argument(describe(text));
    }
    return *d;
}

Decimal Decimal::parse(const QString& text) {
    const std::string utf8 = text.toStdString();
    return parse(std::string_view(utf8));
}

Decimal Decimal::from_double(double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("Not a finite number");
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    if (res.ec != std::errc()) {
        throw std::invalid_argument("Not a finite number");
    }
    // Parsing with rounding lets a tiny double whose shortest text needs more than 36 places round
    // half-even, for example 1e-40 to zero. Values too large for the mantissa still throw.
    const Parsed p = parse_text(std::string_view(buf, res.ptr - buf), true);
    if (p.status != ParseStatus::OK) {
        throw std::overflow_error("Number out of decimal range: " + std::string(buf, res.ptr));
    }
    return from_parts(p.mantissa, p.scale);
}

std::string Decimal::to_string() const {
    std::string digits = digits_of(magnitude(mantissa_));
    if (scale_ > 0) {
        // Leading zeros are inserted so at least one digit stands before the point. Example:
        // mantissa -5 at scale 3 goes "5", "0005", "0.005", "-0.005".
        if (digits.size() <= static_cast<std::size_t>(scale_)) {
            digits.insert(0, static_cast<std::size_t>(scale_) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(scale_), 1, '.');
    }
    if (mantissa_ < 0) {
        digits.insert(0, 1, '-');
    }
    return digits;
}

QString Decimal::to_qstring() const {
    return QString::fromStdString(to_string());
}

double Decimal::to_double() const {
    // The text route gives the correctly rounded double; scaling by powers of
    // ten in binary would not.
    const std::string text = to_string();
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

long long Decimal::to_int64() const {
    // Signed division truncates towards zero, so -1.5 gives -1.
    const Int whole = mantissa_ / static_cast<Int>(POW10[scale_]);
    if (whole > std::numeric_limits<long long>::max() ||
        whole < std::numeric_limits<long long>::min()) {
        throw std::overflow_error("Decimal does not fit in 64 bits: " + to_string());
    }
    return static_cast<long long>(whole);
}

Decimal Decimal::quantize(int places, Rounding mode) const {
    if (places < 0 || places > MAX_SCALE) {
        throw std::invalid_argument("Decimal places out of range: " + std::to_string(places));
    }
    // Widening only multiplies by 10^(places - scale_). from_parts keeps the requested scale,
    // since places is at most MAX_SCALE.
    if (places >= scale_) {
        Int m;
        if (!times_pow10(mantissa_, places - scale_, m)) {
            throw std::overflow_error("Decimal overflow in quantize");
        }
        return from_parts(m, places);
    }
    const UInt divisor = POW10[scale_ - places];
    const UInt a = magnitude(mantissa_);
    UInt q = a / divisor;
    const UInt twice_rem = (a % divisor) * 2;  // below 2 * 10^36, no overflow
    bool up = false;
    switch (mode) {
        // Comparing twice the remainder with the divisor finds the half without fractions.
        // Example: 2.345 to 2 places gives divisor 10, q 234, remainder 5 and twice_rem 10.
        // HALF_UP then gives 2.35 and HALF_EVEN 2.34.
        case Rounding::HALF_UP:
            up = twice_rem >= divisor;
            break;
        case Rounding::HALF_EVEN:
            up = twice_rem > divisor || (twice_rem == divisor && (q & 1) != 0);
            break;
        case Rounding::DOWN:
            break;
    }
    if (up) {
        ++q;
    }
    // Rounding works on the magnitude, so every mode treats negative values as mirror images of
    // positive ones.
    return from_parts(with_sign(q, mantissa_ < 0), places);
}

// Delegates to quantize only when widening, which only multiplies and so cannot round.
Decimal Decimal::with_min_scale(int places) const {
    if (places <= scale_) {
        return *this;
    }
    return quantize(places);
}

Decimal Decimal::normalized() const {
    Int m = mantissa_;
    int s = scale_;
    strip_trailing_zeros(m, s);
    // Zero takes scale 0, so every zero normalizes to the same representation.
    if (m == 0) {
        s = 0;
    }
    return from_parts(m, s);
}

Decimal Decimal::divide(const Decimal& divisor, int significant_digits) const {
    if (divisor.mantissa_ == 0) {
        throw std::domain_error("Division by zero");
    }
    if (significant_digits < 1 || significant_digits > MAX_DIGITS) {
        throw std::invalid_argument("Significant digits out of range: " +
                                    std::to_string(significant_digits));
    }
    if (mantissa_ == 0) {
        return Decimal();
    }
    const bool negative = (mantissa_ < 0) != (divisor.mantissa_ < 0);
    const UInt ua = magnitude(mantissa_);
    const UInt ub = magnitude(divisor.mantissa_);

    // Long division of ua / ub digit by digit. The quotient's value is that
    // expansion times 10^(divisor.scale_ - scale_).
    UInt remainder = ua % ub;
    const UInt whole = ua / ub;
    // The integer part of ua / ub seeds the digit string. When it is zero nothing is stored, and
    // int_len is 0.
    std::string digits = whole == 0 ? std::string() : digits_of(whole);
    const int int_len = static_cast<int>(digits.size());
    int first_significant = whole == 0 ? -1 : 0;
    // Fraction digits of the expansion allowed before the result would need
    // more than MAX_SCALE places.
    const int max_fraction = MAX_SCALE + divisor.scale_ - scale_;

    // The number of kept digits is the smaller of what MAX_SCALE allows and significant_digits
    // counted from the first nonzero digit. It shrinks once that digit has been found.
    auto keep_end = [&] {
        int end = int_len + max_fraction;
        if (first_significant >= 0) {
            end = std::min(end, first_significant + significant_digits);
        }
        return end;
    };
    // One digit past the kept ones decides the rounding; the remainder is the sticky part.
    while (remainder != 0 && static_cast<int>(digits.size()) < keep_end() + 1) {
        // 10 * remainder may not fit 128 bits; accumulate it one addend at a time.
        UInt acc = 0;
        int digit = 0;
        // Adding remainder ten times and subtracting ub whenever acc reaches it yields the next
        // quotient digit. acc stays below 2·ub because remainder < ub.
        for (int k = 0; k < 10; ++k) {
            acc += remainder;
            if (acc >= ub) {
                acc -= ub;
                ++digit;
            }
        }
        remainder = acc;
        if (first_significant < 0 && digit != 0) {
            first_significant = static_cast<int>(digits.size());
        }
        digits.push_back(static_cast<char>('0' + digit));
    }

    int end = keep_end();
    // A division that terminated early is exact, so no rounding digit is read.
    if (remainder == 0 && static_cast<int>(digits.size()) <= end) {
        end = static_cast<int>(digits.size());  // exact
    }
    UInt kept = 0;
    for (int k = 0; k < end && k < static_cast<int>(digits.size()); ++k) {
        kept = kept * 10 + static_cast<UInt>(digits[k] - '0');
    }
    if (end < static_cast<int>(digits.size())) {
        const int round_digit = digits[end] - '0';
        const bool sticky =
            remainder != 0 || digits.find_first_not_of('0', end + 1) != std::string::npos;
        if (round_digit > 5 || (round_digit == 5 && (sticky || (kept & 1) != 0))) {
            ++kept;
        }
    }
    if (kept == 0) {
        return Decimal();
    }
    // The last kept digit's place: 10^(int_len - end) in the expansion.
    int exp10 = int_len - end + divisor.scale_ - scale_;
    // Example: 100 / 2 keeps 50, which becomes 5 with exp10 1 and is then multiplied back to 50 at
    // scale 0.
    while (kept % 10 == 0) {
        kept /= 10;
        ++exp10;
    }
    Int m = with_sign(kept, negative);
    if (exp10 >= 0) {
        if (!times_pow10(m, exp10, m)) {
            throw std::overflow_error("Decimal overflow in division");
        }
        return from_parts(m, 0);
    }
    return from_parts(m, -exp10);
}

Decimal Decimal::abs() const {
    return mantissa_ < 0 ? -*this : *this;
}

bool Decimal::is_integer() const {
    // For scale 0 the divisor is 1, so every value at that scale is an integer.
    return mantissa_ % static_cast<Int>(POW10[scale_]) == 0;
}

Decimal Decimal::operator-() const {
    Decimal d = *this;
    // Negation cannot overflow, because INT_MIN_128 is never stored.
    d.mantissa_ = -mantissa_;
    return d;
}

Decimal& Decimal::operator+=(const Decimal& other) {
    const int scale = std::max(scale_, other.scale_);
    Int a;
    Int b;
    Int sum;
    // Both mantissas are raised to the larger scale before adding. Example: 1.5 + 0.25 makes 15
    // into 150 at scale 2 and sums to 175, which is 1.75. The scale is not trimmed.
    if (!times_pow10(mantissa_, scale - scale_, a) ||
        !times_pow10(other.mantissa_, scale - other.scale_, b) ||
        __builtin_add_overflow(a, b, &sum) || sum == INT_MIN_128) {
        throw std::overflow_error("Decimal overflow in addition");
    }
    mantissa_ = sum;
    scale_ = scale;
    return *this;
}

Decimal& Decimal::operator-=(const Decimal& other) {
    return *this += -other;
}

Decimal& Decimal::operator*=(const Decimal& other) {
    Int product;
    // Scales add: 1.5 × 0.25 is 15 × 25 = 375 at scale 2, which is 0.375. from_parts throws if the
    // summed scale cannot be trimmed to MAX_SCALE.
    int scale = scale_ + other.scale_;
    if (__builtin_mul_overflow(mantissa_, other.mantissa_, &product) || product == INT_MIN_128) {
        // Trailing zeros of the operands carry no value; without them it may fit.
        const Decimal a = normalized();
        const Decimal b = other.normalized();
        scale = a.scale_ + b.scale_;
        if (__builtin_mul_overflow(a.mantissa_, b.mantissa_, &product) || product == INT_MIN_128) {
            throw std::overflow_error("Decimal overflow in multiplication");
        }
    }
    *this = from_parts(product, scale);
    return *this;
}

bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == 0;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    // Signs are compared first, so the rescaling below only compares values of the same sign. Two
    // zeros return equal here.
    if (a.sign() != b.sign()) {
        return a.sign() <=> b.sign();
    }
    Int x = a.mantissa_;
    Int y = b.mantissa_;
    // Bring both to the larger scale. If that overflows, the rescaled value is
    // the larger in magnitude, since the other one fits.
    if (a.scale_ < b.scale_ && !times_pow10(x, b.scale_ - a.scale_, x)) {
        return a.sign() > 0 ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (b.scale_ < a.scale_ && !times_pow10(y, a.scale_ - b.scale_, y)) {
        return b.sign() > 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return x <=> y;
}

}  // namespace orv
