#pragma once

#include <optional>

#include <QString>

namespace orv {

// The outcome of checking one identifier as typed: the value to store (trimmed,
// and in capitals where the identifier has them) and, when it is not
// acceptable, what is wrong in words the user can act on.
struct IdentifierCheck {
    QString value;    // empty for a blank entry
    QString problem;  // empty when acceptable

    bool ok() const { return problem.isEmpty(); }
    // The value to store: none for a blank entry.
    std::optional<QString> stored() const {
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
};

// A GSTIN: fifteen letters or digits, a known state code, the PAN shape of
// characters 3-12 for a regular registration (14th character "Z"), and the
// check character of the published GSTIN checksum. Blank is allowed.
IdentifierCheck check_gstin(const QString& text);

// A party's tax number may be a foreign tax id: it is held to the GSTIN rule
// only when it looks like one (15 characters starting with two digits).
IdentifierCheck check_party_tax_number(const QString& text);

// HSN or SAC code: digits only, 4, 6 or 8 of them. Blank is allowed.
IdentifierCheck check_hsn_sac(const QString& text);

// IFSC: four letters, a zero, six letters or digits. Blank is allowed.
IdentifierCheck check_ifsc(const QString& text);

// The bank's branch code field holds an IFSC or, for a foreign bank, a SWIFT
// code (BIC: 4 letters, 2-letter country, 2 letters or digits, optional 3 more).
IdentifierCheck check_ifsc_or_swift(const QString& text);

// The check character a GSTIN's first fourteen characters call for; none when
// they are not fourteen letters or digits.
std::optional<QChar> gstin_check_character(const QString& first_fourteen);

// The stored value of a checked identifier, or a ValidationError with its problem.
std::optional<QString> require_valid(const IdentifierCheck& check);

}  // namespace orv
