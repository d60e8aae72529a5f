/*
 * Builds the list of products a document line can offer. It walks the company's products, skips
 * inactive ones, takes the selling or purchase price as `price` asks, and attaches each product's
 * tax rate. Each rate is looked up at most once per call.
 */
#include "app/ui/dialogs/document_line_products.h"

#include <map>
#include <optional>

#include "app/services/inventory_service.h"
#include "app/services/taxation_service.h"

namespace orv {

std::vector<LineProduct> load_line_products(Session& session, std::int64_t company_id,
                                            LinePrice price) {
    std::vector<LineProduct> products;
    TaxationService taxation(session);
    // Cache keyed by tax rate id. An empty optional records a lookup that threw, so that rate is
    // not asked for again and its products get no rate.
    std::map<std::int64_t, std::optional<TaxRate>> rates;
    for (const auto& p : InventoryService(session).list_products(company_id)) {
        // Inactive products stay in the books but are not offered for new documents.
        if (!p.is_active) continue;
        LineProduct lp{.id = p.id,
                       .name = p.name,
                       .sku = p.sku,
                       .barcode = p.barcode,
                       .price = price == LinePrice::SELLING ? p.selling_price : p.purchase_price,
                       .is_service = p.is_service};
        if (p.tax_rate_id) {
            auto it = rates.find(*p.tax_rate_id);
            if (it == rates.end()) {
                std::optional<TaxRate> rate;
                try {
                    rate = taxation.require_tax_rate(company_id, *p.tax_rate_id);
                } catch (const std::exception&) {
                    // A rate the service would refuse: the save says so.
                }
                it = rates.emplace(*p.tax_rate_id, rate).first;
            }
            lp.tax_rate = it->second;
        }
        products.push_back(std::move(lp));
    }
    return products;
}

}  // namespace orv
