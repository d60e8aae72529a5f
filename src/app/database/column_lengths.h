#pragma once

#include <optional>
#include <string_view>

namespace orv {

// The length a table declares for one of its text columns ("VARCHAR(150)" gives
// 150); none for an unknown column or one declared without a length (TEXT).
// Lets the interface stop input at what the column is meant to hold.
std::optional<int> declared_text_length(std::string_view table, std::string_view column);

}  // namespace orv
