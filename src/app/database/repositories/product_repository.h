#pragma once

#include "app/database/models/inventory.h"
#include "app/database/repositories/base_repository.h"
#include "app/utils/date_time.h"

namespace orv {

class ProductRepository : public BaseRepository<Product> {
public:
    using BaseRepository::BaseRepository;
    std::optional<Product> get_by_sku(std::int64_t company_id, const QString& sku) const;
    std::optional<Product> get_by_barcode(std::int64_t company_id, const QString& barcode) const;
    // Contains, ignoring case, on name, SKU, barcode or product code ("%" and "_"
    // work as LIKE wildcards; the text is always a bound value).
    std::vector<Product> search(std::int64_t company_id, const QString& query_text) const;
    // Open sales invoices, purchase bills and quotations with a line of the product.
    std::int64_t count_open_documents(std::int64_t product_id) const;
    // The product's purchase (cost) price as stored now, deleted or not; zero when unknown.
    Decimal purchase_price(std::int64_t product_id) const;
    void set_purchase_price(std::int64_t product_id, const Decimal& price, const DateTime& now);
};

}  // namespace orv
