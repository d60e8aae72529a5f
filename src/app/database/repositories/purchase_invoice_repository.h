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
};

}  // namespace orv
