#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include "app/database/session.h"
#include "app/services/company_service.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

// What the first-run set-up asks for. Texts arrive as the user typed them
// (the wizard trims its fields); a blank currency symbol, administrator's full
// name or warehouse name takes the default the wizard has always used.
struct ProvisioningAnswers {
    // Name, trade name, GSTIN, contact, address, state, currency symbol.
    NewCompany company;

    struct Year {
        QString name;
        Date start_date;
        Date end_date;
    } financial_year;

    struct Administrator {
        QString username;
        QString email;
        QString password;  // kept exactly as typed
        QString full_name;
    } administrator;

    QString warehouse_name;

    // The company's default bank account, all of it optional: no account is
    // created while the account number is blank (a made-up one would print on
    // every invoice). Given a number, the bank's name is required too.
    struct Bank {
        QString account_name;  // blank: "Primary Operating Bank"
        QString bank_name;
        QString account_number;
        std::optional<QString> ifsc_swift_code;
        std::optional<QString> branch;
        Decimal opening_balance;
    } bank;
};

// What provisioning created.
struct ProvisionedCompany {
    std::int64_t company_id = 0;
    std::int64_t financial_year_id = 0;
    std::int64_t admin_user_id = 0;
    std::int64_t gst18_rate_id = 0;  // the default rate
    std::int64_t gst12_rate_id = 0;
    std::int64_t gst5_rate_id = 0;
    std::int64_t warehouse_id = 0;
    std::int64_t pieces_unit_id = 0;
    std::int64_t box_unit_id = 0;
    std::int64_t kilograms_unit_id = 0;
    std::int64_t bank_account_id = 0;  // 0 when no bank account was given
};

// Sets up a new company's books the way the first-run wizard does: the company,
// its current financial year, the permissions and the administrator, the
// standard chart of accounts, the GST rates, the main warehouse with its units
// and, when one is given, the default bank account.
class CompanyProvisioning {
public:
    // Called before each of the seven steps with the text and the percentage
    // the wizard's progress dialog shows.
    using ProgressCallback = std::function<void(const QString& text, int percent)>;

    explicit CompanyProvisioning(Session& session) : session_(session) {}

    // All or nothing: one unit, committed at the end; anything thrown on the
    // way (by a step or by `progress`) rolls back every step. Called inside a
    // unit the caller holds open, it joins that unit and the caller commits.
    ProvisionedCompany provision(const ProvisioningAnswers& answers,
                                 const ProgressCallback& progress = {});

private:
    Session& session_;
};

}  // namespace orv
