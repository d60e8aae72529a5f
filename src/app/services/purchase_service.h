#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/purchase.h"
#include "app/database/repositories/purchase_invoice_repository.h"
#include "app/database/session.h"
#include "app/services/document_calculator.h"
#include "app/services/document_support.h"
#include "app/services/numbering_service.h"
#include "app/services/party_service.h"
#include "app/services/taxation_service.h"

namespace orv {

struct NewPurchaseInvoice {
    std::int64_t financial_year_id = 0;
    std::int64_t supplier_id = 0;
    std::int64_t warehouse_id = 0;
    Date bill_date;
    std::vector<LineInput> items;  // unit_price absent: the product's purchase price
    std::optional<QString> vendor_invoice_number;
    std::optional<Date> due_date;  // absent: the supplier's credit terms
    bool is_interstate = false;
    std::optional<QString> notes;
    std::optional<std::int64_t> user_id;
};

// Purchase bills. Nothing here commits: the caller's action does.
class PurchaseService {
public:
    explicit PurchaseService(Session& session)
        : session_(session),
          bills_(session),
          parties_(session),
          numbering_(session),
          support_(session) {}

    PurchaseInvoice create_purchase_invoice(std::int64_t company_id,
                                            const NewPurchaseInvoice& data);

    // Deleting a posted bill cancels it: a debit note reverses its voucher and
    // its goods go back out of stock at the rates they came in. Refused once
    // anything has been paid on it.
    void cancel_purchase_invoice(std::int64_t company_id, std::int64_t bill_id,
                                 std::optional<std::int64_t> user_id = std::nullopt);

    PurchaseInvoiceRepository& bills() { return bills_; }

private:
    Session& session_;
    PurchaseInvoiceRepository bills_;
    PartyService parties_;
    NumberingService numbering_;
    DocumentSupport support_;
};

}  // namespace orv
