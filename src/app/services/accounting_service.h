#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/account.h"
#include "app/database/repositories/account_group_repository.h"
#include "app/database/repositories/account_repository.h"
#include "app/database/repositories/journal_entry_repository.h"
#include "app/database/session.h"
#include "app/services/numbering_service.h"

namespace orv {

struct JournalLineInput {
    std::int64_t account_id = 0;
    Decimal debit;
    Decimal credit;
    std::optional<QString> narration;
    std::optional<QString> party_type;  // "Customer" or "Supplier"
    std::optional<std::int64_t> party_id;
};

// Exact totals of a voucher's lines, each amount at the stored scale of four
// places: what posting checks, and what the voucher dialog shows as it is typed.
struct JournalTotals {
    Decimal debit;
    Decimal credit;
    bool balanced() const { return debit == credit; }
    Decimal difference() const { return (debit - credit).abs(); }
};
JournalTotals journal_totals(const std::vector<JournalLineInput>& lines);

// The double-entry core: the chart of accounts and the only way vouchers are posted.
class AccountingService {
public:
    explicit AccountingService(Session& session)
        : session_(session),
          groups_(session),
          accounts_(session),
          entries_(session),
          numbering_(session) {}

    void init_standard_chart_of_accounts(std::int64_t company_id);

    AccountGroup _get_or_create_group(std::int64_t company_id, const QString& name,
                                      const QString& nature, const std::optional<QString>& sub_type,
                                      std::optional<std::int64_t> parent_id = std::nullopt);
    Account _get_or_create_account(std::int64_t company_id, const QString& code,
                                   const QString& name, std::int64_t group_id,
                                   bool is_system = false);

    // The ledger account of a party or bank account. An account with the wanted
    // code is reused only while nobody else owns it; otherwise the new owner
    // gets the first free code "<code>-2", "<code>-3", ...; a name already taken
    // becomes "<name> #2", ...
    Account owner_ledger_account(std::int64_t company_id, const QString& code, const QString& name,
                                 std::int64_t group_id, const Decimal& opening_debit = {},
                                 const Decimal& opening_credit = {});

    // Debit-side accounts (asset, expense; also an account without group):
    // debits minus credits, openings included; all others the reverse.
    Decimal net_balance(const Account& account);
    // The same for an account whose group's nature (none without a group) is known.
    static Decimal net_balance(const Account& account, const std::optional<QString>& nature);

    // Posts a balanced voucher. Refuses, before writing anything: fewer than two
    // lines, unequal totals, a year of another company, a date outside it or a
    // closed year, and a line on an account that is missing, of another company,
    // deleted or inactive.
    JournalEntry post_journal_entry(std::int64_t company_id, std::int64_t financial_year_id,
                                    const Date& entry_date, const QString& voucher_type,
                                    const std::vector<JournalLineInput>& lines,
                                    const std::optional<QString>& reference_number = std::nullopt,
                                    const std::optional<QString>& narration = std::nullopt,
                                    const std::optional<QString>& entry_number = std::nullopt);

    AccountGroupRepository& groups() { return groups_; }
    AccountRepository& accounts() { return accounts_; }
    JournalEntryRepository& entries() { return entries_; }

    // The company's account, refusing an unknown, foreign or deleted one.
    Account require_account(std::int64_t company_id, std::int64_t account_id);

private:
    // Every line's account exists in the company, is not deleted and is active.
    void check_accounts_postable(std::int64_t company_id,
                                 const std::vector<JournalLineInput>& lines);

    Session& session_;
    AccountGroupRepository groups_;
    AccountRepository accounts_;
    JournalEntryRepository entries_;
    NumberingService numbering_;
};

}  // namespace orv
