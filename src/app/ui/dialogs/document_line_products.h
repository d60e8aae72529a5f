#pragma once

#include <cstdint>
#include <vector>

#include "app/ui/widgets/document_line_table.h"

namespace orv {

class Session;

// Which of a product's prices a new line takes.
enum class LinePrice { SELLING, PURCHASE };

// The company's active products as document lines offer them, each with its
// tax rate and the chosen price.
std::vector<LineProduct> load_line_products(Session& session, std::int64_t company_id,
                                            LinePrice price);

}  // namespace orv
