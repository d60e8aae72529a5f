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
};

}  // namespace orv
