#pragma once

#include <cstdint>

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

// Registers `search_index`: a trigram full-text index over the searched
// columns of every kind, one row per record, kept by triggers.
void register_search_index();

}  // namespace orv
