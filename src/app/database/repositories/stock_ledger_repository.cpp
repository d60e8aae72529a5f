#include "app/database/repositories/stock_ledger_repository.h"

namespace orv {
namespace {

const char* const ON_HAND =
    "SUM(CAST(ROUND(quantity_in * 10000) AS INTEGER)) - "
    "SUM(CAST(ROUND(quantity_out * 10000) AS INTEGER))";

Decimal quantity(const DbValue& v) {
    return Decimal::from_parts(value_as_int(v).value_or(0), 4);
}

}  // namespace

Decimal StockLedgerRepository::get_product_stock_quantity(
    std::int64_t company_id, std::int64_t product_id,
    std::optional<std::int64_t> warehouse_id) const {
    std::string sql = std::string("SELECT ") + ON_HAND +
                      " FROM stock_ledger WHERE company_id = ? AND product_id = ?";
    DbParams params{company_id, product_id};
    if (warehouse_id && *warehouse_id != 0) {
        sql += " AND warehouse_id = ?";
        params.push_back(*warehouse_id);
    }
    return quantity(session_.scalar(sql, params));
}

std::map<std::int64_t, Decimal> StockLedgerRepository::get_all_product_stock_quantities(
    std::int64_t company_id) const {
    std::map<std::int64_t, Decimal> out;
    session_.for_each(std::string("SELECT product_id, ") + ON_HAND +
                          " FROM stock_ledger WHERE company_id = ? GROUP BY product_id",
                      {company_id}, [&out](const DbRow& row) {
                          out[row.int_at(0)] = quantity(row[1]);
                          return true;
                      });
    return out;
}

std::vector<StockLedger> StockLedgerRepository::get_stock_ledger_entries(
    std::int64_t company_id, std::optional<std::int64_t> product_id,
    std::optional<std::int64_t> warehouse_id) const {
    std::string tail = "WHERE company_id = ?";
    DbParams params{company_id};
    if (product_id && *product_id != 0) {
        // One product's rows through its index, then sorted; "+company_id" keeps
        // the planner from walking the company's whole ledger in date order.
        tail = "WHERE product_id = ? AND +company_id = ?";
        params = {*product_id, company_id};
    }
    if (warehouse_id && *warehouse_id != 0) {
        // With a product, its own rows are fewer than the warehouse's.
        tail += product_id && *product_id != 0 ? " AND +warehouse_id = ?" : " AND warehouse_id = ?";
        params.push_back(*warehouse_id);
    }
    return find_where(tail + " ORDER BY transaction_date ASC, id ASC", params);
}

std::vector<StockLedgerRepository::KeptQuantity> StockLedgerRepository::get_kept_quantities(
    std::int64_t company_id) const {
    std::vector<KeptQuantity> out;
    session_.for_each(
        "SELECT p.id, s.quantity, s.stale FROM products p LEFT JOIN stock_valuation_state s ON "
        "s.product_id = p.id WHERE p.company_id = ? AND p.is_deleted = 0 AND p.is_service = 0 "
        "ORDER BY p.id",
        {company_id}, [&out](const DbRow& row) {
            KeptQuantity k{row.int_at(0), std::nullopt};
            if (!row.null_at(1) && row.int_at(2) == 0) k.quantity = Decimal::parse(row.text_at(1));
            out.push_back(std::move(k));
            return true;
        });
    return out;
}

std::map<std::int64_t, Decimal> StockLedgerRepository::get_product_warehouse_quantities(
    std::int64_t company_id, std::int64_t product_id) const {
    std::map<std::int64_t, Decimal> out;
    session_.for_each(std::string("SELECT warehouse_id, ") + ON_HAND +
                          " FROM stock_ledger WHERE product_id = ? AND +company_id = ? GROUP BY "
                          "warehouse_id",
                      {product_id, company_id}, [&out](const DbRow& row) {
                          out[row.int_at(0)] = quantity(row[1]);
                          return true;
                      });
    return out;
}

std::optional<StockLedger> StockLedgerRepository::get_last_movement(std::int64_t company_id,
                                                                    std::int64_t product_id) const {
    return find_first(
        "WHERE product_id = ? AND +company_id = ? ORDER BY transaction_date DESC, "
        "id DESC LIMIT 1",
        {product_id, company_id});
}

std::vector<StockLedger> StockLedgerRepository::get_by_voucher(std::int64_t company_id,
                                                               const QString& voucher_type,
                                                               std::int64_t voucher_id) const {
    return find_where("WHERE company_id = ? AND voucher_type = ? AND voucher_id = ? ORDER BY id",
                      {company_id, voucher_type, voucher_id});
}

}  // namespace orv
