#include "app/database/repositories/number_sequence_repository.h"

namespace orv {

std::optional<NumberSequence> NumberSequenceRepository::find_normalised(
    std::int64_t company_id, const QString& normalised_type,
    std::optional<std::int64_t> financial_year_id) const {
    DbParams params{company_id};
    std::string tail = "WHERE company_id = ?";
    if (financial_year_id) {
        tail += " AND financial_year_id = ?";
        params.push_back(*financial_year_id);
    }
    // The database folds letter case for plain ASCII names only: those (every
    // name the program itself gives) are found with one indexed read.
    bool ascii = true;
    for (const QChar ch : normalised_type) ascii = ascii && ch.unicode() < 0x80;
    if (ascii) {
        DbParams exact = params;
        exact.push_back(normalised_type);
        if (auto seq = find_first(tail + " AND lower(trim(voucher_type, ' ' || char(9, 10, 11, 12, "
                                         "13))) = ? ORDER BY id LIMIT 1",
                                  exact)) {
            return seq;
        }
    }
    // Otherwise compare in C++, which folds every alphabet; a company has a
    // few dozen series at most.
    for (auto& seq : find_where(tail + " ORDER BY id", params)) {
        if (seq.voucher_type.trimmed().toLower() == normalised_type) return seq;
    }
    return std::nullopt;
}

}  // namespace orv
