#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/account.h"
#include "app/database/models/company.h"
#include "app/database/session.h"
#include "app/services/accounting_service.h"
#include "app/services/inventory_service.h"

namespace orv {

// What sales, purchases and payments share: the checks of the year and date,
// the standard accounts by code, and the cancellation of a posted document.
class DocumentSupport {
public:
    explicit DocumentSupport(Session& session)
        : session_(session), accounting_(session), inventory_(session) {}

    // The company's year, refusing a foreign one or a date outside it.
    FinancialYear require_year(std::int64_t company_id, std::int64_t financial_year_id,
                               const Date& date);
    // The company's year that holds the date.
    FinancialYear year_containing(std::int64_t company_id, const Date& date);

    // A standard account by code; a clear error when the chart lacks it.
    Account standard_account(std::int64_t company_id, const QString& code);
    // "Output Cess" / "Input Cess" under "Duties & Taxes", created on first use.
    Account cess_account(std::int64_t company_id, bool output);

    // Posts the mirror image of a voucher (every debit a credit and back) under
    // `voucher_type`, numbered from that type's series in the year of `date`.
    JournalEntry post_reversal(std::int64_t company_id, std::int64_t entry_id, const Date& date,
                               const QString& voucher_type, const QString& reference,
                               const QString& narration);

    // Records the opposite of every stock movement of a document.
    void reverse_stock(std::int64_t company_id, const QString& voucher_type, std::int64_t voucher_id,
                       std::int64_t financial_year_id, const Date& date,
                       const QString& transaction_type, const QString& new_voucher_type,
                       const QString& reference, const QString& narration,
                       std::optional<std::int64_t> user_id);

    // The user's name for the audit trail; none when no user is given.
    std::optional<QString> user_name(std::optional<std::int64_t> user_id);

    AccountingService& accounting() { return accounting_; }
    InventoryService& inventory() { return inventory_; }

private:
    Session& session_;
    AccountingService accounting_;
    InventoryService inventory_;
};

}  // namespace orv
