/*
 * Reads a company's tax rates ordered by id: all of them, only the active ones, or the active
 * default. clear_default removes the default flag from every row in one UPDATE through
 * session_.execute.
 */
#include "app/database/repositories/tax_rate_repository.h"

namespace orv {

std::vector<TaxRate> TaxRateRepository::get_active(std::int64_t company_id) const {
    return find_where("WHERE company_id = ? AND is_active = 1 ORDER BY id", {company_id});
}

std::vector<TaxRate> TaxRateRepository::get_by_company(std::int64_t company_id) const {
    return find_where("WHERE company_id = ? ORDER BY id", {company_id});
}

std::optional<TaxRate> TaxRateRepository::get_default(std::int64_t company_id) const {
    // When several active rates are flagged default, the lowest id wins. An inactive default is
    // never returned.
    return find_first(
        "WHERE company_id = ? AND is_active = 1 AND is_default = 1 ORDER BY id LIMIT 1",
        {company_id});
}

void TaxRateRepository::clear_default(std::int64_t company_id, const DateTime& updated_at) {
    // Only rows still flagged default get the new updated_at. execute opens a transaction when
    // none is open, and the caller must then end it.
    session_.execute(
        "UPDATE tax_rates SET is_default = 0, updated_at = ? WHERE company_id = ? AND is_default = "
        "1",
        {updated_at.to_qstring(), company_id});
}

}  // namespace orv
