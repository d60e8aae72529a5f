#pragma once

#include "app/database/models/purchase.h"
#include "app/database/repositories/base_repository.h"
#include "app/utils/date_time.h"

namespace orv {

class PurchaseInvoiceRepository : public BaseRepository<PurchaseInvoice> {
public:
    using BaseRepository::BaseRepository;
    std::optional<PurchaseInvoice> get_by_bill_number(std::int64_t company_id,
                                                      const QString& bill_number) const;
    // Newest date first.
    std::vector<PurchaseInvoice> get_by_date_range(std::int64_t company_id, const Date& start_date,
                                                   const Date& end_date) const;
    // Open invoices of the supplier, oldest first.
    std::vector<PurchaseInvoice> get_outstanding_by_supplier(std::int64_t company_id,
                                                             std::int64_t supplier_id) const;
    std::vector<PurchaseInvoiceItem> get_items(std::int64_t invoice_id) const;
    // Links the posted voucher.
    void set_journal_entry(std::int64_t bill_id, std::int64_t journal_entry_id);
    // Status 'Cancelled', and deleted.
    void mark_cancelled(std::int64_t bill_id, const DateTime& now);
};

}  // namespace orv
