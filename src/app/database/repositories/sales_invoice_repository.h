#pragma once

#include "app/database/models/sales.h"
#include "app/database/repositories/base_repository.h"
#include "app/utils/date_time.h"

namespace orv {

class SalesInvoiceRepository : public BaseRepository<SalesInvoice> {
public:
    using BaseRepository::BaseRepository;
    std::vector<SalesInvoiceItem> get_items(std::int64_t invoice_id) const;
    // Links the posted voucher.
    void set_journal_entry(std::int64_t invoice_id, std::int64_t journal_entry_id);
    // Status 'Cancelled', and deleted.
    void mark_cancelled(std::int64_t invoice_id, const DateTime& now);
};

}  // namespace orv
