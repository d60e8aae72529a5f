/*
 * Checks the fixed-point Decimal type, whose mantissa holds up to 128 bits with at most MAX_SCALE
 * decimal places. Most cases come from a tab-separated vector file in which each line names an
 * operation, its operands and the expected text. Parsing, arithmetic, comparison and double
 * conversion must all agree with that file. The hand-written tests cover strict parsing, how scale
 * carries through arithmetic, the errors each operation throws, and how rounding stops at the last
 * place a Decimal can hold.
 */
#include "app/utils/decimal.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    // Splits on every tab, so an empty field between two tabs is kept, while getline yields no
    // empty field after a final tab.
    while (std::getline(in, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

Rounding rounding_named(const std::string& name) {
    if (name == "HALF_UP") return Rounding::HALF_UP;
    if (name == "HALF_EVEN") return Rounding::HALF_EVEN;
    if (name == "DOWN") return Rounding::DOWN;
    // An unknown name throws, which fails the vector test instead of falling back to some
    // rounding.
    throw std::invalid_argument("unknown rounding " + name);
}

double read_double(const std::string& text) {
    double value = std::numeric_limits<double>::quiet_NaN();
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be consumed; on failure the value stays NaN, which never compares
    // equal.
    EXPECT_EQ(res.ptr, text.data() + text.size()) << text;
    return value;
}

// Quantizes and prints, or reports an overflow the way the vector file does.
std::string quantized_or_overflow(const Decimal& d, int places) {
    try {
        // Rounds half up to the given places; an overflow prints as OVERFLOW so it can be compared
        // with the file's text.
        return d.quantize(places, Rounding::HALF_UP).to_string();
    } catch (const std::overflow_error&) {
        return "OVERFLOW";
    }
}

Decimal D(const char* text) {
    // Throws std::invalid_argument on bad text, as the parse test shows.
    return Decimal::parse(text);
}

// Vectors written by tests/fixtures/decimal_vectors.py with Python's decimal module.
TEST(DecimalVectorsTest, AgreeWithPythonDecimal) {
    std::ifstream file(ORV_TEST_FIXTURES_DIR "/decimal_vectors.tsv");
    ASSERT_TRUE(file.is_open());
    std::map<std::string, int> seen;
    std::string line;
    int line_no = 0;
    while (std::getline(file, line)) {
        ++line_no;
        // Blank lines and lines starting with # are skipped.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto f = split_tabs(line);
        const std::string& op = f.at(0);
        SCOPED_TRACE("line " + std::to_string(line_no) + ": " + line);
        // Each operation is counted, so a file that lacks any operation fails the check after the
        // loop.
        ++seen[op];
        if (op == "parse") {
            EXPECT_EQ(D(f[1].c_str()).to_string(), f[2]);
        } else if (op == "add") {
            EXPECT_EQ((D(f[1].c_str()) + D(f[2].c_str())).to_string(), f[3]);
        } else if (op == "sub") {
            EXPECT_EQ((D(f[1].c_str()) - D(f[2].c_str())).to_string(), f[3]);
        } else if (op == "mul") {
            EXPECT_EQ((D(f[1].c_str()) * D(f[2].c_str())).to_string(), f[3]);
        } else if (op == "div") {
            EXPECT_EQ(D(f[1].c_str()).divide(D(f[2].c_str()), std::stoi(f[3])).to_string(), f[4]);
        } else if (op == "quantize") {
            EXPECT_EQ(D(f[1].c_str()).quantize(std::stoi(f[2]), rounding_named(f[3])).to_string(),
                      f[4]);
        } else if (op == "cmp") {
            // Both the three-way comparison and == must agree with the expected -1, 0 or 1.
            const auto order = D(f[1].c_str()) <=> D(f[2].c_str());
            const int expected = std::stoi(f[3]);
            EXPECT_EQ(order < 0 ? -1 : (order > 0 ? 1 : 0), expected);
            EXPECT_EQ(D(f[1].c_str()) == D(f[2].c_str()), expected == 0);
        } else if (op == "from_double") {
            const Decimal d = Decimal::from_double(read_double(f[1]));
            // normalized() strips trailing zeros before the comparison; the two quantized columns
            // hold 4 and 2 places.
            EXPECT_EQ(d.normalized().to_string(), f[2]);
            EXPECT_EQ(quantized_or_overflow(d, 4), f[3]);
            EXPECT_EQ(quantized_or_overflow(d, 2), f[4]);
        } else if (op == "to_double") {
            EXPECT_EQ(D(f[1].c_str()).to_double(), read_double(f[2]));
        } else {
            // An operation name not handled here fails the test.
            ADD_FAILURE() << "unknown operation " << op;
        }
    }
    for (const char* op :
         {"parse", "add", "sub", "mul", "div", "quantize", "cmp", "from_double", "to_double"}) {
        EXPECT_GT(seen[op], 0) << "no vectors for " << op;
    }
}

TEST(DecimalTest, ParseRejectsAnythingButPlainNumbers) {
    // Besides malformed text: a non-ASCII digit, more places than MAX_SCALE, and
    // values beyond 128 bits.
    const std::string rejected[] = {
        "",     " ",  " 1",  "1 ",  "1\n",   "+",         "-",        ".",     "-.",
        "e5",   "1e", "1e+", "1e-", "1.2.3", "--1",       "+-1",      "1,000", "1_000",
        "0x10", "1f", "nan", "NaN", "inf",   "-Infinity", "\xd9\xa1", "1e-40", std::string(40, '9'),
        "1e39",
    };
    // Forty nines exceed 128 bits, whose largest signed value has 39 digits, and 1e-40 needs more
    // places than a Decimal allows.
    for (const std::string& text : rejected) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_FALSE(Decimal::try_parse(text).has_value());
        EXPECT_FALSE(Decimal::try_parse(QString::fromStdString(text)).has_value());
        try {
            Decimal::parse(text);
            ADD_FAILURE() << "parse accepted it";
        } catch (const std::invalid_argument& e) {
            // The error message quotes the rejected text in single quotes.
            EXPECT_NE(std::string(e.what()).find("'" + text + "'"), std::string::npos);
        }
    }
    // Trailing zeros beyond MAX_SCALE carry no value and are dropped instead.
    EXPECT_EQ(D("1.50000000000000000000000000000000000000000").to_string(),
              "1.500000000000000000000000000000000000");
    EXPECT_EQ(Decimal::parse(QStringLiteral("-12.50")).to_string(), "-12.50");
}

TEST(DecimalTest, ScaleIsKeptThroughExactArithmetic) {
    EXPECT_EQ(D("1.10") + D("2.2"), D("3.3"));
    // Addition keeps the larger scale, so 1.10 + 2.2 is 3.30 with scale 2, while == compares
    // values and finds it equal to 3.3; multiplication adds the scales, 2 + 1 = 3.
    EXPECT_EQ((D("1.10") + D("2.2")).scale(), 2);
    EXPECT_EQ((D("1.10") * D("2.2")).scale(), 3);
    EXPECT_EQ(Decimal(7).scale(), 0);
    EXPECT_EQ(Decimal::from_parts(125, 2).to_string(), "1.25");
    // A negative scale multiplies, so 125 with scale -2 is 12500.
    EXPECT_EQ(Decimal::from_parts(125, -2).to_string(), "12500");
    EXPECT_EQ(D("-0.00").to_string(), "0.00");  // no negative zero
    EXPECT_EQ(D("12.3400").normalized().to_string(), "12.34");
    EXPECT_EQ(D("1200").normalized().to_string(), "1200");
    EXPECT_EQ(D("0.000").normalized().to_string(), "0");
    EXPECT_EQ(D("1.5").with_min_scale(4).to_string(), "1.5000");
    // with_min_scale pads zeros up to the given scale but never rounds away places that are
    // already there.
    EXPECT_EQ(D("1.23456").with_min_scale(2).to_string(), "1.23456");
    EXPECT_TRUE(D("5.000").is_integer());
    EXPECT_FALSE(D("-5.001").is_integer());
    EXPECT_EQ(D("-3.5").abs(), D("3.5"));
    EXPECT_EQ(D("-3.5").sign(), -1);
    EXPECT_EQ(D("0.0").sign(), 0);
    // Conversion to int64 truncates toward zero, so -2.99 gives -2, and the largest long long plus
    // 0.9 gives that largest long long.
    EXPECT_EQ(D("-2.99").to_int64(), -2);
    EXPECT_EQ(D("9223372036854775807.9").to_int64(), std::numeric_limits<long long>::max());
    EXPECT_EQ(Decimal(std::numeric_limits<long long>::min()).to_int64(),
              std::numeric_limits<long long>::min());
}

TEST(DecimalTest, OverflowAndInvalidOperationsThrow) {
    // This is the largest mantissa at scale 0; negating it is allowed, but from_parts rejects the
    // minimum Int itself, as shown below.
    const Decimal max = Decimal::from_parts(std::numeric_limits<Decimal::Int>::max(), 0);
    EXPECT_THROW(max + Decimal(1), std::overflow_error);
    EXPECT_THROW(-max - Decimal(1), std::overflow_error);
    // Adding 0.1 rescales max to scale 1, which multiplies its mantissa by 10 and no longer fits.
    EXPECT_THROW(max + D("0.1"), std::overflow_error);  // the rescaled mantissa does not fit
    EXPECT_THROW(D("1e20") * D("1e20"), std::overflow_error);
    EXPECT_THROW(D("0.000000000000000000001") * D("0.000000000000000000001"),
                 std::overflow_error);  // more than MAX_SCALE places
    // 1e37 / 0.01 is 1e39, and quantizing 1e37 to 2 places needs a mantissa of 1e39; both exceed
    // 128 bits.
    EXPECT_THROW(D("1e37").divide(D("0.01")), std::overflow_error);
    EXPECT_THROW(D("1e37").quantize(2), std::overflow_error);
    EXPECT_THROW(D("1e20").to_int64(), std::overflow_error);
    // Division by zero is a domain error, and zero places for divide or negative places for
    // quantize are invalid arguments.
    EXPECT_THROW(D("1").divide(Decimal()), std::domain_error);
    EXPECT_THROW(D("1").divide(D("3"), 0), std::invalid_argument);
    EXPECT_THROW(D("1").quantize(-1), std::invalid_argument);
    EXPECT_THROW(Decimal::from_parts(1, Decimal::MAX_SCALE + 1), std::overflow_error);
    EXPECT_THROW(Decimal::from_parts(std::numeric_limits<Decimal::Int>::min(), 0),
                 std::overflow_error);
}

TEST(DecimalTest, ProductOverflowRetriesWithoutTrailingZeros) {
    // 10^19 written with eighteen zero places: the raw mantissas multiply past
    // 128 bits, the values do not.
    const Decimal big = D("10000000000000000000.000000000000000000");
    // As written, 10^19 has mantissa 10^37 at scale 18, and 10^37 squared overflows; with the
    // trailing zeros removed, the product 10^38 fits.
    EXPECT_EQ((big * big).to_string(), "1" + std::string(38, '0'));
}

TEST(DecimalTest, DivisionNeverNeedsMoreThanMaxScalePlaces) {
    // Twenty-eight significant digits of 1/3 would need 38 places; rounding
    // stops at the last place a Decimal can hold.
    EXPECT_EQ(D("1").divide(D("3"), 38).to_string(), "0." + std::string(36, '3'));
    // 1e-21 / 3 gives fifteen 3s after 21 zeros, which fills all 36 places.
    EXPECT_EQ(D("0.000000000000000000001").divide(D("3")).to_string(),
              "0.000000000000000000000333333333333333");
    // 2e-36 / 3 is about 0.67e-36 and rounds up to the last place; 1e-36 / 3 is about 0.33e-36 and
    // rounds to zero.
    EXPECT_EQ(D("0.000000000000000000000000000000000002").divide(D("3")).to_string(),
              "0.000000000000000000000000000000000001");
    EXPECT_EQ(D("0.000000000000000000000000000000000001").divide(D("3")).to_string(), "0");
}

TEST(DecimalTest, FromDoubleUsesShortestText) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.1, "0.1"},
        {-0.0, "0"},
        {1e-40, "0.000000000000000000000000000000000000"},    // below MAX_SCALE: rounds to zero
        {1.5e-36, "0.000000000000000000000000000000000002"},  // half-even at the last place
        {2.5e-36, "0.000000000000000000000000000000000002"},
        {1e22, "10000000000000000000000"},
    };
    // The shortest text of the double is used, so 0.1 stays 0.1 rather than its longer binary
    // expansion, and -0.0 gives 0; half-even rounding at the 36th place sends both 1.5e-36 and
    // 2.5e-36 to 2e-36.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Decimal::from_double(c.value).to_string(), c.expected);
    }
    // NaN and infinity are invalid arguments, while 1e300 is a real value too large for 128 bits
    // and overflows.
    EXPECT_THROW(Decimal::from_double(std::nan("")), std::invalid_argument);
    EXPECT_THROW(Decimal::from_double(HUGE_VAL), std::invalid_argument);
    EXPECT_THROW(Decimal::from_double(1e300), std::overflow_error);
}

}  // namespace
}  // namespace orv
