/*
 * Lists a company's bank accounts through BankAccountRepository on the register's borrowed
 * session, sorted by id.
 */
#include "app/services/bank_register.h"

#include "app/database/repositories/bank_account_repository.h"

namespace orv {

std::vector<BankAccount> BankRegister::bank_accounts(std::int64_t company_id) {
    return BankAccountRepository(session_).get_all(company_id, 0, -1, QStringLiteral("id"));
}

}  // namespace orv
