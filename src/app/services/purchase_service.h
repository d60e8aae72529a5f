#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/company.h"
#include "app/database/models/party.h"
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

    // A purchase from this supplier is inter-state when its GST state code
    // (from its GSTIN when valid, else from its state's name) differs from the
    // company's; when either code is unknown, the states' texts decide.
    static bool is_interstate(const Company& company, const Supplier& supplier);

    // The purchase page's list: the company's bills of every year that are not
    // deleted or cancelled, newest first, each with its supplier's name (kept
    // for a supplier deleted since).
    struct ListedBill {
        PurchaseInvoice bill;
        QString supplier_name;
    };
    std::vector<ListedBill> list_bills(std::int64_t company_id);
    // The company's bill when it exists and is neither deleted nor cancelled.
    std::optional<PurchaseInvoice> find_bill(std::int64_t company_id, std::int64_t bill_id);

    PurchaseInvoiceRepository& bills() { return bills_; }

private:
    // Refuses a vendor invoice number the supplier's live bills of the year
    // already carry: the same bill entered twice.
    void require_new_vendor_invoice(std::int64_t company_id, const Supplier& supplier,
                                    std::int64_t financial_year_id, const QString& number);

    Session& session_;
    PurchaseInvoiceRepository bills_;
    PartyService parties_;
    NumberingService numbering_;
    DocumentSupport support_;
};

}  // namespace orv
