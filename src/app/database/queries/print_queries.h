#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/database/models/inventory.h"
#include "app/database/models/party.h"
#include "app/database/models/sales.h"

namespace orv {

class Session;

// Reads behind the printed invoice and quotation. A document prints the
// customer, products and units it was raised with, so these find rows that
// have been deleted since.
std::optional<Customer> find_customer_for_print(Session& session, std::int64_t customer_id);
std::optional<Product> find_product_for_print(Session& session, std::int64_t product_id);
std::optional<Unit> find_unit_for_print(Session& session, std::int64_t unit_id);
// The offer's lines in the order they were entered.
std::vector<QuotationItem> quotation_items_for_print(Session& session, std::int64_t quotation_id);

}  // namespace orv
