#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/inventory.h"
#include "app/database/models/search_index.h"
#include "app/database/session.h"

namespace orv {

// One record found by the global search, ready to be shown as a row.
struct SearchResult {
    QString module;  // the area the record belongs to ("Inventory", "Customers", ...)
    QString type;    // the kind of record ("Product", "Sales Invoice", ...)
    std::int64_t id = 0;
    QString badge;
    QString badge_color;
    QString title;
    QString subtitle;
    QString icon;

    SearchKind kind() const;
};

// Finds products, customers, suppliers, sales invoices, purchase bills and
// ledger accounts of a company whose names, codes or numbers contain a text.
class SearchService {
public:
    explicit SearchService(Session& session) : session_(session) {}

    // Every kind, in the order the search lists them.
    static const std::vector<SearchKind>& all_kinds();

    // The company's live records whose searched columns contain the trimmed
    // text (ignoring letter case; every character, "%" and "_" too, stands
    // for itself): at most `limit` per kind, kinds in the order of `kinds`,
    // records in id order, the first `limit` of the whole. Blank text finds
    // nothing.
    std::vector<SearchResult> global_search(std::int64_t company_id, const QString& query_text,
                                            int limit = 20,
                                            const std::vector<SearchKind>& kinds = all_kinds());

    // The first live product of the company whose barcode or SKU equals the
    // trimmed text exactly.
    std::optional<Product> resolve_barcode(std::int64_t company_id, const QString& barcode_str);

private:
    Session& session_;
};

}  // namespace orv
