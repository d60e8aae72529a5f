#pragma once

namespace orv {

// A column that later builds added to a table: files written by earlier
// versions lack it, and init_db() adds it (with its declared type) when it
// opens them.
struct AddedColumn {
    const char* table;
    const char* column;
};

inline constexpr AddedColumn ADDED_COLUMNS[] = {
    {"users", "avatar_path"},
    {"companies", "stamp_path"},
    {"companies", "signature_path"},
    {"companies", "authorized_signatory"},
    {"sales_invoices", "place_of_supply"},
};

}  // namespace orv
