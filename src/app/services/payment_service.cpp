#include "app/services/payment_service.h"

#include "app/database/record_mapping.h"
#include "app/services/validation_error.h"
#include "app/utils/audit_trail.h"
#include "app/utils/clock.h"

namespace orv {

BankAccount PaymentService::create_bank_account(std::int64_t company_id,
                                                const NewBankAccount& data) {
    WriteUnit unit(session_);
    const auto group =
        accounting_.groups().get_by_name(company_id, QStringLiteral("Bank Accounts"));
    const QString tail =
        data.account_number.size() < 4 ? data.account_number : data.account_number.right(4);
    const Decimal opening = data.opening_balance.quantize(4);
    const Account ledger = accounting_.owner_ledger_account(
        company_id, QStringLiteral("BANK-") + tail,
        QStringLiteral("%1 - %2").arg(data.bank_name, data.account_number), group ? group->id : 1,
        opening.sign() > 0 ? opening : Decimal(), opening.sign() < 0 ? -opening : Decimal());
    if (data.is_default) {
        session_.execute(
            "UPDATE bank_accounts SET is_default = 0, updated_at = ? WHERE "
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
    unit.commit();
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

// What differs between a receipt and a supplier payment.
struct PaymentService::Direction {
    bool receipt;
    const char* series;        // "Payment Receipt" / "Supplier Payment"
    const char* payment_type;  // "Receipt" / "Payment"
    const char* party_type;    // "Customer" / "Supplier"
    const char* table;         // the documents settled
    const char* date_column;
    const char* number_column;
    const char* party_column;
};

namespace {

const char* const OPEN_STATUS = "status IN ('Confirmed', 'Partially Paid', 'Overdue')";

struct OpenDocument {
    std::int64_t id;
    QString number;
    Decimal balance_due;
    Decimal paid_amount;
};

}  // namespace

Payment PaymentService::receive_customer_payment(std::int64_t company_id, const NewPayment& data) {
    static const Direction d{
        true,           "Payment Receipt", "Receipt",    "Customer", "sales_invoices",
        "invoice_date", "invoice_number",  "customer_id"};
    return record(company_id, data, d);
}

Payment PaymentService::make_supplier_payment(std::int64_t company_id, const NewPayment& data) {
    static const Direction d{false,         "Supplier Payment",  "Payment",
                             "Supplier",    "purchase_invoices", "bill_date",
                             "bill_number", "supplier_id"};
    return record(company_id, data, d);
}

Payment PaymentService::record(std::int64_t company_id, const NewPayment& data,
                               const Direction& d) {
    // The unit opens before the bank account is read: its balance is written
    // back from this read, so no other writer may change it in between.
    WriteUnit unit(session_);
    // Everything is checked before a number is drawn or a row written.
    QString party_name;
    std::optional<Customer> customer;
    std::optional<Supplier> supplier;
    if (d.receipt) {
        customer = parties_.customers().get_by_id(data.party_id);
        if (!customer || customer->company_id != company_id) {
            throw ValidationError(
                QStringLiteral("Customer with ID %1 not found.").arg(data.party_id));
        }
        party_name = customer->name;
    } else {
        supplier = parties_.suppliers().get_by_id(data.party_id);
        if (!supplier || supplier->company_id != company_id) {
            throw ValidationError(
                QStringLiteral("Supplier with ID %1 not found.").arg(data.party_id));
        }
        party_name = supplier->name;
    }
    const Decimal amount = data.amount.quantize(4, Rounding::HALF_UP);
    if (amount.sign() <= 0) throw ValidationError("Payment amount must be greater than zero.");
    support_.require_year(company_id, data.financial_year_id, data.payment_date);
    std::optional<BankAccount> bank;
    if (data.bank_account_id) bank = require_bank_account(company_id, *data.bank_account_id);
    const Account money = bank ? accounting_.require_account(company_id, bank->ledger_account_id)
                               : support_.standard_account(company_id, QStringLiteral("CASH01"));

    const std::string doc_sql =
        std::string("SELECT id, ") + d.number_column + ", balance_due, paid_amount, company_id, " +
        d.party_column + ", is_deleted, " + OPEN_STATUS + " FROM " + d.table + " WHERE id = ?";
    auto load = [&](std::int64_t id) -> std::optional<OpenDocument> {
        const auto row = session_.query_one(doc_sql, {id});
        if (!row) return std::nullopt;
        if (row->int_at(4) != company_id || row->int_at(5) != data.party_id) {
            throw ValidationError(
                QStringLiteral("%1 %2 does not belong to %3; it cannot be settled by this payment.")
                    .arg(d.receipt ? "Invoice" : "Bill", row->text_at(1), party_name));
        }
        if (row->int_at(6) != 0 || row->int_at(7) == 0)
            return std::nullopt;  // deleted, or not open
        return OpenDocument{row->int_at(0), row->text_at(1), decimal_from_db((*row)[2], 4),
                            decimal_from_db((*row)[3], 4)};
    };
    const bool automatic = !data.allocations || data.allocations->empty();
    if (!automatic) {
        for (const auto& req : *data.allocations) load(req.document_id);
    }

    Payment p;
    p.company_id = company_id;
    p.financial_year_id = data.financial_year_id;
    p.payment_number = numbering_.get_next_number(company_id, d.series, data.financial_year_id);
    p.payment_date = data.payment_date;
    p.payment_type = d.payment_type;
    p.payment_method = data.payment_method;
    p.reference_number = data.reference_number;
    p.party_type = QString::fromLatin1(d.party_type);
    if (d.receipt) {
        p.customer_id = data.party_id;
    } else {
        p.supplier_id = data.party_id;
    }
    p.bank_account_id = data.bank_account_id;
    p.amount = amount;
    p.unallocated_amount = amount;
    p.notes = data.notes;
    p.created_by_user_id = data.user_id;
    payments_.add(p);

    Decimal remainder = amount;
    auto apply = [&](OpenDocument doc, const Decimal& applied) {
        doc.paid_amount += applied;
        doc.balance_due -= applied;
        const bool settled = doc.balance_due.sign() <= 0;
        session_.execute(
            std::string("UPDATE ") + d.table +
                " SET paid_amount = ?, balance_due = ?, payment_status = ?, status = "
                "CASE WHEN ? THEN 'Paid' ELSE status END, updated_at = ? WHERE id = ?",
            {decimal_to_db(doc.paid_amount), decimal_to_db(doc.balance_due),
             settled ? QStringLiteral("Paid") : QStringLiteral("Partially Paid"),
             std::int64_t(settled ? 1 : 0), Clock::current()->now_utc().to_qstring(), doc.id});
        remainder -= applied;
        PaymentAllocation a;
        a.payment_id = p.id;
        if (d.receipt) {
            a.sales_invoice_id = doc.id;
        } else {
            a.purchase_invoice_id = doc.id;
        }
        a.allocated_amount = applied;
        insert_record(session_, a);
    };
    if (!automatic) {
        for (const auto& req : *data.allocations) {
            const Decimal wanted = req.allocated_amount.quantize(4, Rounding::HALF_UP);
            if (wanted.sign() <= 0) continue;
            const auto doc = load(req.document_id);
            if (!doc) continue;
            const Decimal applied = std::min({wanted, doc->balance_due, remainder});
            if (applied.sign() > 0) apply(*doc, applied);
        }
    } else {
        const auto open =
            session_.query(std::string("SELECT id FROM ") + d.table + " WHERE company_id = ? AND " +
                               d.party_column + " = ? AND is_deleted = 0 AND balance_due > 0 AND " +
                               OPEN_STATUS + " ORDER BY " + d.date_column + " ASC, id ASC",
                           {company_id, data.party_id});
        for (const auto& row : open) {
            if (remainder.sign() <= 0) break;
            const auto doc = load(row.int_at(0));
            if (!doc) continue;
            const Decimal applied = std::min(doc->balance_due, remainder);
            if (applied.sign() > 0) apply(*doc, applied);
        }
    }
    p.unallocated_amount = remainder;

    if (bank) {
        const Decimal balance =
            d.receipt ? bank->current_balance + amount : bank->current_balance - amount;
        session_.execute(
            "UPDATE bank_accounts SET current_balance = ?, updated_at = ? WHERE id = ?",
            {decimal_to_db(balance), Clock::current()->now_utc().to_qstring(), bank->id});
    }
    const Account party_account =
        d.receipt ? parties_.customer_account(*customer) : parties_.supplier_account(*supplier);
    const QString num = p.payment_number;
    std::vector<JournalLineInput> lines;
    if (d.receipt) {
        lines.push_back(
            {.account_id = money.id,
             .debit = amount,
             .narration = QStringLiteral("Payment receipt %1 from %2").arg(num, party_name)});
        lines.push_back({.account_id = party_account.id,
                         .credit = amount,
                         .narration = QStringLiteral("Payment receipt %1").arg(num),
                         .party_type = QStringLiteral("Customer"),
                         .party_id = data.party_id});
    } else {
        lines.push_back({.account_id = party_account.id,
                         .debit = amount,
                         .narration = QStringLiteral("Payment %1 to %2").arg(num, party_name),
                         .party_type = QStringLiteral("Supplier"),
                         .party_id = data.party_id});
        lines.push_back({.account_id = money.id,
                         .credit = amount,
                         .narration = QStringLiteral("Disbursement %1").arg(num)});
    }
    // The voucher carries the payment's own number: payments stay consecutive.
    const JournalEntry entry = accounting_.post_journal_entry(
        company_id, data.financial_year_id, data.payment_date, QString::fromLatin1(d.series), lines,
        num,
        d.receipt ? QStringLiteral("Receipt %1 from %2").arg(num, party_name)
                  : QStringLiteral("Payment %1 to %2").arg(num, party_name),
        num);
    p.journal_entry_id = entry.id;
    update_record(session_, p);
    log_audit("Create", "Payments", QString::number(p.id), QStringLiteral("System"),
              d.receipt
                  ? QStringLiteral("Received Payment %1 of %2 from %3")
                        .arg(num, amount.to_qstring(), party_name)
                  : QStringLiteral("Paid %1 to %2 (#%3)").arg(amount.to_qstring(), party_name, num),
              std::nullopt, &session_);
    unit.commit();
    return p;
}

}  // namespace orv
