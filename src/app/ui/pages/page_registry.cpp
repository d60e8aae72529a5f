#include "app/ui/pages/page_registry.h"

#include "app/ui/pages/accounting_page.h"
#include "app/ui/pages/audit_page.h"
#include "app/ui/pages/banking_page.h"
#include "app/ui/pages/customers_page.h"
#include "app/ui/pages/dashboard_page.h"
#include "app/ui/pages/inventory_page.h"
#include "app/ui/pages/payments_page.h"
#include "app/ui/pages/purchase_page.h"
#include "app/ui/pages/reports_page.h"
#include "app/ui/pages/sales_page.h"
#include "app/ui/pages/settings_page.h"
#include "app/ui/pages/suppliers_page.h"
#include "app/ui/pages/taxation_page.h"

namespace orv {

PageRegistry PageRegistry::standard() {
    PageRegistry registry;
    // Each page registers here as it is built, for example:
    //   registry.add("sales", [](const PageContext& c, QWidget* p) { return new SalesPage(c, p);
    //   });
    registry.add("dashboard",
                 [](const PageContext& c, QWidget* p) { return new DashboardPage(c, p); });
    registry.add("sales", [](const PageContext& c, QWidget* p) { return new SalesPage(c, p); });
    registry.add("purchases",
                 [](const PageContext& c, QWidget* p) { return new PurchasePage(c, p); });
    registry.add("inventory",
                 [](const PageContext& c, QWidget* p) { return new InventoryPage(c, p); });
    registry.add("customers",
                 [](const PageContext& c, QWidget* p) { return new CustomersPage(c, p); });
    registry.add("suppliers",
                 [](const PageContext& c, QWidget* p) { return new SuppliersPage(c, p); });
    registry.add("payments",
                 [](const PageContext& c, QWidget* p) { return new PaymentsPage(c, p); });
    registry.add("reports", [](const PageContext& c, QWidget* p) { return new ReportsPage(c, p); });
    registry.add("taxation",
                 [](const PageContext& c, QWidget* p) { return new TaxationPage(c, p); });
    registry.add("audit", [](const PageContext& c, QWidget* p) { return new AuditPage(c, p); });
    registry.add("accounting",
                 [](const PageContext& c, QWidget* p) { return new AccountingPage(c, p); });
    registry.add("banking", [](const PageContext& c, QWidget* p) { return new BankingPage(c, p); });
    registry.add("settings",
                 [](const PageContext& c, QWidget* p) { return new SettingsPage(c, p); });
    return registry;
}

}  // namespace orv
