#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <QString>

#include "app/database/models/account.h"
#include "app/database/models/inventory.h"
#include "app/database/models/search_index.h"
#include "app/database/session.h"

namespace orv {

// What the global search shows of each kind of record it finds.
struct ProductMatch {
    std::int64_t id = 0;
    QString name;
    QString sku;
    QString barcode;
    Decimal selling_price;
    QString category_name;
};
// A customer or a supplier; `code` is its customer or supplier code.
struct PartyMatch {
    std::int64_t id = 0;
    QString name;
    QString code;
    QString phone;
    QString email;
    QString tax_number;
};
struct SalesInvoiceMatch {
    std::int64_t id = 0;
    QString invoice_number;
    Decimal total_amount;
    QString status;
    QString customer_name;
};
struct PurchaseBillMatch {
    std::int64_t id = 0;
    QString bill_number;
    Decimal total_amount;
    QString vendor_invoice_number;
    QString supplier_name;
};
struct AccountMatch {
    Account account;
    QString group_name;
};
using SearchMatch =
    std::variant<ProductMatch, PartyMatch, SalesInvoiceMatch, PurchaseBillMatch, AccountMatch>;

// The company's live records of one kind whose searched text contains `text`
// (trimmed and not blank; ignoring letter case; every character, "%" and "_"
// too, stands for itself): at most `limit`, in id order. Names of related
// records (a category, a party, a group) are empty when there is none.
std::vector<SearchMatch> search_matches(Session& session, SearchKind kind, std::int64_t company_id,
                                        const QString& text, std::int64_t limit);

// The first live product of the company (by id) whose barcode or SKU equals
// `code` exactly.
std::optional<Product> find_product_by_code(Session& session, std::int64_t company_id,
                                            const QString& code);

}  // namespace orv
