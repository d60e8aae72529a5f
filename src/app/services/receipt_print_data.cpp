/*
 * Gathers every figure a customer receipt voucher prints into one ReceiptPrintData before any
 * painting starts. It reads the payment through PaymentService and refuses anything but a live
 * customer receipt. It then adds the company, the customer, the bank account, and the invoices the
 * receipt settled.
 */
#include "app/services/receipt_print_data.h"

#include "app/database/models/company.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/customer_repository.h"
#include "app/services/payment_service.h"
#include "app/services/validation_error.h"

namespace orv {

ReceiptPrintData load_receipt_print_data(Session& session, std::int64_t company_id,
                                         std::int64_t payment_id) {
    PaymentService payments(session);
    const Payment p = payments.require_payment(company_id, payment_id);
    // The type check runs before the cancellation check, so a supplier payment is refused as such
    // even when it is also cancelled. A receipt with no customer gets the same message.
    if (p.payment_type != QLatin1String("Receipt") || !p.customer_id) {
        throw ValidationError(
            QStringLiteral("%1 is a payment to a supplier; only a customer's receipt is printed.")
                .arg(p.payment_number));
    }
    if (p.is_deleted) {
        throw ValidationError(QStringLiteral("The receipt %1 is cancelled; it cannot be printed.")
                                  .arg(p.payment_number));
    }
    // The company, customer and bank lookups go through get_including_deleted. A customer or bank
    // that is not found leaves that part at its default: an empty buyer, or no bank line.
    const auto company = CompanyRepository(session).get_including_deleted(company_id);
    if (!company) throw ValidationError(QStringLiteral("Company not found."));

    ReceiptPrintData out;
    out.company = printed_company(*company);
    if (const auto customer = CustomerRepository(session).get_including_deleted(*p.customer_id)) {
        out.customer = {.name = customer->name,
                        .billing_address = customer->billing_address,
                        .shipping_address = customer->shipping_address,
                        .tax_number = customer->tax_number,
                        .state = customer->state,
                        .phone = customer->phone};
    }
    out.receipt_number = p.payment_number;
    out.receipt_date = p.payment_date;
    out.amount = p.amount;
    out.payment_method = p.payment_method;
    if (p.bank_account_id) {
        if (const auto bank = payments.banks().get_including_deleted(*p.bank_account_id)) {
            out.bank = QStringLiteral("%1 - %2").arg(bank->bank_name, bank->account_number);
        }
    }
    out.reference_number = p.reference_number;
    // Each settled invoice gives its number, date, total and the part of this receipt allocated to
    // it, in the order settled_documents returns them.
    for (const auto& s : payments.settled_documents(p)) {
        out.settlements.push_back({s.number, s.date, s.total_amount, s.allocated_amount});
    }
    out.unallocated_amount = p.unallocated_amount;
    return out;
}

}  // namespace orv
