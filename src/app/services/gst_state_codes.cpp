/*
 * Maps GST state codes to state names and back, and reads a state code from a GSTIN. Names are
 * matched through a normalised key, so differences of case, "&", dots and spacing still find the
 * code. Codes pass through canonical_code, so the old codes 28 and 25 read as 37 and 26.
 * gst_state_code prefers the GSTIN's code and falls back to the name. Both tables are
 * function-local statics, built once on first use.
 */
#include "app/services/gst_state_codes.h"

#include <map>

#include <QRegularExpression>

namespace orv {
namespace {

// Lower case, "&" read as "and", runs of blanks and dots as one blank.
QString name_key(const QString& name) {
    // Static so the pattern is compiled once. Tracing "Jammu & Kashmir.": lower case gives "jammu
    // & kashmir.", the "&" becomes " and ", each run of blanks or dots becomes one blank, and
    // trimming leaves "jammu and kashmir".
    static const QRegularExpression separators(QStringLiteral("[\\s.]+"));
    QString key = name.toLower();
    // The "&" is padded with blanks so that "A&B" still splits into words; the doubled blanks are
    // folded on the next line.
    key.replace(QLatin1Char('&'), QStringLiteral(" and "));
    return key.replace(separators, QStringLiteral(" ")).trimmed();
}

// Several spellings map to one code (older names, the merged territories), so this map is many
// names to one code. Lookups must key their input with name_key to match.
const std::map<QString, QString>& codes_by_name() {
    static const std::map<QString, QString> table = [] {
        const std::pair<const char*, const char*> names[] = {
            {"Jammu and Kashmir", "01"},
            {"Himachal Pradesh", "02"},
            {"Punjab", "03"},
            {"Chandigarh", "04"},
            {"Uttarakhand", "05"},
            {"Uttaranchal", "05"},
            {"Haryana", "06"},
            {"Delhi", "07"},
            {"New Delhi", "07"},
            {"NCT of Delhi", "07"},
            {"Rajasthan", "08"},
            {"Uttar Pradesh", "09"},
            {"Bihar", "10"},
            {"Sikkim", "11"},
            {"Arunachal Pradesh", "12"},
            {"Nagaland", "13"},
            {"Manipur", "14"},
            {"Mizoram", "15"},
            {"Tripura", "16"},
            {"Meghalaya", "17"},
            {"Assam", "18"},
            {"West Bengal", "19"},
            {"Jharkhand", "20"},
            {"Odisha", "21"},
            {"Orissa", "21"},
            {"Chhattisgarh", "22"},
            {"Madhya Pradesh", "23"},
            {"Gujarat", "24"},
            // Merged in 2020; both former territories now file under one code.
            {"Dadra and Nagar Haveli and Daman and Diu", "26"},
            {"Dadra and Nagar Haveli", "26"},
            {"Daman and Diu", "26"},
            {"Maharashtra", "27"},
            {"Karnataka", "29"},
            {"Goa", "30"},
            {"Lakshadweep", "31"},
            {"Kerala", "32"},
            {"Tamil Nadu", "33"},
            {"Puducherry", "34"},
            {"Pondicherry", "34"},
            {"Andaman and Nicobar Islands", "35"},
            {"Andaman and Nicobar", "35"},
            {"Telangana", "36"},
            {"Andhra Pradesh", "37"},
            {"Ladakh", "38"},
        };
        std::map<QString, QString> t;
        // Keys pass through the same name_key as queries. If two rows normalised alike, the later
        // row's code would win.
        for (const auto& [name, code] : names) t[name_key(QString::fromUtf8(name))] = code;
        return t;
    }();
    return table;
}

// Codes of one state that GSTINs carry: the old Andhra Pradesh code and the
// former Daman and Diu code are read as today's.
QString canonical_code(const QString& code) {
    // Only these two codes are rewritten; any other code, known or not, is returned as given.
    if (code == QLatin1String("28")) return QStringLiteral("37");
    if (code == QLatin1String("25")) return QStringLiteral("26");
    return code;
}

// toInt gives 0 for text that is not a number, and 0 is outside every allowed range. So "AB" is
// rejected, while "28" passes here and is mapped to "37" afterwards.
bool known_code(const QString& code) {
    const int n = code.toInt();
    return (n >= 1 && n <= 38) || n == 97 || n == 99;
}

}  // namespace

// One row per current code, plus 97 and 99. There are no rows for 25 or 28, so callers must
// canonicalise a code before looking it up.
const std::vector<GstState>& gst_states() {
    static const std::vector<GstState> states = [] {
        const std::pair<const char*, const char*> rows[] = {
            {"01", "Jammu and Kashmir"},
            {"02", "Himachal Pradesh"},
            {"03", "Punjab"},
            {"04", "Chandigarh"},
            {"05", "Uttarakhand"},
            {"06", "Haryana"},
            {"07", "Delhi"},
            {"08", "Rajasthan"},
            {"09", "Uttar Pradesh"},
            {"10", "Bihar"},
            {"11", "Sikkim"},
            {"12", "Arunachal Pradesh"},
            {"13", "Nagaland"},
            {"14", "Manipur"},
            {"15", "Mizoram"},
            {"16", "Tripura"},
            {"17", "Meghalaya"},
            {"18", "Assam"},
            {"19", "West Bengal"},
            {"20", "Jharkhand"},
            {"21", "Odisha"},
            {"22", "Chhattisgarh"},
            {"23", "Madhya Pradesh"},
            {"24", "Gujarat"},
            {"26", "Dadra and Nagar Haveli and Daman and Diu"},
            {"27", "Maharashtra"},
            {"29", "Karnataka"},
            {"30", "Goa"},
            {"31", "Lakshadweep"},
            {"32", "Kerala"},
            {"33", "Tamil Nadu"},
            {"34", "Puducherry"},
            {"35", "Andaman and Nicobar Islands"},
            {"36", "Telangana"},
            {"37", "Andhra Pradesh"},
            {"38", "Ladakh"},
            {"97", "Other Territory"},
            {"99", "Centre Jurisdiction"},
        };
        std::vector<GstState> out;
        for (const auto& [code, name] : rows) {
            out.push_back({QString::fromLatin1(code), QString::fromLatin1(name)});
        }
        return out;
    }();
    return states;
}

std::optional<QString> gst_state_name_of_code(const QString& code) {
    // The code is canonicalised before the linear scan, so "28" yields "Andhra Pradesh". A code
    // with no row gives none.
    const QString current = canonical_code(code);
    for (const auto& state : gst_states()) {
        if (state.code == current) return state.name;
    }
    return std::nullopt;
}

std::optional<QString> gst_state_code_for_name(const QString& state_name) {
    const auto& table = codes_by_name();
    // The query is normalised like the keys, so "tamil  nadu." finds "33".
    const auto it = table.find(name_key(state_name));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::optional<QString> gst_state_code_of_gstin(const QString& gstin) {
    // Two digits followed by 13 letters or digits, 15 characters in all. Only this shape and the
    // leading code are checked here.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{2}[A-Za-z0-9]{13}$"));
    // Surrounding blanks are dropped before matching, so a padded GSTIN still fits the shape.
    const QString text = gstin.trimmed();
    if (!shape.match(text).hasMatch()) return std::nullopt;
    const QString code = text.left(2);
    if (!known_code(code)) return std::nullopt;
    return canonical_code(code);
}

std::optional<QString> gst_state_code(const std::optional<QString>& gstin,
                                      const std::optional<QString>& state_name) {
    // A GSTIN that fails the shape or code check does not end the search; control falls through to
    // the state name.
    if (gstin) {
        if (auto code = gst_state_code_of_gstin(*gstin)) return code;
    }
    // With no name, or a name that matches nothing, the result is none.
    if (state_name) return gst_state_code_for_name(*state_name);
    return std::nullopt;
}

}  // namespace orv
