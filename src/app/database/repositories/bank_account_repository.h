#pragma once

#include "app/database/models/payment.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class BankAccountRepository : public BaseRepository<BankAccount> {
public:
    using BaseRepository::BaseRepository;
    // The default bank account; no fall-back to another one.
    std::optional<BankAccount> get_default_bank(std::int64_t company_id) const;
    // The company's active account entered first.
    std::optional<BankAccount> get_first_active(std::int64_t company_id) const;
};

}  // namespace orv
