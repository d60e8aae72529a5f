#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

class Session;

// Customers owe through sales invoices and receipts; suppliers are owed through
// bills and payments.
enum class PartyKind { CUSTOMER, SUPPLIER };

// Reads and small writes about customers and suppliers beyond their own rows:
// their open documents, their ledger accounts and their codes. Every sum of
// money is exact (summed as integer ten-thousandths).
class PartyQueries {
public:
    explicit PartyQueries(Session& session) : session_(session) {}

    // The party (deleted or not) of the company, other than `except_id`, that
    // holds the code.
    struct CodeHolder {
        QString name;
        bool is_deleted = false;
    };
    std::optional<CodeHolder> code_holder(PartyKind kind, std::int64_t company_id,
                                          const QString& code, std::int64_t except_id) const;

    // Links the party's row to its ledger account.
    void set_account(PartyKind kind, std::int64_t party_id, std::int64_t account_id);

    // Sum of the balances due on the party's open invoices (bills).
    Decimal open_balance(PartyKind kind, std::int64_t company_id, std::int64_t party_id) const;
    // The same for every party of the company; parties without open documents are absent.
    std::map<std::int64_t, Decimal> open_balances(PartyKind kind, std::int64_t company_id) const;

    // What the live receipts (payments) of each party left unallocated; parties
    // without such a part are absent.
    std::map<std::int64_t, Decimal> unallocated_by_party(PartyKind kind,
                                                         std::int64_t company_id) const;

    // The ledger account's opening and running totals of every live party of
    // the company that has one.
    struct LedgerTotals {
        std::int64_t party_id = 0;
        Decimal opening_debit;
        Decimal opening_credit;
        Decimal current_debit;
        Decimal current_credit;
    };
    std::vector<LedgerTotals> ledger_totals(PartyKind kind, std::int64_t company_id) const;

    // The balances due on a customer's open invoices, by days past the due date
    // (the invoice date when it has none) as of `as_of`: up to 30, 31-60, 61-90
    // and over 90. Customers without open invoices are absent.
    struct CustomerOpenAgeing {
        Decimal total;
        Decimal days_0_30;
        Decimal days_31_60;
        Decimal days_61_90;
        Decimal days_over_90;
    };
    std::map<std::int64_t, CustomerOpenAgeing> customer_open_ageing(std::int64_t company_id,
                                                                    const Date& as_of) const;

    // Every customer's name by id, deleted customers included.
    std::map<std::int64_t, QString> customer_names(std::int64_t company_id) const;
    // A customer's name, deleted or not; none for an unknown id.
    std::optional<QString> customer_name(std::int64_t customer_id) const;
    // Every supplier's name by id, deleted suppliers included.
    std::map<std::int64_t, QString> supplier_names(std::int64_t company_id) const;

private:
    Session& session_;
};

}  // namespace orv
