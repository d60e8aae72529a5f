#include <gtest/gtest.h>

#include "app/database/models/audit_log.h"
#include "app/database/record_mapping.h"
#include "app/services/company_service.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "support/trading_test.h"

namespace orv {
namespace {

using VoucherLines = std::map<QString, QString>;

class PurchaseTest : public test::TradingTest {
protected:
    PurchaseInvoice bill(std::vector<LineInput> items, bool inter = false) {
        const PurchaseInvoice b = PurchaseService(session()).create_purchase_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .supplier_id = supplier_,
                          .warehouse_id = warehouse_,
                          .bill_date = Date(2026, 5, 10),
                          .items = items,
                          .vendor_invoice_number = QStringLiteral("V-%1").arg(++vendor_number_),
                          .is_interstate = inter});
        session().commit();
        return b;
    }
    static LineInput line(std::int64_t product, const char* qty, const char* price,
                          const char* discount = "0") {
        return {.product_id = product,
                .quantity = Decimal::parse(qty),
                .unit_price = Decimal::parse(price),
                .discount_percent = Decimal::parse(discount)};
    }
    Decimal purchase_price(std::int64_t product) {
        return InventoryService(session()).products().get_by_id(product)->purchase_price;
    }
    int vendor_number_ = 0;
};

TEST_F(PurchaseTest, BillsPostInputTaxAndBringStockInAtNetCost) {
    const auto b = bill({line(pen_, "10", "250")});
    EXPECT_EQ(b.bill_number, "PUR-00001");
    EXPECT_EQ(b.total_amount.to_string(), "2950.0000");
    EXPECT_EQ(voucher(*b.journal_entry_id), (VoucherLines{{"PUR01", "2500.0000"},
                                                          {"CGST_IN", "225.0000"},
                                                          {"SGST_IN", "225.0000"},
                                                          {"supplier", "-2950.0000"}}));
    EXPECT_EQ(on_hand(pen_).to_string(), "10.0000");
    EXPECT_EQ(bill({line(bag_, "1", "5")}).bill_number, "PUR-00002");

    // A trade discount lowers the stock value; the product keeps the list price as its last price.
    bill({line(pen_, "10", "100", "10")});
    const auto row = session().query_one(
        "SELECT unit_rate, total_value FROM stock_ledger WHERE voucher_type = 'Purchase Invoice' "
        "ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(decimal_from_db((*row)[0], 4).to_string(), "90.0000");
    EXPECT_EQ(decimal_from_db((*row)[1], 4).to_string(), "900.0000");
    EXPECT_EQ(purchase_price(pen_).to_string(), "100.0000");

    const auto audit = select_first<AuditLog>(session(), "WHERE module = 'Purchases' ORDER BY id");
    EXPECT_EQ(audit->details, QString("Generated Bill PUR-00001 (Total: 2950.0000)"));
}

TEST_F(PurchaseTest, RoundOffSidesAndTheLastPriceWins) {
    const auto down = bill({line(bag_, "1", "100.40")});
    EXPECT_EQ(
        voucher(*down.journal_entry_id),
        (VoucherLines{{"PUR01", "100.4000"}, {"ROUND01", "-0.4000"}, {"supplier", "-100.0000"}}));
    const auto up = bill({line(bag_, "1", "100.60")});
    EXPECT_EQ(
        voucher(*up.journal_entry_id),
        (VoucherLines{{"PUR01", "100.6000"}, {"ROUND01", "0.4000"}, {"supplier", "-101.0000"}}));
    bill({line(bag_, "1", "260"), line(bag_, "2", "270")});
    EXPECT_EQ(purchase_price(bag_).to_string(), "270.0000");
    // The next sale takes stock out at that price.
    const auto inv = SalesService(session()).create_sales_invoice(
        company_id_, {.financial_year_id = fy_id_,
                      .customer_id = local_customer_,
                      .warehouse_id = warehouse_,
                      .invoice_date = Date(2026, 5, 11),
                      .items = {{.product_id = bag_}}});
    session().commit();
    EXPECT_EQ(
        value_as_text(session().scalar("SELECT unit_rate FROM stock_ledger WHERE voucher_id = ? "
                                       "AND voucher_type = 'Sales Invoice'",
                                       {inv.id})),
        QString("270"));
    // A service on a bill moves nothing and keeps its price.
    bill({line(repair_, "1", "80")});
    EXPECT_EQ(purchase_price(repair_).to_string(), "0.0000");
    EXPECT_EQ(count("SELECT count(*) FROM stock_ledger WHERE product_id = ?", {repair_}), 0);
}

TEST_F(PurchaseTest, InterStateCessAndFreeBills) {
    const auto car = make_product("Car part", cess_rate_);
    const auto inter = bill({line(car, "1", "1000")}, true);
    EXPECT_EQ(voucher(*inter.journal_entry_id), (VoucherLines{{"PUR01", "1000.0000"},
                                                              {"IGST_IN", "280.0000"},
                                                              {"CESS_IN", "120.0000"},
                                                              {"supplier", "-1400.0000"}}));
    const auto free = bill({line(bag_, "2", "0")});
    EXPECT_EQ(voucher(*free.journal_entry_id),
              (VoucherLines{{"PUR01", "0.0000"}, {"supplier", "0.0000"}}));
}

TEST_F(PurchaseTest, CancellingABillReversesItUnlessPaid) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 6, 1), 6));
    ClockOverride fixed(clock);
    PurchaseService purchases(session());
    const auto b = bill({line(pen_, "10", "250"), line(repair_, "1", "50")});
    EXPECT_EQ(
        PartyService(session()).calculate_supplier_outstanding(company_id_, supplier_).to_string(),
        "3009.0000");
    purchases.cancel_purchase_invoice(company_id_, b.id);
    session().commit();
    EXPECT_EQ(on_hand(pen_).to_string(), "0.0000");
    EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE entry_number = 'DN-00001'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM stock_ledger WHERE transaction_type = 'Purchase Return "
                    "Out' AND unit_rate = 250"),
              1);
    EXPECT_EQ(
        PartyService(session()).calculate_supplier_outstanding(company_id_, supplier_).to_string(),
        "0.0000");

    const auto paid = bill({line(bag_, "1", "10")});
    session().execute("UPDATE purchase_invoices SET paid_amount = 10, balance_due = 0 WHERE id = ?",
                      {paid.id});
    session().commit();
    try {
        purchases.cancel_purchase_invoice(company_id_, paid.id);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(),
                  "Bill PUR-00002 cannot be deleted: 10.0000 has already been paid against it.");
    }
    session().rollback();
    session().execute("UPDATE purchase_invoices SET paid_amount = 0, balance_due = 10 WHERE id = ?",
                      {paid.id});
    session().commit();
}

