#pragma once

#include "app/database/models/payment.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class PaymentRepository : public BaseRepository<Payment> {
public:
    using BaseRepository::BaseRepository;
};

}  // namespace orv
