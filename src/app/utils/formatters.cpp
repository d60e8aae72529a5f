/*
 * Turns amounts, quantities, dates and byte counts into display text. Money and quantities become
 * Decimal first, are rounded with quantize, and are then assembled from the digit string: currency
 * groups the whole part in Indian or Western style, while quantities drop trailing zeros. All date
 * output goes through format_pattern, a small %-letter interpreter. Text input is first parsed by
 * read_iso, and text that does not parse is returned unchanged.
 */
#include "app/utils/formatters.h"

#include <algorithm>
#include <string>

namespace orv {

namespace {

int clamp_places(int places) {
    // Keeps negative or oversized place counts within what Decimal::quantize accepts: 0 up to
    // Decimal::MAX_SCALE.
    return std::clamp(places, 0, Decimal::MAX_SCALE);
}

std::string group_digits(const std::string& digits, bool indian) {
    if (digits.size() <= 3) {
        return digits;
    }
    // The last three digits always form one group; before them the Indian
    // system groups in pairs (lakh, crore), the other one in threes.
    const std::size_t head_len = digits.size() - 3;
    const std::size_t group = indian ? 2 : 3;
    std::string out;
    for (std::size_t i = 0; i < head_len; ++i) {
        // Commas fall where the count of remaining head digits is a multiple of the group size.
        // For example, "1234567" becomes "12,34,567" in Indian style (head "1234", pairs) and
        // "1,234,567" otherwise.
        if (i > 0 && (head_len - i) % group == 0) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    out.push_back(',');
    out.append(digits, head_len, 3);
    return out;
}

bool is_ascii_digit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool read_two(const QString& text, qsizetype pos, int& out) {
    // Checks bounds before indexing, so a position near the end of the text simply fails.
    if (pos + 2 > text.size() || !is_ascii_digit(text[pos]) || !is_ascii_digit(text[pos + 1])) {
        return false;
    }
    out = (text[pos].unicode() - u'0') * 10 + (text[pos + 1].unicode() - u'0');
    return true;
}

bool read_digits(const QString& text, qsizetype pos, qsizetype count) {
    if (pos + count > text.size()) {
        return false;
    }
    for (qsizetype i = pos; i < pos + count; ++i) {
        if (!is_ascii_digit(text[i])) {
            return false;
        }
    }
    return true;
}

// The ISO 8601 forms an ISO writer produces: YYYY-MM-DD, optionally one
// separator character and HH[:MM[:SS[.fff|.ffffff]]], optionally a ±HH:MM
// offset. The offset is checked but not applied: the wall-clock time is shown.
std::optional<DateTime> read_iso(const QString& text) {
    if (text.size() < 10) {
        return std::nullopt;
    }
    const auto date = Date::parse_iso(text.left(10));
    if (!date) {
        return std::nullopt;
    }
    if (text.size() == 10) {
        return DateTime(*date);
    }
    qsizetype pos = 10;
    // The one separator after the date may be any character. A surrogate pair counts as a single
    // separator and is skipped as two code units.
    pos += text[pos].isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate()
               ? 2
               : 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int micro = 0;
    // An hour must follow, so "2024-01-05T" with nothing after fails. Minutes, seconds and
    // fraction are each optional, but only in that order.
    if (!read_two(text, pos, hour)) {
        return std::nullopt;
    }
    pos += 2;
    if (pos < text.size() && text[pos] == u':') {
        if (!read_two(text, pos + 1, minute)) {
            return std::nullopt;
        }
        pos += 3;
        if (pos < text.size() && text[pos] == u':') {
            if (!read_two(text, pos + 1, second)) {
                return std::nullopt;
            }
            pos += 3;
            if (pos < text.size() && text[pos] == u'.') {
                // Six digits are tried before three, so ".123456" is read as microseconds. ".1234"
                // and ".12345" fail because a fourth digit follows three. ".123" becomes 123000.
                const qsizetype count = read_digits(text, pos + 1, 6)   ? 6
                                        : read_digits(text, pos + 1, 3) ? 3
                                                                        : 0;
                if (count == 0 || (count == 3 && read_digits(text, pos + 4, 1))) {
                    return std::nullopt;
                }
                micro = text.mid(pos + 1, count).toInt() * (count == 3 ? 1000 : 1);
                pos += 1 + count;
            }
        }
    }
    if (pos < text.size()) {
        int off_h = 0;
        int off_m = 0;
        // An offset must be exactly six characters and end the text. Anything else left over makes
        // the whole text unreadable.
        if ((text[pos] != u'+' && text[pos] != u'-') || pos + 6 != text.size() ||
            !read_two(text, pos + 1, off_h) || text[pos + 3] != u':' ||
            !read_two(text, pos + 4, off_m) || off_h > 23 || off_m > 59) {
            return std::nullopt;
        }
    }
    // Ranges are checked only after parsing, so "25:00" is rejected here rather than by read_two.
    if (hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    return DateTime(*date, hour, minute, second, micro);
}

QString two_digits(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

const char* const MONTH_ABBREVIATIONS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

QString format_currency(const std::optional<Decimal>& amount, const QString& symbol,
                        int decimal_places, bool use_indian_system) {
    const int places = clamp_places(decimal_places);
    // A missing amount formats as zero. The sign is taken off before grouping, so the minus sign
    // goes in front of the symbol.
    const Decimal rounded = amount.value_or(Decimal()).quantize(places, Rounding::HALF_UP);
    // Decimal has no negative zero, so -0.004 rounded to 0.00 loses its sign here.
    const bool negative = rounded.sign() < 0;
    const std::string text = rounded.abs().to_string();
    // With 0 places, point may be npos. substr(0, npos) then takes the whole text, and the
    // fraction is skipped.
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);

    QString out;
    if (negative) {
        out += u'-';
    }
    out += symbol;
    out += u' ';
    out += QString::fromStdString(group_digits(whole, use_indian_system));
    if (places > 0) {
        out += QString::fromStdString(text.substr(point));
    }
    return out;
}

QString format_currency(double amount, const QString& symbol, int decimal_places,
                        bool use_indian_system) {
    return format_currency(std::optional(Decimal::from_double(amount)), symbol, decimal_places,
                           use_indian_system);
}

QString format_currency(long long amount, const QString& symbol, int decimal_places,
                        bool use_indian_system) {
    return format_currency(std::optional(Decimal(amount)), symbol, decimal_places,
                           use_indian_system);
}

QString format_currency(int amount, const QString& symbol, int decimal_places,
                        bool use_indian_system) {
    return format_currency(static_cast<long long>(amount), symbol, decimal_places,
                           use_indian_system);
}

QString format_currency(long amount, const QString& symbol, int decimal_places,
                        bool use_indian_system) {
    return format_currency(static_cast<long long>(amount), symbol, decimal_places,
                           use_indian_system);
}

QString format_quantity(const std::optional<Decimal>& qty, int decimal_places,
                        const QString& unit_name) {
    const Decimal value = qty.value_or(Decimal());
    std::string text;
    // Whole values are never padded to decimal_places, so 5 prints "5" even with 2 places.
    if (value.is_integer()) {
        text = value.normalized().to_string();
    } else {
        text = value.quantize(clamp_places(decimal_places), Rounding::HALF_EVEN).to_string();
        if (text.find('.') != std::string::npos) {
            // Trailing zeros are trimmed only when a point is present, so an integer such as "100"
            // keeps its zeros. Text "3.00" becomes "3." and then "3".
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') {
                text.pop_back();
            }
        }
    }
    QString out = QString::fromStdString(text);
    if (!unit_name.isEmpty()) {
        out += u' ';
        out += unit_name;
    }
    return out;
}

QString format_quantity(double qty, int decimal_places, const QString& unit_name) {
    return format_quantity(std::optional(Decimal::from_double(qty)), decimal_places, unit_name);
}

QString format_quantity(long long qty, int decimal_places, const QString& unit_name) {
    return format_quantity(std::optional(Decimal(qty)), decimal_places, unit_name);
}

QString format_quantity(int qty, int decimal_places, const QString& unit_name) {
    return format_quantity(static_cast<long long>(qty), decimal_places, unit_name);
}

QString format_quantity(long qty, int decimal_places, const QString& unit_name) {
    return format_quantity(static_cast<long long>(qty), decimal_places, unit_name);
}

QString format_date(const std::optional<Date>& dt, const QString& fmt) {
    return dt ? format_pattern(DateTime(*dt), fmt) : QString();
}

QString format_date(const Date& dt, const QString& fmt) {
    return format_pattern(DateTime(dt), fmt);
}

QString format_date(const DateTime& dt, const QString& fmt) {
    // Builds a DateTime from the date alone, so the default %I:%M in a caller's pattern would show
    // 12:00.
    return format_pattern(DateTime(dt.date()), fmt);
}

QString format_date(const QString& text, const QString& fmt) {
    const auto dt = read_iso(text);
    // A date-time text is formatted through the DateTime overload, which drops its time of day.
    return dt ? format_date(*dt, fmt) : text;
}

QString format_datetime(const std::optional<DateTime>& dt, const QString& fmt) {
    return dt ? format_pattern(*dt, fmt) : QString();
}

QString format_datetime(const QString& text, const QString& fmt) {
    const auto dt = read_iso(text);
    return dt ? format_pattern(*dt, fmt) : text;
}

QString format_file_size(std::int64_t bytes) {
    // Negative sizes print as "0 B".
    if (bytes < 1024) return QStringLiteral("%1 B").arg(std::max<std::int64_t>(bytes, 0));
    static const char* const UNITS[] = {"KB", "MB", "GB", "TB"};
    // Tenths of the unit in integers, so the rounding is exact.
    std::int64_t unit = 1024;
    int i = 0;
    // The next unit once the value would round to 1024.0 of this one.
    while (i < 3 && bytes * 20 >= unit * (1024 * 20 - 1)) {
        unit *= 1024;
        ++i;
    }
    // Adding half a unit before dividing rounds half-up. For example, 1536 bytes gives (15360 +
    // 512) / 1024 = 15 tenths, shown as "1.5 KB".
    const std::int64_t tenths = (bytes * 10 + unit / 2) / unit;
    return QStringLiteral("%1.%2 %3")
        .arg(tenths / 10)
        .arg(tenths % 10)
        .arg(QLatin1String(UNITS[i]));
}

QString format_pattern(const DateTime& dt, const QString& fmt) {
    const Date date = dt.date();
    const int hour = dt.hour();
    QString out;
    out.reserve(fmt.size() + 16);
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        // A '%' as the last character is copied literally.
        if (fmt[i] != u'%' || i + 1 == fmt.size()) {
            out += fmt[i];
            continue;
        }
        switch (fmt[i + 1].unicode()) {
            case u'd':
                out += two_digits(static_cast<int>(date.day()));
                break;
            case u'm':
                out += two_digits(static_cast<int>(date.month()));
                break;
            case u'Y':
                out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
                break;
            case u'I':
                // Hours 0 and 12 both show as 12, and 13 shows as 01.
                out += two_digits(hour % 12 == 0 ? 12 : hour % 12);
                break;
            case u'H':
                out += two_digits(hour);
                break;
            case u'M':
                out += two_digits(dt.minute());
                break;
            case u'S':
                out += two_digits(dt.second());
                break;
            case u'p':
                out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
                break;
            case u'b':
                out += QLatin1String(MONTH_ABBREVIATIONS[date.month() - 1]);
                break;
            default:
                // continue skips ++i, so the character after '%' is handled on the next pass.
                // "%%d" thus prints '%' followed by the day.
                out += fmt[i];  // not a pattern letter: copy the '%' and go on
                continue;
        }
        ++i;
    }
    return out;
}

}  // namespace orv
