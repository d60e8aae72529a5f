#pragma once

#include <cstdint>
#include <map>

#include <QString>

#include "app/database/models/account.h"
#include "support/books_test.h"

namespace orv::test {

// Books with the masters of a trading shop: tax rates, a warehouse, a unit,
// products (taxed goods, untaxed goods, a service), a customer in the
// company's state, one in another state, and a supplier.
class TradingTest : public BooksTest {
protected:
    void SetUp() override;

    std::int64_t make_product(const QString& name, std::optional<std::int64_t> tax_rate,
                              bool service = false, const char* selling = "0",
                              const char* purchase = "0");
    // Net movement (debit - credit) of each account of an entry, by account code.
    std::map<QString, QString> voucher(std::int64_t entry_id);
    Decimal on_hand(std::int64_t product_id);
    std::int64_t count(const std::string& sql, const DbParams& params = {});

    std::int64_t gst18_ = 0, gst5_ = 0, cess_rate_ = 0;
    std::int64_t warehouse_ = 0, unit_ = 0;
    std::int64_t pen_ = 0;     // goods at 18%
    std::int64_t bag_ = 0;     // untaxed goods
    std::int64_t repair_ = 0;  // a service at 18%
    std::int64_t local_customer_ = 0, outstation_customer_ = 0, supplier_ = 0;
};

}  // namespace orv::test
