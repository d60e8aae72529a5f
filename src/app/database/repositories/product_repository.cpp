#include "app/database/repositories/product_repository.h"

namespace orv {

std::optional<Product> ProductRepository::get_by_sku(std::int64_t company_id,
                                                     const QString& sku) const {
    return find_first("WHERE company_id = ? AND is_deleted = 0 AND sku = ? ORDER BY id LIMIT 1",
                      {company_id, sku});
}

std::optional<Product> ProductRepository::get_by_barcode(std::int64_t company_id,
                                                         const QString& barcode) const {
    return find_first("WHERE company_id = ? AND is_deleted = 0 AND barcode = ? ORDER BY id LIMIT 1",
                      {company_id, barcode});
}

std::vector<Product> ProductRepository::search(std::int64_t company_id,
                                               const QString& query_text) const {
    return find_where(
        "WHERE company_id = ?1 AND is_deleted = 0 AND (name LIKE ?2 OR sku LIKE ?2 OR barcode "
        "LIKE ?2 OR product_code LIKE ?2) ORDER BY id",
        {company_id, QStringLiteral("%") + query_text + QStringLiteral("%")});
}

}  // namespace orv
