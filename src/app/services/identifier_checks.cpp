#include "app/services/identifier_checks.h"

#include <QHash>
#include <QRegularExpression>

#include "app/services/gst_state_codes.h"
#include "app/services/validation_error.h"

namespace orv {
namespace {

const QString ALPHABET = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

bool matches(const QString& text, const QString& pattern) {
    // Compiled once per thread: posting checks the buyer's GSTIN on every invoice.
    thread_local QHash<QString, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end()) {
        QRegularExpression expression(QStringLiteral("\\A(?:%1)\\z").arg(pattern));
        expression.optimize();
        it = compiled.insert(pattern, expression);
    }
    return it->match(text).hasMatch();
}

IdentifierCheck refused(const QString& value, const QString& problem) {
    return {.value = value, .problem = problem};
}

}  // namespace

std::optional<QChar> gstin_check_character(const QString& first_fourteen) {
    if (first_fourteen.size() != 14) return std::nullopt;
    // Each character's value (0-9, A-Z as 10-35) times 1 or 2 by turns; the
    // product's base-36 digits are added; the check brings the sum to a multiple of 36.
    int sum = 0;
    for (int i = 0; i < 14; ++i) {
        const int value = ALPHABET.indexOf(first_fourteen.at(i).toUpper());
        if (value < 0) return std::nullopt;
        const int product = value * (i % 2 == 0 ? 1 : 2);
        sum += product / 36 + product % 36;
    }
    return ALPHABET.at((36 - sum % 36) % 36);
}

IdentifierCheck check_gstin(const QString& text) {
    const QString value = text.trimmed().toUpper();
    if (value.isEmpty()) return {};
    if (!matches(value, QStringLiteral("[0-9A-Z]*"))) {
        return refused(value, QStringLiteral("A GSTIN has only letters and digits."));
    }
    if (value.size() != 15) {
        return refused(
            value, QStringLiteral("A GSTIN has 15 characters; this one has %1.").arg(value.size()));
    }
    if (!matches(value.left(2), QStringLiteral("[0-9]{2}")) ||
        !gst_state_name_of_code(value.left(2))) {
        return refused(value,
                       QStringLiteral("The GSTIN's first two characters (%1) are not a GST state "
                                      "code.")
                           .arg(value.left(2)));
    }
    if (value.at(13) == QLatin1Char('Z') &&
        !matches(value.mid(2, 10), QStringLiteral("[A-Z]{5}[0-9]{4}[A-Z]"))) {
        return refused(value, QStringLiteral("Characters 3 to 12 of the GSTIN (%1) are not a PAN "
                                             "(5 letters, 4 digits, 1 letter).")
                                  .arg(value.mid(2, 10)));
    }
    if (gstin_check_character(value.left(14)) != value.at(14)) {
        return refused(value, QStringLiteral("The GSTIN's last character does not match its "
                                             "check digit: a character is mistyped."));
    }
    return {.value = value, .problem = {}};
}

IdentifierCheck check_party_tax_number(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() == 15 && matches(trimmed.left(2), QStringLiteral("[0-9]{2}"))) {
        return check_gstin(trimmed);
    }
    return {.value = trimmed, .problem = {}};
}

IdentifierCheck check_hsn_sac(const QString& text) {
    const QString value = text.trimmed();
    if (value.isEmpty()) return {};
    if (!matches(value, QStringLiteral("[0-9]+"))) {
        return refused(value, QStringLiteral("An HSN/SAC code has digits only."));
    }
    if (value.size() != 4 && value.size() != 6 && value.size() != 8) {
        return refused(value, QStringLiteral("An HSN/SAC code has 4, 6 or 8 digits; this one has "
                                             "%1.")
                                  .arg(value.size()));
    }
    return {.value = value, .problem = {}};
}

IdentifierCheck check_ifsc(const QString& text) {
    const QString value = text.trimmed().toUpper();
    if (value.isEmpty()) return {};
    if (!matches(value, QStringLiteral("[A-Z]{4}0[A-Z0-9]{6}"))) {
        return refused(value, QStringLiteral("An IFSC has 11 characters: 4 letters, a zero, then 6 "
                                             "letters or digits (e.g. HDFC0001234)."));
    }
    return {.value = value, .problem = {}};
}

IdentifierCheck check_ifsc_or_swift(const QString& text) {
    const QString value = text.trimmed().toUpper();
    if (matches(value, QStringLiteral("[A-Z]{6}[A-Z0-9]{2}(?:[A-Z0-9]{3})?"))) {
        return {.value = value, .problem = {}};
    }
    return check_ifsc(value);
}

std::optional<QString> require_valid(const IdentifierCheck& check) {
    if (!check.ok()) throw ValidationError(check.problem);
    return check.stored();
}

}  // namespace orv
