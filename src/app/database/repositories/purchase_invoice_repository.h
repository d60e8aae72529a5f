#pragma once

#include "app/database/models/purchase.h"
#include "app/database/repositories/base_repository.h"
#include "app/utils/date_time.h"

namespace orv {

class PurchaseInvoiceRepository : public BaseRepository<PurchaseInvoice> {
public:
    using BaseRepository::BaseRepository;
    std::vector<PurchaseInvoiceItem> get_items(std::int64_t invoice_id) const;
    // Links the posted voucher.
    void set_journal_entry(std::int64_t bill_id, std::int64_t journal_entry_id);
    // Status 'Cancelled', and deleted.
    void mark_cancelled(std::int64_t bill_id, const DateTime& now);
    // The supplier's live bill of the financial year that carries this vendor
    // invoice number, ignoring blanks around it and the case of its letters;
    // cancelled bills are not live. The earliest when the books hold several.
    std::optional<PurchaseInvoice> find_by_vendor_invoice(
        std::int64_t company_id, std::int64_t supplier_id, std::int64_t financial_year_id,
        const QString& vendor_invoice_number) const;
};

}  // namespace orv
