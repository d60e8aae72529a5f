#pragma once

#include "app/database/models/company.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class CompanyRepository : public BaseRepository<Company> {
public:
    using BaseRepository::BaseRepository;
    // The default company, or any company that is not deleted.
    std::optional<Company> get_default_company() const;
    std::optional<Company> get_by_name(const QString& name) const;
    // The first company that is not deleted (lowest id): the one the program opens.
    std::optional<Company> get_first_active() const;
    // The company by id, deleted or not.
    std::optional<Company> get_including_deleted(std::int64_t company_id) const;
};

}  // namespace orv
