#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

namespace orv {

class Session;
struct NumberingSource;

// The reads behind the number series: the codes already stored where a
// series' numbers live, so that a series never issues one of them again.
class NumberingQueries {
public:
    explicit NumberingQueries(Session& session) : session_(session) {}

    // The highest row id of the source's table (0 when it is empty).
    std::int64_t last_rowid(const NumberingSource& source) const;

    // One stored code and the row it is in.
    struct StoredCode {
        std::int64_t rowid = 0;
        std::optional<QString> code;  // none when the column is NULL
    };
    // Streams the company's codes in the source's rows after `after_rowid`,
    // in one statement.
    void scan_codes(const NumberingSource& source, std::int64_t company_id,
                    std::int64_t after_rowid,
                    const std::function<void(const StoredCode&)>& on_code) const;

    // What a scan of a source for one company and pattern found up to a row:
    // kept in the file so that a new process need not read those rows again.
    struct ScanMark {
        std::int64_t last_rowid = 0;
        std::int64_t highest = 0;
    };
    std::optional<ScanMark> find_mark(const NumberingSource& source, std::int64_t company_id,
                                      const QString& prefix, const QString& suffix) const;
    // Joins the caller's write unit.
    void save_mark(const NumberingSource& source, std::int64_t company_id, const QString& prefix,
                   const QString& suffix, const ScanMark& mark) const;
    // Whether the source holds a code of `normalised_type` for the company in
    // the year (any year for a source kept company-wide, or when no year is
    // given), deleted rows included: they keep their numbers.
    bool any_stored(const NumberingSource& source, std::int64_t company_id,
                    std::optional<std::int64_t> financial_year_id,
                    const QString& normalised_type) const;

private:
    Session& session_;
};

}  // namespace orv
