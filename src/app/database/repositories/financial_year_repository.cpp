#include "app/database/repositories/financial_year_repository.h"

namespace orv {

std::optional<FinancialYear> FinancialYearRepository::get_current_fy(
    std::int64_t company_id) const {
    return find_first("WHERE company_id = ? AND is_current = 1 ORDER BY id LIMIT 1", {company_id});
}

std::vector<FinancialYear> FinancialYearRepository::get_by_company(std::int64_t company_id) const {
    return find_where("WHERE company_id = ? ORDER BY start_date DESC, id DESC", {company_id});
}

std::optional<FinancialYear> FinancialYearRepository::get_containing(std::int64_t company_id,
                                                                     const Date& day) const {
    const QString d = day.to_qstring();
    return find_first(
        "WHERE company_id = ? AND start_date <= ? AND end_date >= ? ORDER BY id LIMIT 1",
        {company_id, d, d});
}

std::optional<FinancialYear> FinancialYearRepository::get_latest_containing(
    std::int64_t company_id, const Date& date) const {
    return find_first(
        "WHERE company_id = ? AND start_date <= ? AND end_date >= ? ORDER BY start_date DESC "
        "LIMIT 1",
        {company_id, date.to_qstring(), date.to_qstring()});
}

}  // namespace orv
