#include "app/services/numbering_service.h"

#include <mutex>
#include <tuple>

#include "app/database/database_engine.h"
#include "app/database/numbering_sources.h"
#include "app/database/queries/numbering_queries.h"
#include "app/database/record_mapping.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/database/repositories/user_repository.h"
#include "app/services/audit_trail.h"
#include "app/services/validation_error.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

// What has been scanned of an append-only source, as committed: the last row
// id seen, the highest number found so far, and how far the file's kept mark
// reaches.
struct ScanState {
    std::int64_t last_rowid = 0;
    std::int64_t highest = 0;
    std::int64_t marked_rowid = 0;
};

// A draw moves the file's mark on once it lags this many rows behind, so a
// new process reads at most about this many rows before its first number.
constexpr std::int64_t MARK_EVERY_ROWS = 256;

// Set while this thread draws a number: only a draw, inside its write unit,
// moves the kept marks on (a peek writes nothing).
thread_local int drawing = 0;
// Inside a unit that may write the marks.
struct Drawing {
    Drawing() { ++drawing; }
    ~Drawing() { --drawing; }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
};

using ScanKey = std::tuple<std::string, unsigned, std::int64_t, std::string, std::string, QString,
                           QString, QString>;

std::mutex& scan_mutex() {
    static std::mutex m;
    return m;
}

std::map<ScanKey, ScanState>& scan_cache() {
    static std::map<ScanKey, ScanState> cache;
    return cache;
}

}  // namespace

const std::map<QString, NumberingService::SeriesConfig>& NumberingService::DEFAULT_CONFIG() {
    static const std::map<QString, SeriesConfig> config = {
        {"customer", {"CUST-", "", 5}},        {"supplier", {"SUPP-", "", 5}},
        {"product", {"SKU-", "", 5}},          {"sku", {"SKU-", "", 5}},
        {"sales invoice", {"INV-", "", 5}},    {"quotation", {"QTN-", "", 5}},
        {"sales order", {"SO-", "", 5}},       {"sales return", {"SR-", "", 5}},
        {"purchase order", {"PO-", "", 5}},    {"purchase invoice", {"PUR-", "", 5}},
        {"purchase bill", {"PUR-", "", 5}},    {"purchase return", {"PR-", "", 5}},
        {"payment receipt", {"REC-", "", 5}},  {"receipt", {"REC-", "", 5}},
        {"supplier payment", {"PAY-", "", 5}}, {"payment", {"PAY-", "", 5}},
        {"journal entry", {"JV-", "", 5}},     {"journal", {"JV-", "", 5}},
        {"contra", {"CNT-", "", 5}},           {"stock adjustment", {"ADJ-", "", 5}},
        {"credit note", {"CN-", "", 5}},       {"debit note", {"DN-", "", 5}},
    };
    return config;
}

QString NumberingService::format_number(const NumberSequence& seq, std::int64_t number) {
    QString digits = QString::number(number);
    if (digits.size() < seq.padding_zeros) {
        digits = QString(int(seq.padding_zeros - digits.size()), QLatin1Char('0')) + digits;
    }
    return seq.prefix + digits + seq.suffix;
}

std::optional<std::int64_t> NumberingService::extract_number(const QString& code,
                                                             const QString& prefix,
                                                             const QString& suffix) {
    auto is_digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype from = 0;
    while (from <= code.size()) {
        const qsizetype at = code.indexOf(prefix, from, Qt::CaseSensitive);
        if (at < 0) return std::nullopt;
        const qsizetype start = at + prefix.size();
        qsizetype end = start;
        while (end < code.size() && is_digit(code[end])) ++end;
        // The longest run of digits that the suffix follows (as a regular
        // expression's greedy digits would backtrack to).
        for (qsizetype stop = end; stop > start; --stop) {
            if (QStringView(code).mid(stop).startsWith(suffix)) {
                std::int64_t value = 0;
                bool fits = true;
                for (qsizetype i = start; i < stop && fits; ++i) {
                    const int d = code[i].unicode() - '0';
                    if (value > (INT64_MAX - d) / 10) {
                        fits = false;
                    } else {
                        value = value * 10 + d;
                    }
                }
                if (!fits) return std::nullopt;  // too large to be one of ours
                return value;
            }
        }
        from = at + 1;
    }
    return std::nullopt;
}

