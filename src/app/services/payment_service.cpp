#include "app/services/payment_service.h"

#include "app/services/validation_error.h"
#include "app/utils/clock.h"

namespace orv {

BankAccount PaymentService::create_bank_account(std::int64_t company_id, const NewBankAccount& data) {
    session_.begin();
    const auto group = accounting_.groups().get_by_name(company_id, QStringLiteral("Bank Accounts"));
    const QString tail = data.account_number.size() < 4 ? data.account_number
                                                        : data.account_number.right(4);
    const Decimal opening = data.opening_balance.quantize(4);
    const Account ledger = accounting_.owner_ledger_account(
        company_id, QStringLiteral("BANK-") + tail,
        QStringLiteral("%1 - %2").arg(data.bank_name, data.account_number), group ? group->id : 1,
        opening.sign() > 0 ? opening : Decimal(), opening.sign() < 0 ? -opening : Decimal());
    if (data.is_default) {
        session_.execute("UPDATE bank_accounts SET is_default = 0, updated_at = ? WHERE "
                         "company_id = ? AND is_default = 1",
                         {Clock::current()->now_utc().to_qstring(), company_id});
    }
    BankAccount bank;
    bank.company_id = company_id;
    bank.account_name = data.account_name;
    bank.bank_name = data.bank_name;
    bank.account_number = data.account_number;
    bank.ifsc_swift_code = data.ifsc_swift_code;
    bank.branch = data.branch;
    bank.opening_balance = opening;
    bank.current_balance = opening;
    bank.ledger_account_id = ledger.id;
    bank.is_default = data.is_default;
    bank.is_active = true;
    banks_.add(bank);
    return bank;
}

BankAccount PaymentService::require_bank_account(std::int64_t company_id,
                                                 std::int64_t bank_account_id) {
    auto bank = banks_.get_by_id(bank_account_id);
    if (!bank || bank->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Bank account #%1 not found in this company.").arg(bank_account_id));
    }
    return *bank;
}

}  // namespace orv
