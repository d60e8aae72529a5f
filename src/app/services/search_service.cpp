/*
 * Turns a company-wide text search into rows ready for display. global_search trims the text and
 * asks search_matches for each requested kind in turn, passing only the room still left under the
 * limit. Each match goes to present, which builds a SearchResult with a module, type label, badge,
 * colour, icon, title and subtitle. SearchResult::kind maps the type label back to a SearchKind,
 * so the labels written in present and the table in kind must stay in step. resolve_barcode is a
 * separate exact lookup that returns the product itself.
 */
#include "app/services/search_service.h"

#include <utility>

#include "app/database/queries/search_queries.h"
#include "app/services/accounting_service.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// The separator placed between the parts of every subtitle.
const QString BULLET = QStringLiteral(" • ");

// Python's `value or "-"`: an absent or empty text gives the fallback.
QString or_else(const QString& text, const QString& fallback) {
    return text.isEmpty() ? fallback : text;
}

// The braces fill SearchResult's fields in declaration order: module, type, id, badge, badge
// colour, title, subtitle, icon. Icon comes last there but sixth in this signature, so the return
// list must change if the struct's fields move.
SearchResult result(const char* module, const char* type, std::int64_t id, const char* badge,
                    const char* colour, const char* icon, const QString& title,
                    const QString& subtitle) {
    return {QString::fromUtf8(module),
            QString::fromUtf8(type),
            id,
            QString::fromUtf8(badge),
            QString::fromUtf8(colour),
            title,
            subtitle,
            QString::fromUtf8(icon)};
}

// Customers and suppliers share this line; an empty phone, email or tax number prints as "-".
QString party_subtitle(const PartyMatch& m) {
    return "Phone: " + or_else(m.phone, "-") + BULLET + "Email: " + or_else(m.email, "-") + BULLET +
           "GSTIN: " + or_else(m.tax_number, "-");
}

// The row that shows one match of `kind`.
SearchResult present(Session& session, SearchKind kind, const SearchMatch& match) {
    // The variant's alternative decides the row, except that PartyMatch serves both parties and
    // needs `kind` to tell a supplier from a customer.
    if (const auto* m = std::get_if<ProductMatch>(&match)) {
        return result(
            "Inventory", "Product", m->id, "PRODUCT", "#0284c7", "📦", m->name + " (" + m->sku + ")",
            "Price: " + format_currency(m->selling_price) + BULLET + "Barcode: " +
                or_else(m->barcode, "-") + BULLET + "Cat: " + or_else(m->category_name, "General"));
    }
    if (const auto* m = std::get_if<PartyMatch>(&match)) {
        // Any other kind that yields a PartyMatch is presented as a customer.
        if (kind == SearchKind::SUPPLIER) {
            return result("Suppliers", "Supplier", m->id, "SUPPLIER", "#d97706", "🚚",
                          m->name + " (" + m->code + ")", party_subtitle(*m));
        }
        return result("Customers", "Customer", m->id, "CUSTOMER", "#16a34a", "👤",
                      m->name + " (" + m->code + ")", party_subtitle(*m));
    }
    if (const auto* m = std::get_if<SalesInvoiceMatch>(&match)) {
        return result("Sales", "Sales Invoice", m->id, "INVOICE", "#2563eb", "📄",
                      "Sales Invoice #" + m->invoice_number,
                      "Customer: " + or_else(m->customer_name, "Walk-in") + BULLET + "Total: " +
                          format_currency(m->total_amount) + BULLET + "Status: " + m->status);
    }
    if (const auto* m = std::get_if<PurchaseBillMatch>(&match)) {
        return result("Purchases", "Purchase Bill", m->id, "PURCHASE", "#9333ea", "📥",
                      "Purchase Bill #" + m->bill_number,
                      "Supplier: " + or_else(m->supplier_name, "Vendor") + BULLET +
                          "Total: " + format_currency(m->total_amount) + BULLET +
                          "Vendor Ref: " + or_else(m->vendor_invoice_number, "-"));
    }
    // Anything that is not one of the four alternatives above is taken to be an AccountMatch;
    // std::get throws std::bad_variant_access if the variant holds something else.
    const auto& m = std::get<AccountMatch>(match);
    // Each account row builds its own AccountingService on the same session to compute the net
    // balance shown in the subtitle.
    return result("Accounting", "Account", m.account.id, "LEDGER", "#0d9488", "📊",
                  "Account: " + m.account.code + " - " + m.account.name,
                  "Group: " + or_else(m.group_name, "Ledger") + BULLET + "Balance: " +
                      format_currency(AccountingService(session).net_balance(m.account)));
}

}  // namespace

// The whole type label must match exactly; an unknown label, an empty one included, falls back to
// PRODUCT.
SearchKind SearchResult::kind() const {
    static const std::pair<const char*, SearchKind> types[] = {
        {"Product", SearchKind::PRODUCT},
        {"Customer", SearchKind::CUSTOMER},
        {"Supplier", SearchKind::SUPPLIER},
        {"Sales Invoice", SearchKind::SALES_INVOICE},
        {"Purchase Bill", SearchKind::PURCHASE_BILL},
        {"Account", SearchKind::ACCOUNT},
    };
    for (const auto& [name, kind] : types) {
        if (type == QLatin1String(name)) return kind;
    }
    return SearchKind::PRODUCT;
}

// Built once on first call, since C++ makes the initialisation of a static local thread-safe; this
// is the default order used by global_search.
const std::vector<SearchKind>& SearchService::all_kinds() {
    static const std::vector<SearchKind> kinds = {
        SearchKind::PRODUCT,       SearchKind::CUSTOMER,      SearchKind::SUPPLIER,
        SearchKind::SALES_INVOICE, SearchKind::PURCHASE_BILL, SearchKind::ACCOUNT};
    return kinds;
}

std::vector<SearchResult> SearchService::global_search(std::int64_t company_id,
                                                       const QString& query_text, int limit,
                                                       const std::vector<SearchKind>& kinds) {
    std::vector<SearchResult> out;
    const QString text = query_text.trimmed();
    // Whitespace-only text or a non-positive limit returns an empty list before any query runs.
    if (text.isEmpty() || limit <= 0) return out;
    for (const SearchKind kind : kinds) {
        // The kinds after a full list would all be cut off.
        if (int(out.size()) >= limit) break;
        // Each kind is asked only for the room still left. For example, with a limit of 20 and 15
        // products already found, customers are asked for at most 5.
        const std::int64_t wanted = limit - std::int64_t(out.size());
        for (const auto& match : search_matches(session_, kind, company_id, text, wanted)) {
            out.push_back(present(session_, kind, match));
        }
    }
    return out;
}

std::optional<Product> SearchService::resolve_barcode(std::int64_t company_id,
                                                      const QString& barcode_str) {
    const QString code = barcode_str.trimmed();
    // A blank code returns std::nullopt before any query runs.
    if (code.isEmpty()) return std::nullopt;
    return find_product_by_code(session_, company_id, code);
}

}  // namespace orv
