#pragma once

#include "app/database/models/sales.h"
#include "app/database/repositories/base_repository.h"
#include "app/utils/date_time.h"

namespace orv {

// An invoice of a file written before invoices kept their place of supply.
struct InvoiceWithoutPlaceOfSupply {
    std::int64_t id = 0;
    std::int64_t company_id = 0;
    std::int64_t customer_id = 0;
    bool is_interstate = false;
};

class SalesInvoiceRepository : public BaseRepository<SalesInvoice> {
public:
    using BaseRepository::BaseRepository;
    std::vector<SalesInvoiceItem> get_items(std::int64_t invoice_id) const;
    // Links the posted voucher.
    void set_journal_entry(std::int64_t invoice_id, std::int64_t journal_entry_id);
    // Status 'Cancelled', and deleted.
    void mark_cancelled(std::int64_t invoice_id, const DateTime& now);
    // Every invoice, cancelled ones too, that has no place of supply.
    std::vector<InvoiceWithoutPlaceOfSupply> without_place_of_supply() const;
    void set_place_of_supply(std::int64_t invoice_id, const QString& code);
};

}  // namespace orv
