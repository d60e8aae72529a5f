#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/utils/date.h"
#include "app/utils/date_time.h"
#include "app/utils/decimal.h"

namespace orv {

// Display formatting shared by every screen and document. Floating-point and
// integer arguments go through Decimal::from_double / exact integers first.

// "₹ 12,34,567.00"; negative amounts as "-₹ 1,234.50"; half-up rounding.
QString format_currency(const std::optional<Decimal>& amount,
                        const QString& symbol = QStringLiteral("₹"), int decimal_places = 2,
                        bool use_indian_system = true);
QString format_currency(double amount, const QString& symbol = QStringLiteral("₹"),
                        int decimal_places = 2, bool use_indian_system = true);
QString format_currency(long long amount, const QString& symbol = QStringLiteral("₹"),
                        int decimal_places = 2, bool use_indian_system = true);
QString format_currency(int amount, const QString& symbol = QStringLiteral("₹"),
                        int decimal_places = 2, bool use_indian_system = true);
// int64_t and qsizetype are long here; without this a call would be ambiguous.
QString format_currency(long amount, const QString& symbol = QStringLiteral("₹"),
                        int decimal_places = 2, bool use_indian_system = true);

// Whole numbers without a point ("5"); otherwise half-even to decimal_places with
// trailing zeros and point removed; " UNIT" appended when a unit is given.
QString format_quantity(const std::optional<Decimal>& qty, int decimal_places = 2,
                        const QString& unit_name = QString());
QString format_quantity(double qty, int decimal_places = 2, const QString& unit_name = QString());
QString format_quantity(long long qty, int decimal_places = 2,
                        const QString& unit_name = QString());
QString format_quantity(int qty, int decimal_places = 2, const QString& unit_name = QString());
QString format_quantity(long qty, int decimal_places = 2, const QString& unit_name = QString());

// Pattern letters: %d %m %Y %I %H %M %S %p %b; other characters are copied.
QString format_date(const std::optional<Date>& dt, const QString& fmt = QStringLiteral("%d-%m-%Y"));
// A plain Date would otherwise convert equally well to optional<Date> and DateTime.
QString format_date(const Date& dt, const QString& fmt = QStringLiteral("%d-%m-%Y"));
QString format_date(const DateTime& dt, const QString& fmt = QStringLiteral("%d-%m-%Y"));
// A text is read as an ISO 8601 date or date-time; unreadable text comes back unchanged.
QString format_date(const QString& text, const QString& fmt = QStringLiteral("%d-%m-%Y"));

QString format_datetime(const std::optional<DateTime>& dt,
                        const QString& fmt = QStringLiteral("%d-%m-%Y %I:%M %p"));
QString format_datetime(const QString& text,
                        const QString& fmt = QStringLiteral("%d-%m-%Y %I:%M %p"));

// A file size for people: "812 B", "4.0 KB", "12.4 MB", "1.3 GB" (1 KB = 1024 B,
// one decimal, half-up).
QString format_file_size(std::int64_t bytes);

// Applies a pattern of the letters above to a date-time (no zone conversion).
QString format_pattern(const DateTime& dt, const QString& fmt);

// "Rupees One Lakh Fifty Two Thousand Four Hundred and Thirty and Fifty Paise Only"
QString amount_to_indian_words(const Decimal& amount);
QString amount_to_indian_words(double amount);
QString amount_to_indian_words(long long amount);
QString amount_to_indian_words(long amount);
QString amount_to_indian_words(int amount);

}  // namespace orv
