#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/taxation.h"
#include "app/services/taxation_service.h"

namespace orv {

// One document line as the caller gives it; absent values take the product's.
struct LineInput {
    std::int64_t product_id = 0;
    std::optional<Decimal> quantity;          // absent: 1
    std::optional<Decimal> unit_price;        // absent: the product's price
    std::optional<Decimal> discount_percent;  // absent: 0
    std::optional<QString> description;       // absent: the product's name
};

struct ComputedLine {
    Decimal quantity;          // 4 places
    Decimal unit_price;        // 4 places
    Decimal discount_percent;  // 3 places
    Decimal gross;
    Decimal discount_amount;
    Decimal taxable;
    TaxResult tax;
    Decimal total;  // taxable + tax
};

struct DocumentTotals {
    Decimal subtotal;  // sum of gross amounts
    Decimal discount_amount;
    Decimal taxable_amount;
    Decimal cgst_amount;
    Decimal sgst_amount;
    Decimal igst_amount;
    Decimal cess_amount;
    Decimal total_tax;
    Decimal unrounded_total;
    Decimal total_amount;  // whole rupees, half-up
    Decimal round_off;     // total_amount - unrounded_total
};

// The arithmetic of invoice, quotation and bill lines, shared by the services
// and by the dialogs' previews so that both show the same figures.
class DocumentCalculator {
public:
    // Half-up everywhere: quantity and price to 4 places, discount to 3; gross,
    // discount and tax to 4. Refuses a quantity not above zero, a negative
    // price, or a discount outside 0..100, naming the line (1-based).
    static ComputedLine compute_line(int line_number, const Decimal& quantity,
                                     const Decimal& unit_price, const Decimal& discount_percent,
                                     const std::optional<TaxRate>& tax_rate, bool is_interstate);
    static DocumentTotals totals(const std::vector<ComputedLine>& lines);
};

}  // namespace orv