namespace {

// The highest number of the series' pattern among the codes stored in one
// place. Inside a draw the file's mark is moved on when it lags.
std::int64_t highest_in(Session& session, const NumberSequence& seq,
                        const NumberingSource& source) {
    const DatabaseEngine& engine = session.engine();
    const ScanKey key{
        engine.path().string(),
        engine.generation(),
        seq.company_id,
        source.table,
        source.column + "|" + source.extra_where,
        value_as_text(source.extra_params.empty() ? DbValue(DbNull{}) : source.extra_params[0])
            .value_or(QString()),
        seq.prefix,
        seq.suffix};
    ScanState state;
    const NumberingQueries queries(session);
    if (source.append_only) {
        bool cached = false;
        {
            std::lock_guard lock(scan_mutex());
            if (auto it = scan_cache().find(key); it != scan_cache().end()) {
                state = it->second;
                cached = true;
            }
        }
        if (!cached) {
            // A new process starts from the file's mark (triggers drop a mark
            // whose rows changed, so one that exists is exact).
            if (const auto mark =
                    queries.find_mark(source, seq.company_id, seq.prefix, seq.suffix)) {
                state = {mark->last_rowid, mark->highest, mark->last_rowid};
            }
        }
        // Rows removed from the end would let new rows take old row ids: start over.
        if (queries.last_rowid(source) < state.last_rowid) state = ScanState{};
    }

    ScanState seen = state;
    queries.scan_codes(
        source, seq.company_id, state.last_rowid, [&](const NumberingQueries::StoredCode& stored) {
            seen.last_rowid = std::max(seen.last_rowid, stored.rowid);
            const auto& code = stored.code;
            if (code && !code->isEmpty()) {
                if (const auto n =
                        NumberingService::extract_number(*code, seq.prefix, seq.suffix)) {
                    seen.highest = std::max(seen.highest, *n);
                }
            }
        });

    if (source.append_only && drawing > 0 &&
        seen.last_rowid - seen.marked_rowid >= MARK_EVERY_ROWS) {
        // Written in the draw's unit: a rollback takes the mark back with the rows it saw.
        queries.save_mark(source, seq.company_id, seq.prefix, seq.suffix,
                          {seen.last_rowid, seen.highest});
        seen.marked_rowid = seen.last_rowid;
    }
    if (source.append_only &&
        (seen.last_rowid != state.last_rowid || seen.marked_rowid != state.marked_rowid)) {
        // Only what is committed may be remembered; uncommitted rows are
        // re-read next time if this unit rolls back.
        session.after_commit([key, seen] {
            std::lock_guard lock(scan_mutex());
            auto& slot = scan_cache()[key];
            const std::int64_t marked = std::max(slot.marked_rowid, seen.marked_rowid);
            if (seen.last_rowid > slot.last_rowid) slot = seen;
            slot.marked_rowid = marked;
        });
    }
    return seen.highest;
}

}  // namespace

std::int64_t NumberingService::highest_stored(const NumberSequence& seq) {
    std::int64_t highest = 0;
    for (const auto& source :
         NumberingSourceRegistry::instance().find_all(normalise(seq.voucher_type))) {
        highest = std::max(highest, highest_in(session_, seq, source));
    }
    return highest;
}

NumberSequence NumberingService::resolve(std::int64_t company_id, const QString& voucher_type,
                                         std::optional<std::int64_t> financial_year_id,
                                         bool& is_new) {
    const QString normalised = normalise(voucher_type);
    auto existing = sequences_.find_normalised(company_id, normalised, financial_year_id);
    NumberSequence seq;
    if (existing) {
        seq = *existing;
        is_new = false;
    } else {
        is_new = true;
        seq.company_id = company_id;
        seq.financial_year_id = financial_year_id;
        seq.voucher_type = voucher_type;
        seq.next_number = 1;
        const auto& config = DEFAULT_CONFIG();
        if (auto it = config.find(normalised); it != config.end()) {
            seq.prefix = it->second.prefix;
            seq.suffix = it->second.suffix;
            seq.padding_zeros = it->second.padding;
        } else {
            seq.prefix = voucher_type.left(3).toUpper() + QLatin1Char('-');
            seq.suffix = QString();
            seq.padding_zeros = 5;
        }
    }
    const std::int64_t highest = highest_stored(seq);
    if (highest >= seq.next_number) seq.next_number = highest + 1;
    return seq;
}

QString NumberingService::get_next_number(std::int64_t company_id, const QString& voucher_type,
                                          std::optional<std::int64_t> financial_year_id) {
    // The write lock first, so that no other writer can take the same number.
    WriteUnit unit(session_);
    const Drawing draw;
    bool is_new = false;
    NumberSequence seq = resolve(company_id, voucher_type, financial_year_id, is_new);
    const std::int64_t issued = seq.next_number;
    seq.next_number = issued + 1;
    if (is_new) {
        sequences_.add(seq);
    } else {
        update_record_columns(session_, seq, {"next_number"});
    }
    unit.commit();
    return format_number(seq, issued);
}

void NumberingService::mark_stored_numbers() {
    WriteUnit unit(session_);
    const Drawing draw;
    for (const auto& seq : sequences_.get_all()) {
        // Only kept-mark sources: the others are read in full at every look anyway.
        for (const auto& source :
             NumberingSourceRegistry::instance().find_all(normalise(seq.voucher_type))) {
            if (source.append_only) highest_in(session_, seq, source);
        }
    }
    unit.commit();
}

QString NumberingService::peek_next_number(std::int64_t company_id, const QString& voucher_type,
                                           std::optional<std::int64_t> financial_year_id) {
    bool is_new = false;
    const NumberSequence seq = resolve(company_id, voucher_type, financial_year_id, is_new);
    return format_number(seq, seq.next_number);
}

