#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/company.h"
#include "app/database/repositories/number_sequence_repository.h"
#include "app/database/session.h"

namespace orv {

// Document numbers and master codes: prefix, a zero-padded counter (never
// truncated) and suffix, kept above every code of its kind already stored.
class NumberingService {
public:
    struct SeriesConfig {
        QString prefix;
        QString suffix;
        int padding = 5;
    };
    // Built-in prefixes by normalised voucher type.
    static const std::map<QString, SeriesConfig>& DEFAULT_CONFIG();

    explicit NumberingService(Session& session) : session_(session), sequences_(session) {}

    // Reserves and returns the next number. Runs inside the caller's write unit
    // (opening it when none is open): a rollback gives the number back.
    QString get_next_number(std::int64_t company_id, const QString& voucher_type,
                            std::optional<std::int64_t> financial_year_id = std::nullopt);

    // The number the next draw with the same arguments would return. Writes
    // nothing and takes no lock.
    QString peek_next_number(std::int64_t company_id, const QString& voucher_type,
                             std::optional<std::int64_t> financial_year_id = std::nullopt);

    static QString format_number(const NumberSequence& seq, std::int64_t number);

    // Moves on the file's marks of how far each series' stored numbers were
    // read, in one unit, so that the first number a process previews reads
    // only what was stored after them. A file without marks (made before
    // them, or whose documents changed under them) is read once here.
    void mark_stored_numbers();

    // GST allows at most this many characters in an invoice number.
    static constexpr int MAX_NUMBER_LENGTH = 16;
    // Why a series may not take this prefix, suffix and padding: a character
    // other than a letter, digit, "-" or "/", or numbers that can grow past
    // MAX_NUMBER_LENGTH (the counter counted at its padding, and at no fewer
    // than 6 digits). None when the format is acceptable.
    static std::optional<QString> format_problem(const QString& prefix, const QString& suffix,
                                                 int padding);
    // Why the series' format may no longer change: it has issued a number, or
    // documents of its kind are stored in its year. None while it may.
    std::optional<QString> format_lock(const NumberSequence& seq);
    // Gives an unused series of the company a new prefix, suffix and padding;
    // its counter is never touched. Refuses (ValidationError) a series in use
    // and a format that format_problem() refuses. Audited.
    NumberSequence change_series_format(std::int64_t company_id, std::int64_t sequence_id,
                                        const QString& prefix, const QString& suffix, int padding,
                                        std::optional<std::int64_t> user_id = std::nullopt);
    // Every series of the company, in storage order.
    std::vector<NumberSequence> list_series(std::int64_t company_id);
    static QString normalise(const QString& voucher_type) {
        return voucher_type.trimmed().toLower();
    }
    // The integer after the first literal `prefix` that digits and then the
    // literal `suffix` follow; none when the text has no such place or the
    // digits do not fit in 64 bits.
    static std::optional<std::int64_t> extract_number(const QString& code, const QString& prefix,
                                                      const QString& suffix);

private:
    // The series row as the next draw would use it (not written).
    NumberSequence resolve(std::int64_t company_id, const QString& voucher_type,
                           std::optional<std::int64_t> financial_year_id, bool& is_new);
    // The highest number of the series' pattern among the stored codes (0 if none).
    std::int64_t highest_stored(const NumberSequence& seq);

    Session& session_;
    NumberSequenceRepository sequences_;
};

// NumberingService::mark_stored_numbers() on a session of its own, after
// init_db() on books opened for writing. A failure is only logged: numbering
// stays right without the marks, only slower to start.
void mark_stored_numbers_on_open();

}  // namespace orv
