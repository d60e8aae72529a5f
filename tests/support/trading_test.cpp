#include "support/trading_test.h"

#include "app/database/record_mapping.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/taxation_service.h"
#include "support/provisioned_book.h"

namespace orv::test {

void TradingTest::SetUp() {
    BooksTest::SetUp();
    TaxationService tax(session());
    if (const auto& made = provisioned_book()) {
        // The provisioned GST 18% (the default), GST 5%, warehouse "Main" (WH-MAIN)
        // and unit PCS are the shop's own.
        gst18_ = made->gst18_rate_id;
        gst5_ = made->gst5_rate_id;
        warehouse_ = made->warehouse_id;
        unit_ = made->pieces_unit_id;
    } else {
        gst18_ = tax.create_tax_rate(company_id_, "GST 18%", Decimal(18), Decimal(9), Decimal(9),
                                     Decimal(18), Decimal(), true)
                     .id;
        gst5_ = tax.create_tax_rate(company_id_, "GST 5%", Decimal(5), Decimal::parse("2.5"),
                                    Decimal::parse("2.5"), Decimal(5))
                    .id;
        InventoryService inv(session());
        warehouse_ = inv.create_warehouse(company_id_, "WH-MAIN", "Main", {}, {}, true).id;
        unit_ = inv.create_unit(company_id_, "Pieces", "PCS").id;
    }
    cess_rate_ = tax.create_tax_rate(company_id_, "GST 28% + cess", Decimal(28), Decimal(14),
                                     Decimal(14), Decimal(28), Decimal(12))
                     .id;
    session().commit();
    pen_ = make_product("Pen", gst18_, false, "499.99", "300");
    bag_ = make_product("Bag", std::nullopt, false, "100.40", "60");
    repair_ = make_product("Repair", gst18_, true, "500");
    PartyService parties(session());
    local_customer_ =
        parties.create_customer(company_id_, {.name = "Local Mart", .state = " maharashtra "}).id;
    outstation_customer_ =
        parties.create_customer(company_id_, {.name = "Far Away", .state = "Karnataka"}).id;
    supplier_ = parties.create_supplier(company_id_, {.name = "Mill"}).id;
    session().commit();
}

std::int64_t TradingTest::make_product(const QString& name, std::optional<std::int64_t> tax_rate,
                                       bool service, const char* selling, const char* purchase) {
    const auto id = InventoryService(session())
                        .create_product(company_id_, {.financial_year_id = fy_id_,
                                                      .name = name,
                                                      .unit_id = unit_,
                                                      .tax_rate_id = tax_rate,
                                                      .purchase_price = Decimal::parse(purchase),
                                                      .selling_price = Decimal::parse(selling),
                                                      .is_service = service})
                        .id;
    session().commit();
    return id;
}

std::map<QString, QString> TradingTest::voucher(std::int64_t entry_id) {
    std::map<QString, Decimal> net;
    for (const auto& r : session().query(
             "SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN accounts a ON a.id = "
             "l.account_id WHERE l.entry_id = ? ORDER BY l.id",
             {entry_id})) {
        net[r.text_at(0)] += decimal_from_db(r[1], 4) - decimal_from_db(r[2], 4);
    }
    std::map<QString, QString> out;
    for (const auto& [code, amount] : net)
        out[code.startsWith("CUST-")   ? "customer"
            : code.startsWith("SUPP-") ? "supplier"
                                       : code] = amount.to_qstring();
    return out;
}

Decimal TradingTest::on_hand(std::int64_t product_id) {
    return InventoryService(session()).get_product_stock(company_id_, product_id);
}

std::int64_t TradingTest::count(const std::string& sql, const DbParams& params) {
    return value_as_int(session().scalar(sql, params)).value_or(-1);
}

}  // namespace orv::test
