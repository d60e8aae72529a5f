#include "app/database/repositories/company_repository.h"

namespace orv {

std::optional<Company> CompanyRepository::get_default_company() const {
    if (auto c = find_first("WHERE is_deleted = 0 AND is_default = 1 ORDER BY id LIMIT 1")) {
        return c;
    }
    return find_first("WHERE is_deleted = 0 ORDER BY id LIMIT 1");
}

std::optional<Company> CompanyRepository::get_by_name(const QString& name) const {
    return find_first("WHERE is_deleted = 0 AND name = ? ORDER BY id LIMIT 1", {name});
}

std::optional<Company> CompanyRepository::get_first_active() const {
    return find_first("WHERE is_deleted = 0 ORDER BY id LIMIT 1");
}

}  // namespace orv
