#pragma once

#include <cstdint>
#include <string>

namespace orv {

// The kinds of record the global search finds, in the order it lists them.
enum class SearchKind : int {
    PRODUCT = 1,
    CUSTOMER = 2,
    SUPPLIER = 3,
    SALES_INVOICE = 4,
    PURCHASE_BILL = 5,
    ACCOUNT = 6,
};

// In the search index a record's row id is its kind times this span plus its
// own id, so each kind is one range of row ids, in the order of its ids.
constexpr std::int64_t SEARCH_KIND_SPAN = std::int64_t(1) << 40;

constexpr std::int64_t search_rowid(SearchKind kind, std::int64_t id) {
    return std::int64_t(kind) * SEARCH_KIND_SPAN + id;
}

// Documents (sales invoices and purchase bills) are many and are written one
// posting at a time. Their bodies wait in `search_pending` and enter the index
// together, SEARCH_BATCH at a time, instead of each posting writing a segment
// of the index of its own; the search reads the waiting ones directly.
constexpr int SEARCH_BATCH = 64;
bool search_kind_batched(SearchKind kind);

// The table of a kind's records ("products"), its trigram full-text index
// ("search_index_products") and the list of that index's terms
// ("search_terms_products").
std::string search_record_table(SearchKind kind);
std::string search_index_table(SearchKind kind);
std::string search_terms_table(SearchKind kind);

// Registers the search structures: `search_texts` (one body of searched text
// per record of every kind) and per kind its full-text index and term list,
// all kept by triggers.
void register_search_index();

}  // namespace orv
