/*
 * Records customer receipts and supplier payments, cancels them, and opens bank accounts with
 * their ledger accounts. A receipt or payment goes through record in one write unit. validate
 * checks the party, amount, year, bank and documents; allocate_payment divides the amount; post
 * draws the number, writes the payment and its allocations, moves the document and bank figures
 * and posts a two-line journal voucher. The Direction constant is all that differs between the two
 * flows. cancel_payment releases the settlements, deletes the allocations, restores the bank
 * balance, reverses the voucher and marks the payment deleted.
 */
#include "app/services/payment_service.h"

#include "app/database/queries/payment_queries.h"
#include "app/database/record_mapping.h"
#include "app/services/audit_trail.h"
#include "app/services/identifier_checks.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"

namespace orv {

BankAccount PaymentService::create_bank_account(std::int64_t company_id,
                                                const NewBankAccount& data) {
    // The code is checked before the write unit opens, so a malformed IFSC or SWIFT code is
    // refused before anything is written. An absent code is passed as an empty string.
    const auto ifsc = require_valid(check_ifsc_or_swift(data.ifsc_swift_code.value_or(QString())));
    WriteUnit unit(session_);
    const auto group =
        accounting_.groups().get_by_name(company_id, QStringLiteral("Bank Accounts"));
    // The ledger code takes the last four characters of the account number, so "00012345" gives
    // BANK-2345. A number shorter than four characters is used whole.
    const QString tail =
        data.account_number.size() < 4 ? data.account_number : data.account_number.right(4);
    const Decimal opening = data.opening_balance.quantize(4);
    // A positive opening balance is passed as the debit opening and a negative one as a credit of
    // its magnitude, so -500 gives a credit opening of 500. Without a "Bank Accounts" group, the
    // account is put under group id 1.
    const Account ledger = accounting_.owner_ledger_account(
        company_id, QStringLiteral("BANK-") + tail,
        QStringLiteral("%1 - %2").arg(data.bank_name, data.account_number), group ? group->id : 1,
        opening.sign() > 0 ? opening : Decimal(), opening.sign() < 0 ? -opening : Decimal());
    // Earlier defaults are cleared before the new row is added, within the same unit, so the
    // clearing cannot reach the new account.
    if (data.is_default) {
        PaymentQueries(session_).clear_default_bank(company_id, Clock::current()->now_utc());
    }
    BankAccount bank;
    bank.company_id = company_id;
    bank.account_name = data.account_name;
    bank.bank_name = data.bank_name;
    bank.account_number = data.account_number;
    bank.ifsc_swift_code = ifsc;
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
    // An id that belongs to another company is refused with the same message as an unknown one.
    if (!bank || bank->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Bank account #%1 not found in this company.").arg(bank_account_id));
    }
    return *bank;
}

// What differs between a receipt and a supplier payment.
struct PaymentService::Direction {
    // Chooses the customer or supplier path in validate, in post and in the journal lines.
    bool receipt;
    const char* series;        // "Payment Receipt" / "Supplier Payment"
    const char* payment_type;  // "Receipt" / "Payment"
    const char* party_type;    // "Customer" / "Supplier"
    PartyKind party;           // whose documents are settled
};

// What the checks found: the payment's parties, money and the documents it may settle.
struct PaymentService::Checked {
    QString party_name;
    std::optional<Customer> customer;
    std::optional<Supplier> supplier;
    Decimal amount;
    std::optional<BankAccount> bank;
    Account money;
    std::vector<OpenDocument> documents;
};

Payment PaymentService::receive_customer_payment(std::int64_t company_id, const NewPayment& data) {
    // This is a static constant that record only reads, so one instance serves every call.
    static const Direction d{true, "Payment Receipt", "Receipt", "Customer", PartyKind::CUSTOMER};
    return record(company_id, data, d);
}

Payment PaymentService::make_supplier_payment(std::int64_t company_id, const NewPayment& data) {
    static const Direction d{false, "Supplier Payment", "Payment", "Supplier", PartyKind::SUPPLIER};
    return record(company_id, data, d);
}

Payment PaymentService::record(std::int64_t company_id, const NewPayment& data,
                               const Direction& d) {
    // The unit opens before the bank account is read: its balance is written
    // back from this read, so no other writer may change it in between.
    WriteUnit unit(session_);
    // Everything is checked before a number is drawn or a row written.
    const Checked checked = validate(company_id, data, d);
    // An absent or empty allocation list means automatic oldest-first settlement. validate tests
    // the same condition to decide which documents to load.
    const bool automatic = !data.allocations || data.allocations->empty();
    const Allocation allocation =
        automatic ? allocate_payment(checked.amount, checked.documents)
                  : allocate_payment(checked.amount, *data.allocations, checked.documents);

    Payment payment = post(company_id, data, d, checked, allocation);
    unit.commit();
    return payment;
}

PaymentService::Checked PaymentService::validate(std::int64_t company_id, const NewPayment& data,
                                                 const Direction& d) {
    Checked c;
    if (d.receipt) {
        c.customer = parties_.customers().get_by_id(data.party_id);
        if (!c.customer || c.customer->company_id != company_id) {
            throw ValidationError(
                QStringLiteral("Customer with ID %1 not found.").arg(data.party_id));
        }
        c.party_name = c.customer->name;
    } else {
        c.supplier = parties_.suppliers().get_by_id(data.party_id);
        if (!c.supplier || c.supplier->company_id != company_id) {
            throw ValidationError(
                QStringLiteral("Supplier with ID %1 not found.").arg(data.party_id));
        }
        c.party_name = c.supplier->name;
    }
    // Rounds to four places and refuses zero or less before any document is read.
    c.amount = payment_amount(data.amount);
    support_.require_year(company_id, data.financial_year_id, data.payment_date);
    if (data.bank_account_id) c.bank = require_bank_account(company_id, *data.bank_account_id);
    // With a bank account, the money side is the bank's linked ledger account. Without one, it is
    // the company's standard account CASH01.
    c.money = c.bank ? accounting_.require_account(company_id, c.bank->ledger_account_id)
                     : support_.standard_account(company_id, QStringLiteral("CASH01"));

    const PaymentQueries queries(session_);
    if (!data.allocations || data.allocations->empty()) {
        c.documents = queries.open_documents(d.party, company_id, data.party_id);
        return c;
    }
    // Every requested document must be the party's own, even one that is no
    // longer open (that one is passed over).
    for (const auto& req : *data.allocations) {
        // Each request is looked up whether its document is open or not. An id that names no
        // document is skipped here and passed over again by allocation.
        const auto found = queries.document(d.party, req.document_id);
        if (!found) continue;
        if (found->company_id != company_id || found->party_id != data.party_id) {
            throw ValidationError(
                QStringLiteral("%1 %2 does not belong to %3; it cannot be settled by this payment.")
                    .arg(d.receipt ? "Invoice" : "Bill", found->document.number, c.party_name));
        }
        // Only open documents reach allocation, so a request for a closed one settles nothing and
        // its amount stays unallocated.
        if (found->is_open) c.documents.push_back(found->document);
    }
    return c;
}

Payment PaymentService::post(std::int64_t company_id, const NewPayment& data, const Direction& d,
                             const Checked& checked, const Allocation& allocation) {
    const Decimal& amount = checked.amount;
    const QString& party_name = checked.party_name;
    Payment p;
    p.company_id = company_id;
    p.financial_year_id = data.financial_year_id;
    // Numbers come from the "Payment Receipt" or "Supplier Payment" series of the payment's
    // financial year.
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
    // Starts as the whole amount. The remainder from allocation replaces it below and is saved by
    // the update after the voucher is posted.
    p.unallocated_amount = amount;
    p.notes = data.notes;
    p.created_by_user_id = data.user_id;
    // The row is added before the allocations, which take its id.
    payments_.add(p);

    PaymentQueries queries(session_);
    for (const auto& s : allocation.settlements) {
        // The paid, due and settled figures come from allocation's copy of the document, which
        // started from the figures read in validate.
        queries.record_settlement(d.party, s.document_id, s.paid_amount, s.balance_due, s.settled,
                                  Clock::current()->now_utc());
        PaymentAllocation a;
        a.payment_id = p.id;
        if (d.receipt) {
            a.sales_invoice_id = s.document_id;
        } else {
            a.purchase_invoice_id = s.document_id;
        }
        a.allocated_amount = s.applied;
        insert_record(session_, a);
    }
    p.unallocated_amount = allocation.unallocated;

    if (const auto& bank = checked.bank) {
        // The new balance is computed from the bank row read in validate: a receipt of 200 on a
        // balance of 1,000 gives 1,200, and a payment of 200 gives 800.
        const Decimal balance =
            d.receipt ? bank->current_balance + amount : bank->current_balance - amount;
        queries.set_bank_balance(bank->id, balance, Clock::current()->now_utc());
    }
    // Creates and links the party's ledger account when it has none yet.
    const Account party_account = d.receipt ? parties_.customer_account(*checked.customer)
                                            : parties_.supplier_account(*checked.supplier);
    const Account& money = checked.money;
    const QString num = p.payment_number;
    std::vector<JournalLineInput> lines;
    // A receipt debits the money account and credits the customer's account. A supplier payment
    // debits the supplier's account and credits money. Only the party's line carries the party
    // type and id.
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
    // This is the second write of the payment; it now holds the voucher id and the unallocated
    // remainder.
    p.journal_entry_id = entry.id;
    update_record(session_, p);
    log_audit(session_, {.action = "Create",
                         .module = "Payments",
                         .record_id = QString::number(p.id),
                         .details = d.receipt ? QStringLiteral("Received Payment %1 of %2 from %3")
                                                    .arg(num, amount.to_qstring(), party_name)
                                              : QStringLiteral("Paid %1 to %2 (#%3)")
                                                    .arg(amount.to_qstring(), party_name, num),
                         .user = QStringLiteral("System")});
    return p;
}

PaymentService::OpenItems PaymentService::open_items(std::int64_t company_id, PartyKind kind,
                                                     std::int64_t party_id) {
    OpenItems out;
    out.documents = PaymentQueries(session_).open_documents(kind, company_id, party_id);
    // The figures are computed for every party of the company and then looked up. A party missing
    // from them, such as one without a ledger account, keeps the default opening due.
    const auto figures = kind == PartyKind::CUSTOMER
                             ? parties_.ledger_figures_by_customer(company_id)
                             : parties_.ledger_figures_by_supplier(company_id);
    if (const auto it = figures.find(party_id); it != figures.end()) {
        out.opening_due = it->second.opening_due;
    }
    return out;
}

Payment PaymentService::require_payment(std::int64_t company_id, std::int64_t payment_id) {
    // Deleted payments are found too, so cancelling one twice gives the already-cancelled message
    // instead of not found.
    const auto p = payments_.get_including_deleted(payment_id);
    if (!p || p->company_id != company_id) {
        throw ValidationError(QStringLiteral("Payment with ID %1 not found.").arg(payment_id));
    }
    return *p;
}

std::vector<PaymentQueries::RegisterRow> PaymentService::register_rows(
    std::int64_t company_id, const PaymentQueries::RegisterFilter& filter) {
    return PaymentQueries(session_).register_rows(company_id, filter);
}

std::vector<PaymentQueries::SettledDocument> PaymentService::settled_documents(
    const Payment& payment) {
    // Any payment_type other than "Receipt" is read as a supplier payment.
    return PaymentQueries(session_).settled_documents(
        payment.payment_type == QLatin1String("Receipt") ? PartyKind::CUSTOMER
                                                         : PartyKind::SUPPLIER,
        payment.id);
}

Payment PaymentService::cancel_payment(std::int64_t company_id, std::int64_t payment_id,
                                       std::optional<std::int64_t> user_id) {
    // The unit opens before the bank and the documents are read: their
    // figures are written back from these reads.
    WriteUnit unit(session_);
    Payment p = require_payment(company_id, payment_id);
    const bool receipt = p.payment_type == QLatin1String("Receipt");
    const QString what = receipt ? QStringLiteral("receipt") : QStringLiteral("payment");
    if (p.is_deleted) {
        throw ValidationError(
            QStringLiteral("The %1 %2 is already cancelled.").arg(what, p.payment_number));
    }
    const PartyKind kind = receipt ? PartyKind::CUSTOMER : PartyKind::SUPPLIER;
    const DateTime now = Clock::current()->now_utc();
    const Date today = Clock::current()->today();
    // Checked first: a day outside every year refuses before anything is written.
    support_.year_containing(company_id, today);

    PaymentQueries queries(session_);
    // Each settled document gets back what this payment applied, counted from its current figures:
    // paid 100 and due 50 with 30 allocated become paid 70 and due 80. A document that is no
    // longer found is skipped.
    for (const auto& settled : queries.settled_documents(kind, p.id)) {
        const auto doc = queries.document(kind, settled.document_id);
        if (!doc) continue;
        queries.release_settlement(kind, settled.document_id,
                                   doc->document.paid_amount - settled.allocated_amount,
                                   doc->document.balance_due + settled.allocated_amount, now);
    }
    // Allocations are deleted only after their amounts have been released back to the documents
    // above.
    queries.delete_allocations(p.id);

    if (p.bank_account_id) {
        // A bank account deleted since the payment is still found and its balance restored: a
        // receipt's amount is subtracted and a payment's amount is added back.
        if (const auto bank = banks_.get_including_deleted(*p.bank_account_id)) {
            queries.set_bank_balance(
                bank->id,
                receipt ? bank->current_balance - p.amount : bank->current_balance + p.amount, now);
        }
    }

    const QString narration = QStringLiteral("Cancellation of %1 %2").arg(what, p.payment_number);
    QString reversal_number;
    // The reversal is dated today, not on the payment date. A payment without a voucher gets no
    // reversal, and its audit entry carries the bare narration.
    if (p.journal_entry_id) {
        reversal_number =
            support_
                .post_reversal(company_id, *p.journal_entry_id, today,
                               QStringLiteral("Journal Entry"), p.payment_number, narration)
                .entry_number;
    }

    // Nothing of it is allocated any more; the amount stays as it was received.
    p.unallocated_amount = p.amount;
    p.is_deleted = true;
    p.deleted_at = now;
    update_record(session_, p);
    log_audit(session_, {.action = "Cancel",
                         .module = "Payments",
                         .record_id = QString::number(p.id),
                         .details = reversal_number.isEmpty()
                                        ? narration
                                        : QStringLiteral("%1 (%2)").arg(narration, reversal_number),
                         .user = support_.user_name(user_id)});
    unit.commit();
    return p;
}

}  // namespace orv