TEST_F(PurchaseTest, AVendorInvoiceIsBookedOncePerSupplierAndYear) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 6, 1), 6));
    ClockOverride fixed(clock);
    PartyService parties(session());
    const auto other_supplier = parties.create_supplier(company_id_, {.name = "Other Mill"}).id;
    const auto next_year = CompanyService(session())
                               .create_financial_year(company_id_, "2027-28", Date(2027, 4, 1),
                                                      Date(2028, 3, 31), false)
                               .id;
    session().commit();
    PurchaseService purchases(session());
    const auto post = [&](std::int64_t supplier, std::int64_t year, const Date& date,
                          std::optional<QString> number) {
        const auto b =
            purchases.create_purchase_invoice(company_id_, {.financial_year_id = year,
                                                            .supplier_id = supplier,
                                                            .warehouse_id = warehouse_,
                                                            .bill_date = date,
                                                            .items = {line(bag_, "1", "10")},
                                                            .vendor_invoice_number = number});
        session().commit();
        return b;
    };
    const auto first = post(supplier_, fy_id_, Date(2026, 5, 10), QString("INV/26/001"));
    EXPECT_EQ(first.vendor_invoice_number.value_or(""), "INV/26/001");

    struct Case {
        const char* name;
        std::int64_t supplier;
        bool next_year;
        std::optional<QString> number;
        bool refused;
    };
    const Case cases[] = {
        {"same supplier, same year", supplier_, false, QString("INV/26/001"), true},
        {"typed again in other case with blanks", supplier_, false, QString("  inv/26/001 "), true},
        {"another supplier's number", other_supplier, false, QString("INV/26/001"), false},
        {"same supplier, next year", supplier_, true, QString("INV/26/001"), false},
        {"another number", supplier_, false, QString("INV/26/002"), false},
        {"no number twice", supplier_, false, std::nullopt, false},
        {"blank numbers are no number", supplier_, false, QString("   "), false},
        {"blank again", supplier_, false, QString(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bills_before = count("SELECT count(*) FROM purchase_invoices");
        const Date date = c.next_year ? Date(2027, 4, 20) : Date(2026, 5, 12);
        try {
            const auto b = post(c.supplier, c.next_year ? next_year : fy_id_, date, c.number);
            EXPECT_FALSE(c.refused);
            if (c.number && c.number->trimmed().isEmpty()) {
                EXPECT_FALSE(b.vendor_invoice_number);
            }
        } catch (const ValidationError& e) {
            session().rollback();
            EXPECT_TRUE(c.refused) << e.message().toStdString();
            // The message names the bill already holding the number.
            EXPECT_EQ(e.message(), QString("Vendor invoice '%1' of Mill has already been entered "
                                           "as Bill PUR-00001 dated 10-05-2026.")
                                       .arg(c.number->trimmed()));
        }
        EXPECT_EQ(count("SELECT count(*) FROM purchase_invoices") - bills_before,
                  c.refused ? 0 : 1);
    }

    // Once the first bill is cancelled, its number may be entered again.
    purchases.cancel_purchase_invoice(company_id_, first.id);
    session().commit();
    const auto reentered = post(supplier_, fy_id_, Date(2026, 5, 20), QString("INV/26/001"));

    // Pairs already in older books stay as they are; a further entry names the earliest.
    post(supplier_, fy_id_, Date(2026, 5, 21), QString("OLD-1"));
    session().execute("UPDATE purchase_invoices SET vendor_invoice_number = 'OLD-1' WHERE id = ?",
                      {reentered.id});
    session().commit();
    try {
        post(supplier_, fy_id_, Date(2026, 5, 22), QString("old-1"));
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        session().rollback();
        EXPECT_TRUE(e.message().endsWith(
            QString("as Bill %1 dated 20-05-2026.").arg(reentered.bill_number)))
            << e.message().toStdString();
    }
    expect_books_consistent();
}

TEST_F(PurchaseTest, SupplierAndProductMustBeTheCompanys) {
    const auto other = make_other_company();
    const auto theirs = PartyService(session()).create_supplier(other, {.name = "Theirs"}).id;
    session().commit();
    PurchaseService purchases(session());
    EXPECT_THROW(purchases.create_purchase_invoice(company_id_, {.financial_year_id = fy_id_,
                                                                 .supplier_id = theirs,
                                                                 .warehouse_id = warehouse_,
                                                                 .bill_date = Date(2026, 5, 1),
                                                                 .items = {line(bag_, "1", "1")}}),
                 ValidationError);
    session().rollback();
    try {
        purchases.create_purchase_invoice(company_id_, {.financial_year_id = fy_id_,
                                                        .supplier_id = supplier_,
                                                        .warehouse_id = warehouse_,
                                                        .bill_date = Date(2026, 5, 1)});
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "Purchase bill must contain at least one item.");
    }
    session().rollback();
    EXPECT_EQ(count("SELECT count(*) FROM purchase_invoices"), 0);
}

}  // namespace
}  // namespace orv