std::optional<QString> NumberingService::format_problem(const QString& prefix,
                                                        const QString& suffix, int padding) {
    if (padding < 1 || padding > MAX_NUMBER_LENGTH) {
        return QStringLiteral("Zero padding must be between 1 and %1 digits.")
            .arg(MAX_NUMBER_LENGTH);
    }
    const auto allowed = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               c == u'-' || c == u'/';
    };
    for (const QString& part : {prefix, suffix}) {
        for (const QChar c : part) {
            if (allowed(c)) continue;
            const QString shown =
                c == u' ' ? QStringLiteral("a space") : QStringLiteral("\"%1\"").arg(c);
            return QStringLiteral(
                       "Document numbers may hold only letters, digits, \"-\" and \"/\" (GST "
                       "rule); the format holds %1.")
                .arg(shown);
        }
    }
    // The counter may outgrow its padding: numbers are judged at their longest
    // likely width, six digits at least.
    const int digits = std::max(padding, 6);
    const auto length = prefix.size() + digits + suffix.size();
    if (length > MAX_NUMBER_LENGTH) {
        return QStringLiteral(
                   "Numbers in this format can reach %1 characters (prefix, %2 counter digits, "
                   "suffix); GST allows at most %3 in a document number.")
            .arg(length)
            .arg(digits)
            .arg(MAX_NUMBER_LENGTH);
    }
    return std::nullopt;
}

namespace {

// "Sales Invoice series of 2026-27", or "Customer series" for a company-wide one.
QString series_name(Session& session, const NumberSequence& seq) {
    if (seq.financial_year_id) {
        if (const auto fy = FinancialYearRepository(session).get_by_id(*seq.financial_year_id)) {
            return QStringLiteral("%1 series of %2").arg(seq.voucher_type, fy->name);
        }
    }
    return QStringLiteral("%1 series").arg(seq.voucher_type);
}

}  // namespace

std::optional<QString> NumberingService::format_lock(const NumberSequence& seq) {
    if (seq.next_number > 1) {
        return QStringLiteral(
                   "The %1 has already issued numbers; the format of a series in use cannot "
                   "change.")
            .arg(series_name(session_, seq));
    }
    const NumberingQueries queries(session_);
    const QString type = normalise(seq.voucher_type);
    if (const auto source = NumberingSourceRegistry::instance().find(type)) {
        if (queries.any_stored(*source, seq.company_id, seq.financial_year_id, type)) {
            return QStringLiteral(
                       "Documents of the %1 already exist; the format of a series in use cannot "
                       "change.")
                .arg(series_name(session_, seq));
        }
    }
    return std::nullopt;
}

NumberSequence NumberingService::change_series_format(std::int64_t company_id,
                                                      std::int64_t sequence_id,
                                                      const QString& prefix, const QString& suffix,
                                                      int padding,
                                                      std::optional<std::int64_t> user_id) {
    if (const auto problem = format_problem(prefix, suffix, padding)) {
        throw ValidationError(*problem);
    }
    // The write lock first: no number may be drawn between the check and the change.
    WriteUnit unit(session_);
    auto seq = sequences_.get_by_id(sequence_id);
    if (!seq || seq->company_id != company_id) {
        throw ValidationError(QStringLiteral("Number series ID %1 not found.").arg(sequence_id));
    }
    if (const auto lock = format_lock(*seq)) throw ValidationError(*lock);
    const QString before = format_number(*seq, 1);
    const QString old_values = QStringLiteral("prefix=%1; suffix=%2; padding=%3")
                                   .arg(seq->prefix, seq->suffix)
                                   .arg(seq->padding_zeros);
    seq->prefix = prefix;
    seq->suffix = suffix;
    seq->padding_zeros = padding;
    update_record_columns(session_, *seq, {"prefix", "suffix", "padding_zeros"});
    std::optional<QString> user;
    if (user_id) user = UserRepository(session_).username_of(*user_id);
    log_audit(
        session_,
        {.action = "Update",
         .module = "Company",
         .record_id = QString::number(seq->id),
         .details = QStringLiteral("Changed the numbering of the %1 from %2 to %3")
                        .arg(series_name(session_, *seq), before, format_number(*seq, 1)),
         .user = user,
         .old_values = old_values,
         .new_values =
             QStringLiteral("prefix=%1; suffix=%2; padding=%3").arg(prefix, suffix).arg(padding)});
    unit.commit();
    return *seq;
}

std::vector<NumberSequence> NumberingService::list_series(std::int64_t company_id) {
    return sequences_.get_all(company_id, 0, -1, QStringLiteral("id"), true);
}

void mark_stored_numbers_on_open() {
    Session session(DatabaseEngine::instance());
    try {
        NumberingService(session).mark_stored_numbers();
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("The marks of the stored document numbers were not moved on: {}", e.what());
    }
    session.close();
}

}  // namespace orv
