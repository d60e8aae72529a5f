#include "app/ui/pages/page_registry.h"

namespace orv {

PageRegistry PageRegistry::standard() {
    PageRegistry registry;
    // Each page registers here as it is built, for example:
    //   registry.add("sales", [](const PageContext& c, QWidget* p) { return new SalesPage(c, p);
    //   });
    return registry;
}

}  // namespace orv
