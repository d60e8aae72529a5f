#include "app/services/dashboard_service.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "app/database/column_types.h"
#include "app/services/inventory_service.h"

namespace orv {

std::vector<RecentSalesInvoice> DashboardService::recent_sales_invoices(std::int64_t company_id,
                                                                        int count) {
    std::vector<RecentSalesInvoice> out;
    session_.for_each(
        "SELECT i.id, i.invoice_number, c.name, i.total_amount, i.payment_status FROM "
        "sales_invoices i LEFT JOIN customers c ON c.id = i.customer_id WHERE i.company_id = ? AND "
        "i.is_deleted = 0 ORDER BY i.invoice_date DESC, i.id DESC LIMIT ?",
        {company_id, std::int64_t(std::max(0, count))}, [&out](const DbRow& r) {
            out.push_back(
                {r.int_at(0), r.text_at(1), r.text_at(2), decimal_from_db(r[3], 4), r.text_at(4)});
            return true;
        });
    return out;
}

std::vector<StockAlert> DashboardService::lowest_stock(std::int64_t company_id, int count) {
    std::map<std::int64_t, QString> units;
    session_.for_each("SELECT id, symbol FROM units WHERE company_id = ?", {company_id},
                      [&units](const DbRow& r) {
                          units[r.int_at(0)] = r.text_at(1);
                          return true;
                      });
    std::vector<StockAlert> out;
    for (const auto& item : InventoryService(session_).get_low_stock_products(company_id)) {
        const auto unit = units.find(item.product.unit_id);
        out.push_back({item.product.id, item.product.name, item.product.sku,
                       unit == units.end() ? QString() : unit->second, item.current_stock,
                       item.reorder_level.sign() > 0 ? item.reorder_level : item.min_stock});
    }
    std::stable_sort(out.begin(), out.end(), [](const StockAlert& a, const StockAlert& b) {
        const Decimal short_a = a.level - a.current_stock, short_b = b.level - b.current_stock;
        if (a.current_stock != b.current_stock) return a.current_stock < b.current_stock;
        if (short_a != short_b) return short_a > short_b;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    if (out.size() > size_t(std::max(0, count))) out.resize(size_t(std::max(0, count)));
    return out;
}

}  // namespace orv
