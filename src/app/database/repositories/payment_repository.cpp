#include "app/database/repositories/payment_repository.h"

namespace orv {

std::optional<Payment> PaymentRepository::get_by_payment_number(
    std::int64_t company_id, const QString& payment_number) const {
    return find_first(
        "WHERE company_id = ? AND is_deleted = 0 AND payment_number = ? ORDER BY id LIMIT 1",
        {company_id, payment_number});
}

std::vector<Payment> PaymentRepository::get_by_date_range(std::int64_t company_id,
                                                          const Date& start_date,
                                                          const Date& end_date,
                                                          const QString& payment_type) const {
    std::string tail =
        "WHERE company_id = ? AND is_deleted = 0 AND payment_date >= ? AND payment_date <= ?";
    DbParams params{company_id, start_date.to_qstring(), end_date.to_qstring()};
    if (!payment_type.isEmpty()) {
        tail += " AND payment_type = ?";
        params.push_back(payment_type);
    }
    return find_where(tail + " ORDER BY payment_date DESC, id DESC", params);
}

std::vector<PaymentAllocation> PaymentRepository::get_allocations(std::int64_t payment_id) const {
    return select_records<PaymentAllocation>(session_, "WHERE payment_id = ? ORDER BY id",
                                             {payment_id});
}

}  // namespace orv
