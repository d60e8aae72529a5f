#pragma once

#include <cstdint>
#include <vector>

#include "app/database/models/payment.h"
#include "app/database/session.h"

namespace orv {

// The company's bank accounts as the banking page lists them.
class BankRegister {
public:
    explicit BankRegister(Session& session) : session_(session) {}

    // The live bank accounts in the order they were added.
    std::vector<BankAccount> bank_accounts(std::int64_t company_id);

private:
    Session& session_;
};

}  // namespace orv
