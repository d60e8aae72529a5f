#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/services/document_print_data.h"
#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv {

class Session;

// An invoice a receipt settled, as the receipt prints it.
struct PrintedSettlement {
    QString invoice_number;
    Date invoice_date;
    Decimal invoice_total;
    Decimal allocated_amount;
};

// Everything a printed receipt voucher shows, read before any painting starts.
struct ReceiptPrintData {
    PrintedCompany company;
    PrintedBuyer customer;
    QString receipt_number;
    Date receipt_date;
    Decimal amount;
    QString payment_method;
    std::optional<QString> bank;  // "{bank_name} - {account_number}"; none for cash
    std::optional<QString> reference_number;
    std::vector<PrintedSettlement> settlements;
    Decimal unallocated_amount;  // on account: no invoice took it
};

// Reads what the company's customer receipt prints. A supplier payment, a
// cancelled receipt or another company's is refused with a ValidationError.
ReceiptPrintData load_receipt_print_data(Session& session, std::int64_t company_id,
                                         std::int64_t payment_id);

}  // namespace orv
