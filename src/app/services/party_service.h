#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/party.h"
#include "app/database/repositories/customer_repository.h"
#include "app/database/repositories/supplier_repository.h"
#include "app/database/session.h"
#include "app/services/accounting_service.h"
#include "app/services/numbering_service.h"

namespace orv {

struct NewCustomer {
    std::optional<QString> customer_code;  // blank: the next code of the series
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> tax_number;
    std::optional<QString> billing_address;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> postal_code;
    Decimal credit_limit;
    std::int64_t payment_terms_days = 30;
    Decimal opening_balance;  // positive: the customer owes us
};

struct NewSupplier {
    std::optional<QString> supplier_code;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> tax_number;
    std::optional<QString> address;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> postal_code;
    std::int64_t credit_terms_days = 30;
    Decimal opening_balance;  // positive: we owe the supplier
};

// What the party dialog changes on an existing party. The opening balance and
// the ledger account stay as they were created.
struct CustomerChanges {
    QString customer_code;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> tax_number;
    std::optional<QString> state;
    std::optional<QString> billing_address;
    Decimal credit_limit;
    std::int64_t payment_terms_days = 30;
};

struct SupplierChanges {
    QString supplier_code;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> tax_number;
    std::optional<QString> state;
    std::optional<QString> address;
    std::int64_t credit_terms_days = 30;
};

// Customers and suppliers with their codes and ledger accounts.
class PartyService {
public:
    explicit PartyService(Session& session)
        : session_(session),
          customers_(session),
          suppliers_(session),
          accounting_(session),
          numbering_(session) {}

    QString generate_customer_code(std::int64_t company_id);
    QString peek_customer_code(std::int64_t company_id);
    QString generate_supplier_code(std::int64_t company_id);
    QString peek_supplier_code(std::int64_t company_id);
    // The customer code when party_type is "customer" (any case), else the supplier code.
    QString peek_party_code(std::int64_t company_id, const QString& party_type);

    Customer create_customer(std::int64_t company_id, const NewCustomer& data);
    Supplier create_supplier(std::int64_t company_id, const NewSupplier& data);

    // The party's ledger account, created (with the party's code pattern) when
    // the party has none yet. Documents and payments post through this.
    Account customer_account(const Customer& customer);
    Account supplier_account(const Supplier& supplier);

    // The company's party, refusing an unknown, foreign or deleted one.
    Customer require_customer(std::int64_t company_id, std::int64_t customer_id);
    Supplier require_supplier(std::int64_t company_id, std::int64_t supplier_id);

    // Writes the changes onto the company's party. Refuses a blank code or name
    // and a code that another party of the company holds (deleted ones too).
    Customer update_customer(std::int64_t company_id, std::int64_t customer_id,
                             const CustomerChanges& changes);
    Supplier update_supplier(std::int64_t company_id, std::int64_t supplier_id,
                             const SupplierChanges& changes);

    // Why the party may not be deleted (opening balance, open documents,
    // vouchers), as a message for the user; empty when it may.
    QString deletion_refusal(std::int64_t company_id, const QString& party_type,
                             std::int64_t party_id);
    // Marks the company's customer ("Customer") or supplier ("Supplier") deleted;
    // an id that names no party of the company is skipped. Refuses, with
    // deletion_refusal's message, a party still in the books: make it inactive instead.
    void delete_party(std::int64_t company_id, const QString& party_type, std::int64_t party_id);
    // An inactive party stays in reports and history but is not offered for new documents.
    void set_party_active(std::int64_t company_id, const QString& party_type, std::int64_t party_id,
                          bool active);

    // Sum of the open balances of the party's documents (opening balance not included).
    Decimal calculate_customer_outstanding(std::int64_t company_id, std::int64_t customer_id);
    Decimal calculate_supplier_outstanding(std::int64_t company_id, std::int64_t supplier_id);

    // The same sums for every party of the company in one query; parties
    // without open documents are absent.
    std::map<std::int64_t, Decimal> outstanding_by_customer(std::int64_t company_id);
    std::map<std::int64_t, Decimal> outstanding_by_supplier(std::int64_t company_id);

    // What a party's ledger says beside its open documents. Positive amounts are
    // owed by the customer (to the supplier). The part of the party's receipts
    // (payments) not allocated to documents settles its opening balance first.
    struct LedgerFigures {
        Decimal opening_balance;  // of the party's ledger account
        Decimal opening_due;      // what is left of a positive opening balance
        Decimal ledger_balance;   // the account's balance, opening balance included
    };
    // Every live party of the company that has a ledger account.
    std::map<std::int64_t, LedgerFigures> ledger_figures_by_customer(std::int64_t company_id);
    std::map<std::int64_t, LedgerFigures> ledger_figures_by_supplier(std::int64_t company_id);

    struct CustomerAging {
        std::int64_t customer_id = 0;
        QString customer_name;
        QString customer_code;
        std::optional<QString> phone;
        Decimal credit_limit;
        Decimal total_outstanding;
        Decimal bucket_0_30;
        Decimal bucket_31_60;
        Decimal bucket_61_90;
        Decimal bucket_90_plus;
        Decimal opening_due;  // included in the total and aged from its year's start
    };
    // Open invoices by days past their due date (or invoice date), as of the
    // given day (today when absent). The opening balance still due is aged from
    // the start of the financial year the customer was created in (the first
    // year when none holds that day).
    std::vector<CustomerAging> get_customer_aging(std::int64_t company_id,
                                                  std::optional<Date> as_of_date = std::nullopt);

    // Every customer (supplier) of the company that is not deleted, by name.
    std::vector<Customer> list_customers(std::int64_t company_id);
    std::vector<Supplier> list_suppliers(std::int64_t company_id);

    CustomerRepository& customers() { return customers_; }
    SupplierRepository& suppliers() { return suppliers_; }

    // Refuses, with a message that names the holder, a party code that another
    // customer (or supplier) of the company holds, deleted or not. Creating a
    // party leaves the check to the unique constraint; forms call this first.
    void require_free_code(std::int64_t company_id, bool customer, const QString& code,
                           std::int64_t except_id = 0);

private:
    std::int64_t group_id(std::int64_t company_id, const QString& name, std::int64_t fallback);
    // The linked ledger account, or a new one with the party's code pattern, linked.
    Account party_account(std::int64_t company_id, std::optional<std::int64_t> account_id,
                          const QString& code, const QString& name, bool customer,
                          std::int64_t party_id);

    Session& session_;
    CustomerRepository customers_;
    SupplierRepository suppliers_;
    AccountingService accounting_;
    NumberingService numbering_;
};

}  // namespace orv
