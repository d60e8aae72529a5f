#include "app/database/repositories/payment_repository.h"

namespace orv {}  // namespace orv
