#include "app/ui/pages/page_registry.h"

#include "app/ui/pages/dashboard_page.h"

namespace orv {

PageRegistry PageRegistry::standard() {
    PageRegistry registry;
    // Each page registers here as it is built, for example:
    //   registry.add("sales", [](const PageContext& c, QWidget* p) { return new SalesPage(c, p);
    //   });
    registry.add("dashboard",
                 [](const PageContext& c, QWidget* p) { return new DashboardPage(c, p); });
    return registry;
}

}  // namespace orv
