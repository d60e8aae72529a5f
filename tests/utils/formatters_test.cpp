/*
 * Checks the text formatters on fixed inputs. Currency is grouped Indian-style or in threes and
 * rounded half away from zero. Quantities are rounded half to even and their trailing zeros
 * trimmed. ISO date text and Date or DateTime values go through strftime-style patterns, rupee
 * amounts are spelled out in Indian words, and byte counts are shown in binary units. Decimal
 * inputs come from Decimal::parse. The double overloads are expected to work from the number's
 * shortest decimal text, so 2.675 rounds as written.
 */
#include "app/utils/formatters.h"

#include <optional>

#include <gtest/gtest.h>

namespace orv {
namespace {

// Parses the decimal text so the cases enter exactly, without passing through binary floating
// point.
Decimal D(const char* text) {
    return Decimal::parse(text);
}

TEST(FormatCurrencyTest, GroupsRoundsAndSigns) {
    // Indian grouping keeps the last three digits and then pairs (12,34,567); the other mode
    // groups by threes. Rounding is half away from zero. -0.004 becomes zero and loses its sign,
    // -0.005 becomes -0.01, and 99999.995 carries to 100000.00, which gains a lakh group. The
    // minus goes before the symbol, and one space follows the symbol even when the symbol is
    // empty. A missing amount prints as zero.
    const struct {
        std::optional<Decimal> amount;
        QString symbol;
        int places;
        bool indian;
        QString expected;
    } cases[] = {
        {D("999"), "₹", 2, true, "₹ 999.00"},
        {D("1000"), "₹", 2, true, "₹ 1,000.00"},
        {D("100000"), "₹", 2, true, "₹ 1,00,000.00"},
        {D("1234567"), "₹", 2, false, "₹ 1,234,567.00"},
        {D("1234567"), "₹", 2, true, "₹ 12,34,567.00"},
        {D("12345678901"), "₹", 2, true, "₹ 12,34,56,78,901.00"},
        {D("12345678901"), "₹", 2, false, "₹ 12,345,678,901.00"},
        {D("152430.5"), "₹", 2, true, "₹ 1,52,430.50"},
        {D("-1234.5"), "₹", 2, true, "-₹ 1,234.50"},
        {D("-0.004"), "₹", 2, true, "₹ 0.00"},
        {D("-0.005"), "₹", 2, true, "-₹ 0.01"},  // half away from zero
        {D("2.345"), "₹", 2, true, "₹ 2.35"},
        {D("99999.995"), "₹", 2, true, "₹ 1,00,000.00"},  // the carry opens a new group
        {D("5"), "", 2, true, " 5.00"},
        {D("1234.5"), "₹", 0, true, "₹ 1,235"},
        {D("-1234.5678"), "Rs.", 3, true, "-Rs. 1,234.568"},
        {D("0.5"), "$", 0, false, "$ 1"},
        {std::nullopt, "₹", 2, true, "₹ 0.00"},
    };
    // Each row is labelled with its expected text so a failing case can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(format_currency(c.amount, c.symbol, c.places, c.indian), c.expected)
            << c.expected.toStdString();
    }
}

TEST(FormatCurrencyTest, NumbersEnterThroughTheirShortestText) {
    EXPECT_EQ(format_currency(2.675), "₹ 2.68");  // binary 2.67499999... would give 2.67
    EXPECT_EQ(format_currency(1.005), "₹ 1.01");
    EXPECT_EQ(format_currency(-1234.5), "-₹ 1,234.50");
    EXPECT_EQ(format_currency(100000), "₹ 1,00,000.00");
    // The integer overloads take the same symbol, places and grouping flag as the Decimal one;
    // false here selects groups of three.
    EXPECT_EQ(format_currency(1234567LL, QStringLiteral("₹"), 2, false), "₹ 1,234,567.00");
    // An empty symbol still leaves the minus and the separating space in place.
    EXPECT_EQ(format_currency(-5L, QString()), "- 5.00");
    EXPECT_EQ(format_currency(D("10.1")), "₹ 10.10");
}

TEST(FormatQuantityTest, WholeNumbersPlainOthersHalfEvenTrimmed) {
    // Quantities round half to even: 2.345 gives 2.34 while 2.355 gives 2.36, -1.25 at one place
    // gives -1.2 and -1.35 gives -1.4, and 2.5 at no places gives 2. Trailing zeros and a bare
    // point are dropped, so 5.0000 prints 5. There is no digit grouping (1000 stays 1000). A unit
    // follows after one space only when it is non-empty, and a missing quantity prints 0.
    const struct {
        std::optional<Decimal> qty;
        int places;
        QString unit;
        QString expected;
    } cases[] = {
        {D("2.345"), 2, "", "2.34"},        {D("2.355"), 2, "", "2.36"},
        {D("3.10"), 2, "PCS", "3.1 PCS"},   {D("5.0000"), 2, "", "5"},
        {D("1000"), 2, "", "1000"},         {D("1000.00"), 2, "KG", "1000 KG"},
        {D("2.50"), 2, "", "2.5"},          {D("2.004"), 2, "", "2"},
        {D("-1.25"), 1, "", "-1.2"},        {D("-1.35"), 1, "", "-1.4"},
        {D("0.001"), 2, "", "0"},           {D("2.5"), 0, "", "2"},
        {D("1.23456"), 4, "L", "1.2346 L"}, {std::nullopt, 2, "", "0"},
        {std::nullopt, 2, "PCS", "0 PCS"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_quantity(c.qty, c.places, c.unit), c.expected) << c.expected.toStdString();
    }
    // The shortest text of the double 2.675 is "2.675", an exact tie, which rounds to the even
    // 2.68.
    EXPECT_EQ(format_quantity(2.675), "2.68");
    // 0.1 + 0.2 is 0.30000000000000004 as a double. Rounded to two places that is 0.30, trimmed to
    // 0.3.
    EXPECT_EQ(format_quantity(0.1 + 0.2), "0.3");
    EXPECT_EQ(format_quantity(12, 2, QStringLiteral("BOX")), "12 BOX");
    EXPECT_EQ(format_quantity(-7LL), "-7");
    EXPECT_EQ(format_quantity(3L), "3");
}

TEST(FormatDateTest, ReadsIsoTextAndUsesItsDate) {
    // The text is read only if it begins with a valid yyyy-mm-dd and either ends there or
    // continues after one separator character with a time. The rows show what the time may hold:
    // hours with optional minutes and seconds, a fraction of exactly three or six digits, and an
    // optional ±hh:mm offset up to 23 hours. Any other text is returned unchanged, including an
    // invalid day or hour, Z, a colon-less offset or trailing blanks.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"2026-04-01T10:00:00", "01-04-2026"},
        {"2026-04-01", "01-04-2026"},
        {"2026-04-01 10:00", "01-04-2026"},
        {"2026-04-01T10", "01-04-2026"},
        {"2026-04-01T23:59:59.123", "01-04-2026"},
        {"2026-04-01 23:59:59.123456", "01-04-2026"},
        {"2026-04-01T23:00:00+05:30", "01-04-2026"},  // no zone conversion
        {"2026-04-01T23:00:00.000000-08:00", "01-04-2026"},
        {"2026-04-01_10:00", "01-04-2026"},  // any one character separates
        // Unreadable texts come back as they are.
        {"not a date", "not a date"},
        {"", ""},
        {"2026-4-1", "2026-4-1"},
        {"01-04-2026", "01-04-2026"},
        {"2026-02-30", "2026-02-30"},
        {"2026-04-01 ", "2026-04-01 "},
        {"2026-04-01T25:00", "2026-04-01T25:00"},
        {"2026-04-01T10:00:00.12", "2026-04-01T10:00:00.12"},
        {"2026-04-01T10:00:00.1234", "2026-04-01T10:00:00.1234"},
        {"2026-04-01T10:00:00Z", "2026-04-01T10:00:00Z"},
        {"2026-04-01T10:00:00+0530", "2026-04-01T10:00:00+0530"},
        {"2026-04-01T10:00:00+24:00", "2026-04-01T10:00:00+24:00"},
        {"2026-04-01T10:00:00.", "2026-04-01T10:00:00."},
        {"2026-04-01T1000", "2026-04-01T1000"},
    };
    // Rows are labelled with the input text, since many rows expect the input back.
    for (const auto& c : cases) {
        EXPECT_EQ(format_date(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(FormatDateTest, DatesDateTimesAndPatterns) {
    EXPECT_EQ(format_date(Date(2026, 1, 5)), "05-01-2026");
    EXPECT_EQ(format_date(std::optional<Date>()), "");
    // %b gives the English three-letter month abbreviation.
    EXPECT_EQ(format_date(Date(2026, 9, 30), QStringLiteral("%d %b %Y")), "30 Sep 2026");
    // %Y pads years below 1000 to four digits.
    EXPECT_EQ(format_date(std::optional(Date(33, 12, 1)), QStringLiteral("%Y/%m/%d")),
              "0033/12/01");
    // A date-time contributes its date only.
    EXPECT_EQ(format_date(DateTime(Date(2026, 1, 5), 13, 7), QStringLiteral("%d-%m-%Y %H:%M")),
              "05-01-2026 00:00");
    // Date text is parsed first and then printed through the given pattern.
    EXPECT_EQ(format_date(QStringLiteral("2026-12-25T18:30:00"), QStringLiteral("%b %d")),
              "Dec 25");
}

TEST(FormatDateTimeTest, TwelveHourClockAndPatterns) {
    const Date day(2026, 1, 5);
    const struct {
        DateTime dt;
        QString fmt;
        QString expected;
    } cases[] = {
        {DateTime(day, 13, 7), "%d-%m-%Y %I:%M %p", "05-01-2026 01:07 PM"},
        {DateTime(day, 0, 0), "%d-%m-%Y %I:%M %p", "05-01-2026 12:00 AM"},
        {DateTime(day, 0, 59), "%I:%M %p", "12:59 AM"},
        {DateTime(day, 12, 0), "%I:%M %p", "12:00 PM"},
        {DateTime(day, 11, 59), "%I:%M %p", "11:59 AM"},
        {DateTime(day, 23, 59, 58), "%H:%M:%S %p", "23:59:58 PM"},
        {DateTime(day, 9, 5, 3), "%Y%m%d-%H%M%S", "20260105-090503"},
        {DateTime(day, 9, 5), "%x %% 100% %", "%x %% 100% %"},  // not pattern letters: copied
        {DateTime(day, 9, 5), "%b", "Jan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_datetime(c.dt, c.fmt), c.expected) << c.expected.toStdString();
        // format_pattern must give the same text as format_datetime for every pattern.
        EXPECT_EQ(format_pattern(c.dt, c.fmt), c.expected);
    }
    // Without a pattern the form is dd-mm-yyyy, then a 12-hour time with AM or PM.
    EXPECT_EQ(format_datetime(DateTime(day, 13, 7)), "05-01-2026 01:07 PM");
    EXPECT_EQ(format_datetime(std::optional<DateTime>()), "");
    // Parsed text keeps its wall-clock time: 00:30 with a +05:30 offset still prints 12:30 AM, a
    // date alone means midnight, and unreadable text comes back unchanged.
    EXPECT_EQ(format_datetime(QStringLiteral("2026-04-01T00:30:00+05:30")), "01-04-2026 12:30 AM");
    EXPECT_EQ(format_datetime(QStringLiteral("2026-04-01 18:45:10.123456")), "01-04-2026 06:45 PM");
    EXPECT_EQ(format_datetime(QStringLiteral("2026-04-01")), "01-04-2026 12:00 AM");
    EXPECT_EQ(format_datetime(QStringLiteral("yesterday")), "yesterday");
    const QString months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Covers all twelve month abbreviations, January to December.
    for (unsigned m = 1; m <= 12; ++m) {
        EXPECT_EQ(format_date(Date(2026, m, 1), QStringLiteral("%b")), months[m - 1]);
    }
}

TEST(WordsTest, IndianNumberingInRupeesAndPaise) {
    // Amounts round to paise half to even (0.125 gives 12 paise, 0.135 gives 14, 1.995 gives
    // exactly 2.00), and the sign is dropped. Rupees are spelled in crore, lakh, thousand and
    // hundred, with "and" only between hundreds and the final two digits. Paise follow as "and N
    // Paise" only when non-zero. The crore count is itself spelled in the same system, so 10^14
    // reads One Crore Crore.
    const struct {
        const char* amount;
        const char* words;
    } cases[] = {
        {"152430.50",
         "Rupees One Lakh Fifty Two Thousand Four Hundred and Thirty and Fifty Paise Only"},
        {"0.50", "Rupees Zero and Fifty Paise Only"},
        {"100000000", "Rupees Ten Crore Only"},
        {"1500000000", "Rupees One Hundred and Fifty Crore Only"},
        {"1005", "Rupees One Thousand Five Only"},
        {"-250", "Rupees Two Hundred and Fifty Only"},
        {"1.995", "Rupees Two Only"},
        {"100.40", "Rupees One Hundred and Forty Paise Only"},
        {"0", "Rupees Zero Only"},
        {"0.004", "Rupees Zero Only"},
        {"0.125", "Rupees Zero and Twelve Paise Only"},  // ties to even
        {"0.135", "Rupees Zero and Fourteen Paise Only"},
        {"0.995", "Rupees One Only"},
        {"0.01", "Rupees Zero and One Paise Only"},
        {"11", "Rupees Eleven Only"},
        {"20", "Rupees Twenty Only"},
        {"99", "Rupees Ninety Nine Only"},
        {"100", "Rupees One Hundred Only"},
        {"101", "Rupees One Hundred and One Only"},
        {"110000", "Rupees One Lakh Ten Thousand Only"},
        {"9999999.99",
         "Rupees Ninety Nine Lakh Ninety Nine Thousand Nine Hundred and Ninety Nine and Ninety "
         "Nine Paise Only"},
        {"10000000", "Rupees One Crore Only"},
        {"123456789",
         "Rupees Twelve Crore Thirty Four Lakh Fifty Six Thousand Seven Hundred and Eighty Nine "
         "Only"},
        {"100000000000", "Rupees Ten Thousand Crore Only"},
        {"100000000000000", "Rupees One Crore Crore Only"},
        {"1234567800000000.05",
         "Rupees Twelve Crore Thirty Four Lakh Fifty Six Thousand Seven Hundred and Eighty Crore "
         "and Five Paise Only"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(amount_to_indian_words(D(c.amount)), c.words) << c.amount;
    }
    EXPECT_EQ(amount_to_indian_words(1.995), "Rupees Two Only");  // 1.995 as written, not binary
    EXPECT_EQ(amount_to_indian_words(0.29), "Rupees Zero and Twenty Nine Paise Only");
    // The integer overloads also drop the sign.
    EXPECT_EQ(amount_to_indian_words(-250LL), "Rupees Two Hundred and Fifty Only");
    EXPECT_EQ(amount_to_indian_words(5), "Rupees Five Only");
    EXPECT_EQ(amount_to_indian_words(40L), "Rupees Forty Only");
}

TEST(FormatFileSizeTest, BinaryUnitsOneDecimalAndNeverA1024) {
    // Below 1024 the count prints as whole bytes. Above that it is divided by 1024 per step up to
    // TB and shown with one decimal, rounding halves up (5.25 GB gives 5.3). A value that would
    // round to 1024.0 moves to the next unit: 1048525 bytes is 1023.95 KB, printed as 1.0 MB,
    // while 1048524 bytes is 1023.949 KB and stays 1023.9 KB.
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048524, "1023.9 KB"},  // 1023.949 KB: rounding up would print "1024.0 KB"
        {1048525, "1.0 MB"},
        {13002342, "12.4 MB"},
        {5LL * 1024 * 1024 * 1024 + 1024LL * 1024 * 1024 / 4, "5.3 GB"},
        {3LL * 1024 * 1024 * 1024 * 1024, "3.0 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_file_size(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace orv
