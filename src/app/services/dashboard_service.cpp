#include "app/services/dashboard_service.h"

#include <algorithm>

#include "app/database/queries/catalogue_queries.h"
#include "app/database/queries/dashboard_queries.h"
#include "app/services/inventory_service.h"

namespace orv {

std::vector<RecentSalesInvoice> DashboardService::recent_sales_invoices(std::int64_t company_id,
                                                                        int count) {
    std::vector<RecentSalesInvoice> out;
    for (auto& row :
         recent_sales_invoice_rows(session_, company_id, std::int64_t(std::max(0, count)))) {
        out.push_back({row.id, std::move(row.invoice_number), std::move(row.customer_name),
                       row.total_amount, std::move(row.payment_status)});
    }
    return out;
}

std::vector<StockAlert> DashboardService::lowest_stock(std::int64_t company_id, int count) {
    const auto units = unit_symbols(session_, company_id);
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
