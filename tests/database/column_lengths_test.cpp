/*
 * declared_text_length gives the length a model table declares for a text column. The table-driven
 * test expects that length for sized text columns, and nullopt for unsized TEXT, numeric columns,
 * and unknown columns or tables.
 */
#include <gtest/gtest.h>

#include "app/database/column_lengths.h"
#include "app/database/models/company.h"
#include "app/database/models/inventory.h"
#include "app/database/models/party.h"

namespace orv {
namespace {

TEST(ColumnLengths, TextColumnsGiveTheLengthTheyDeclare) {
    // One lookup and its expected result, where nullopt means no declared length.
    struct Case {
        const char* table;
        const char* column;
        std::optional<int> length;
    };
    const Case cases[] = {
        {Customer::TABLE, "name", 150},
        {Company::TABLE, "trade_name", 200},
        {Company::TABLE, "currency_symbol", 5},
        {Product::TABLE, "hsn_code", 20},
        {Customer::TABLE, "billing_address", std::nullopt},  // TEXT: no length
        {Customer::TABLE, "credit_limit", std::nullopt},     // a number
        {Customer::TABLE, "no_such_column", std::nullopt},
        {"no_such_table", "name", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case is traced as table.column, so a failure names the lookup that went wrong.
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        EXPECT_EQ(declared_text_length(c.table, c.column), c.length);
    }
}

}  // namespace
}  // namespace orv
