#pragma once

#include "app/database/models/party.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class CustomerRepository : public BaseRepository<Customer> {
public:
    using BaseRepository::BaseRepository;
    std::optional<Customer> get_by_code(std::int64_t company_id, const QString& code) const;
    // Contains, ignoring case, on name, code, phone or e-mail ("%" and "_" in
    // the text work as LIKE wildcards; the text is always a bound value).
    std::vector<Customer> search(std::int64_t company_id, const QString& query_text) const;
    PartyUsage usage(const Customer& customer) const;
};

}  // namespace orv
