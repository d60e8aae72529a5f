#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/models/payment.h"
#include "app/database/repositories/bank_account_repository.h"
#include "app/database/session.h"
#include "app/services/accounting_service.h"

namespace orv {

struct NewBankAccount {
    QString account_name;
    QString bank_name;
    QString account_number;
    std::optional<QString> ifsc_swift_code;
    std::optional<QString> branch;
    Decimal opening_balance;  // may be negative (overdraft)
    bool is_default = false;
};

// Bank accounts (and, later, receipts and supplier payments).
class PaymentService {
public:
    explicit PaymentService(Session& session)
        : session_(session), banks_(session), accounting_(session) {}

    BankAccount create_bank_account(std::int64_t company_id, const NewBankAccount& data);

    // The company's bank account, refusing an unknown, foreign or deleted one.
    BankAccount require_bank_account(std::int64_t company_id, std::int64_t bank_account_id);

    BankAccountRepository& banks() { return banks_; }

private:
    Session& session_;
    BankAccountRepository banks_;
    AccountingService accounting_;
};

}  // namespace orv
