/*
 * Spells an amount in rupees and paise in the Indian grouping of crore, lakh and thousand. For
 * example, 123456789.50 reads "Rupees Twelve Crore Thirty Four Lakh Fifty Six Thousand Seven
 * Hundred and Eighty Nine and Fifty Paise Only". The Decimal overload does the work; the other
 * overloads convert and call it.
 */
#include <QStringList>

#include "app/utils/formatters.h"

namespace orv {

namespace {

__extension__ using UInt = unsigned __int128;

const char* const ONES[] = {"",     "One", "Two",   "Three", "Four",
                            "Five", "Six", "Seven", "Eight", "Nine"};
const char* const TEENS[] = {"Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                             "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
const char* const TENS[] = {"",      "",      "Twenty",  "Thirty", "Forty",
                            "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

// n must be below 100; 0 yields an empty string, because the tables hold "" at index 0.
QString two_digit_words(unsigned n) {
    if (n < 10) {
        return QString::fromLatin1(ONES[n]);
    }
    if (n < 20) {
        return QString::fromLatin1(TEENS[n - 10]);
    }
    if (n % 10 == 0) {
        return QString::fromLatin1(TENS[n / 10]);
    }
    return QString::fromLatin1(TENS[n / 10]) + u' ' + QString::fromLatin1(ONES[n % 10]);
}

QString three_digit_words(unsigned n) {
    QStringList parts;
    if (n / 100 > 0) {
        parts << QString::fromLatin1(ONES[n / 100]) + QStringLiteral(" Hundred");
    }
    if (n % 100 > 0) {
        parts << two_digit_words(n % 100);
    }
    // 105 gives "One Hundred and Five", and 100 gives just "One Hundred".
    return parts.join(QStringLiteral(" and "));
}

// Words of a whole number of rupees, empty for 0. Counts of a crore and more
// are spelt by the same rule, so ten thousand crore reads "Ten Thousand Crore".
QString rupee_words(UInt rupees) {
    constexpr UInt CRORE = 10'000'000;
    const UInt crores = rupees / CRORE;
    // rest is below one crore, so the narrowing cast is exact. The split also keeps lakhs and
    // thousands at most 99 and the last part at most 999, within the helpers' ranges.
    auto rest = static_cast<unsigned>(rupees % CRORE);
    const unsigned lakhs = rest / 100'000;
    rest %= 100'000;
    const unsigned thousands = rest / 1'000;
    const unsigned hundreds = rest % 1'000;

    QStringList parts;
    if (crores > 0) {
        parts << rupee_words(crores) + QStringLiteral(" Crore");
    }
    if (lakhs > 0) {
        parts << two_digit_words(lakhs) + QStringLiteral(" Lakh");
    }
    if (thousands > 0) {
        parts << two_digit_words(thousands) + QStringLiteral(" Thousand");
    }
    if (hundreds > 0) {
        parts << three_digit_words(hundreds);
    }
    return parts.join(u' ');
}

}  // namespace

QString amount_to_indian_words(const Decimal& amount) {
    // Paise round half to even; 0.995 carries into a whole rupee.
    const Decimal paisa_exact = amount.abs().quantize(2, Rounding::HALF_EVEN);
    // After quantizing to two places the mantissa counts hundredths. It is never negative because
    // of abs(), so the sign is dropped and -5 reads like 5.
    const auto hundredths = static_cast<UInt>(paisa_exact.mantissa());
    const UInt rupees = hundredths / 100;
    const auto paise = static_cast<unsigned>(hundredths % 100);

    const QString spoken = rupee_words(rupees);
    // An amount below one rupee still names rupees: 0.50 gives "Rupees Zero and Fifty Paise Only".
    QString out = QStringLiteral("Rupees ") + (spoken.isEmpty() ? QStringLiteral("Zero") : spoken);
    if (paise > 0) {
        out += QStringLiteral(" and ") + two_digit_words(paise) + QStringLiteral(" Paise");
    }
    out += QStringLiteral(" Only");
    return out;
}

QString amount_to_indian_words(double amount) {
    return amount_to_indian_words(Decimal::from_double(amount));
}

QString amount_to_indian_words(long long amount) {
    return amount_to_indian_words(Decimal(amount));
}

QString amount_to_indian_words(long amount) {
    return amount_to_indian_words(Decimal(amount));
}

QString amount_to_indian_words(int amount) {
    return amount_to_indian_words(Decimal(amount));
}

}  // namespace orv
