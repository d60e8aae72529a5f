#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "app/database/session.h"
#include "app/utils/decimal.h"

namespace orv {

struct RecentSalesInvoice {
    std::int64_t id = 0;
    QString invoice_number;
    QString customer_name;  // empty when the invoice has no customer row
    Decimal total_amount;
    QString payment_status;
};

struct StockAlert {
    std::int64_t product_id = 0;
    QString name;
    QString sku;
    QString unit;  // the unit's symbol, or empty
    Decimal current_stock;
    Decimal level;  // the reorder level, or the minimum stock when there is none
};

// The lists of the dashboard beside its figures (ReportService gives those).
class DashboardService {
public:
    explicit DashboardService(Session& session) : session_(session) {}

    // The company's latest live sales invoices: newest date first, then newest id.
    std::vector<RecentSalesInvoice> recent_sales_invoices(std::int64_t company_id, int count = 6);
    // The products that are low on stock, lowest stock first (then the larger
    // shortage, then the name); at most `count`.
    std::vector<StockAlert> lowest_stock(std::int64_t company_id, int count = 6);

private:
    Session& session_;
};

}  // namespace orv
