#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include <vector>

#include "app/database/models/payment.h"
#include "app/database/queries/payment_queries.h"
#include "app/database/repositories/bank_account_repository.h"
#include "app/database/repositories/payment_repository.h"
#include "app/database/session.h"
#include "app/services/accounting_service.h"
#include "app/services/document_support.h"
#include "app/services/numbering_service.h"
#include "app/services/party_service.h"
#include "app/services/payment_allocation.h"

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

struct NewPayment {
    std::int64_t financial_year_id = 0;
    std::int64_t party_id = 0;  // the customer (receipts) or supplier (payments)
    Date payment_date;
    Decimal amount;
    QString payment_method = QStringLiteral("Cash");
    std::optional<std::int64_t> bank_account_id;  // none: cash
    std::optional<QString> reference_number;
    // Absent or empty: the oldest open documents are settled first.
    std::optional<std::vector<AllocationRequest>> allocations;
    std::optional<QString> notes;
    std::optional<std::int64_t> user_id;
};

// Bank accounts, customer receipts and supplier payments with their allocations.
class PaymentService {
public:
    explicit PaymentService(Session& session)
        : session_(session),
          banks_(session),
          payments_(session),
          accounting_(session),
          parties_(session),
          numbering_(session),
          support_(session) {}

    Payment receive_customer_payment(std::int64_t company_id, const NewPayment& data);
    Payment make_supplier_payment(std::int64_t company_id, const NewPayment& data);
    PaymentRepository& payments() { return payments_; }

    // What a receipt from the customer (or a payment to the supplier) can
    // settle: the open documents, oldest first, and the opening balance still due.
    struct OpenItems {
        std::vector<OpenDocument> documents;
        Decimal opening_due;
    };
    OpenItems open_items(std::int64_t company_id, PartyKind kind, std::int64_t party_id);

    // Takes a mistaken receipt or payment back as one unit: its allocations are
    // withdrawn from the documents, its voucher reversed by a "Journal Entry"
    // dated today, the bank's balance restored, and the payment marked deleted
    // (it keeps its number). Refused for a payment already cancelled.
    Payment cancel_payment(std::int64_t company_id, std::int64_t payment_id,
                           std::optional<std::int64_t> user_id = std::nullopt);

    // The company's receipt or payment, cancelled or not.
    Payment require_payment(std::int64_t company_id, std::int64_t payment_id);

    // Receipts and payments of every year, newest first.
    std::vector<PaymentQueries::RegisterRow> register_rows(
        std::int64_t company_id, const PaymentQueries::RegisterFilter& filter);
    // The invoices (receipts) or bills (payments) the payment settled.
    std::vector<PaymentQueries::SettledDocument> settled_documents(const Payment& payment);

    BankAccount create_bank_account(std::int64_t company_id, const NewBankAccount& data);

    // The company's bank account, refusing an unknown, foreign or deleted one.
    BankAccount require_bank_account(std::int64_t company_id, std::int64_t bank_account_id);

    BankAccountRepository& banks() { return banks_; }

private:
    struct Direction;
    struct Checked;
    // Checks, then divides the amount over the documents, then writes it all.
    Payment record(std::int64_t company_id, const NewPayment& data, const Direction& d);
    Checked validate(std::int64_t company_id, const NewPayment& data, const Direction& d);
    Payment post(std::int64_t company_id, const NewPayment& data, const Direction& d,
                 const Checked& checked, const Allocation& allocation);

    Session& session_;
    BankAccountRepository banks_;
    PaymentRepository payments_;
    AccountingService accounting_;
    PartyService parties_;
    NumberingService numbering_;
    DocumentSupport support_;
};

}  // namespace orv
