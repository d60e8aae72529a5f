#include "app/database/queries/print_queries.h"

#include "app/database/record_mapping.h"

namespace orv {

std::optional<Customer> find_customer_for_print(Session& session, std::int64_t customer_id) {
    return select_first<Customer>(session, "WHERE id = ?", {customer_id});
}

std::optional<Product> find_product_for_print(Session& session, std::int64_t product_id) {
    return select_first<Product>(session, "WHERE id = ?", {product_id});
}

std::optional<Unit> find_unit_for_print(Session& session, std::int64_t unit_id) {
    return select_first<Unit>(session, "WHERE id = ?", {unit_id});
}

std::vector<QuotationItem> quotation_items_for_print(Session& session, std::int64_t quotation_id) {
    return select_records<QuotationItem>(session, "WHERE quotation_id = ? ORDER BY id",
                                         {quotation_id});
}

}  // namespace orv
