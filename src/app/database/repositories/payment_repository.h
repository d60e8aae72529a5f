#pragma once

#include "app/database/models/payment.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class PaymentRepository : public BaseRepository<Payment> {
public:
    using BaseRepository::BaseRepository;
    std::optional<Payment> get_by_payment_number(std::int64_t company_id,
                                                 const QString& payment_number) const;
    // Newest date first; payment_type filters when given.
    std::vector<Payment> get_by_date_range(std::int64_t company_id, const Date& start_date,
                                           const Date& end_date,
                                           const QString& payment_type = {}) const;
    std::vector<PaymentAllocation> get_allocations(std::int64_t payment_id) const;
};

}  // namespace orv
