#pragma once

#include "app/database/models/sales.h"
#include "app/database/repositories/base_repository.h"
#include "app/utils/date_time.h"

namespace orv {

class SalesInvoiceRepository : public BaseRepository<SalesInvoice> {
public:
    using BaseRepository::BaseRepository;
    std::optional<SalesInvoice> get_by_invoice_number(std::int64_t company_id,
                                                      const QString& invoice_number) const;
    // Newest date first.
    std::vector<SalesInvoice> get_by_date_range(std::int64_t company_id, const Date& start_date,
                                                const Date& end_date) const;
    // Open invoices of the customer, oldest first.
    std::vector<SalesInvoice> get_outstanding_by_customer(std::int64_t company_id,
                                                          std::int64_t customer_id) const;
    std::vector<SalesInvoiceItem> get_items(std::int64_t invoice_id) const;
    // Links the posted voucher.
    void set_journal_entry(std::int64_t invoice_id, std::int64_t journal_entry_id);
    // Status 'Cancelled', and deleted.
    void mark_cancelled(std::int64_t invoice_id, const DateTime& now);
};

}  // namespace orv
