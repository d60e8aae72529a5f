#include "app/database/repositories/number_sequence_repository.h"

namespace orv {

std::optional<NumberSequence> NumberSequenceRepository::get_sequence(
    std::int64_t company_id, const QString& voucher_type,
    std::optional<std::int64_t> financial_year_id) const {
    if (financial_year_id) {
        return find_first(
            "WHERE company_id = ? AND voucher_type = ? AND financial_year_id = ? ORDER BY id LIMIT 1",
            {company_id, voucher_type, *financial_year_id});
    }
    return find_first("WHERE company_id = ? AND voucher_type = ? ORDER BY id LIMIT 1",
                      {company_id, voucher_type});
}

std::optional<NumberSequence> NumberSequenceRepository::find_normalised(
    std::int64_t company_id, const QString& normalised_type,
    std::optional<std::int64_t> financial_year_id) const {
    // A company has a few dozen series at most; comparing in C++ gives the same
    // letter-case folding for every alphabet.
    DbParams params{company_id};
    std::string tail = "WHERE company_id = ?";
    if (financial_year_id) {
        tail += " AND financial_year_id = ?";
        params.push_back(*financial_year_id);
    }
    tail += " ORDER BY id";
    for (auto& seq : find_where(tail, params)) {
        if (seq.voucher_type.trimmed().toLower() == normalised_type) return seq;
    }
    return std::nullopt;
}

}  // namespace orv
