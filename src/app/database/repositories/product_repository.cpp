#include "app/database/repositories/product_repository.h"

#include "app/database/column_types.h"
#include "app/database/models/purchase.h"
#include "app/database/models/sales.h"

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

std::int64_t ProductRepository::count_open_documents(std::int64_t product_id) const {
    return value_as_int(
               session_.scalar(
                   "SELECT (SELECT count(DISTINCT d.id) FROM sales_invoice_items i JOIN "
                   "sales_invoices d ON d.id = i.invoice_id WHERE i.product_id = ?1 AND " +
                       std::string(OPEN_DOCUMENT_CONDITION) +
                       ") + (SELECT count(DISTINCT d.id) FROM purchase_invoice_items i JOIN "
                       "purchase_invoices d ON d.id = i.invoice_id WHERE i.product_id = ?1 AND " +
                       OPEN_BILL_CONDITION +
                       ") + (SELECT count(DISTINCT d.id) FROM quotation_items i JOIN quotations d "
                       "ON d.id = i.quotation_id WHERE i.product_id = ?1 AND " +
                       OPEN_QUOTATION_CONDITION + ")",
                   {product_id}))
        .value_or(0);
}

Decimal ProductRepository::purchase_price(std::int64_t product_id) const {
    return decimal_from_db(
        session_.scalar("SELECT purchase_price FROM products WHERE id = ?", {product_id}), 4);
}

void ProductRepository::set_purchase_price(std::int64_t product_id, const Decimal& price,
                                           const DateTime& now) {
    session_.execute("UPDATE products SET purchase_price = ?, updated_at = ? WHERE id = ?",
                     {decimal_to_db(price), now.to_qstring(), product_id});
}

}  // namespace orv
