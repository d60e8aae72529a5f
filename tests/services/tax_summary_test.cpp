// The GST liability of a period: documents dated in it, cancelled ones left out.
#include <gtest/gtest.h>

#include <QStringList>

#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/services/taxation_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "support/trading_test.h"

namespace orv {
namespace {

// Builds on TradingTest's company, year, warehouse, customers, supplier and product pen_; every
// document made here has a single line of pen_.
class TaxSummaryTest : public test::TradingTest {
protected:
    static LineInput line(std::int64_t product, const char* qty, const char* price) {
        return {.product_id = product,
                .quantity = Decimal::parse(qty),
                .unit_price = Decimal::parse(price)};
    }
    // Makes a one-unit sale of pen_ at `price`, so the taxable amount equals the price. With
    // `inter` the sale goes to the outstation customer and is marked interstate, which gives IGST
    // instead of CGST and SGST. The invoice is committed before its id is returned.
    std::int64_t sale(const Date& day, const char* price, bool inter = false) {
        const auto id =
            SalesService(session())
                .create_sales_invoice(
                    company_id_, {.financial_year_id = fy_id_,
                                  .customer_id = inter ? outstation_customer_ : local_customer_,
                                  .warehouse_id = warehouse_,
                                  .invoice_date = day,
                                  .items = {line(pen_, "1", price)},
                                  .is_interstate = inter})
                .id;
        session().commit();
        return id;
    }
    // Makes a purchase bill of ten units at `price`, so a price of "100" gives a taxable amount of
    // 1000. The bill is committed like a sale.
    std::int64_t bill(const Date& day, const char* price) {
        const auto id =
            PurchaseService(session())
                .create_purchase_invoice(company_id_, {.financial_year_id = fy_id_,
                                                       .supplier_id = supplier_,
                                                       .warehouse_id = warehouse_,
                                                       .bill_date = day,
                                                       .items = {line(pen_, "10", price)}})
                .id;
        session().commit();
        return id;
    }
    // Renders the totals as five two-decimal numbers in the order taxable, CGST, SGST, IGST, total
    // tax, which is the layout of the expected strings below.
    static QString text(const TaxTotals& t) {
        QStringList parts;
        for (const Decimal* v :
             {&t.taxable_amount, &t.cgst_amount, &t.sgst_amount, &t.igst_amount, &t.total_tax}) {
            parts << v->quantize(2).to_qstring();
        }
        return parts.join(' ');
    }
};

TEST_F(TaxSummaryTest, AMonthCountsItsOwnDocumentsAndLeavesCancelledOnesAndTheirNotesOut) {
    // The clock is fixed on 20 June 2026, so both cancellations below happen in June while the
    // documents they cancel stay dated in May.
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 6, 20), 6));
    ClockOverride fixed(clock);
    bill(Date(2026, 5, 2), "100");                             // 1000 + 90 + 90, May
    const auto cancelled_bill = bill(Date(2026, 5, 3), "50");  // cancelled in June
    sale(Date(2026, 5, 10), "1000");                           // 1000 + 90 + 90
    sale(Date(2026, 5, 31), "500", true);                      // 500 + IGST 90
    const auto cancelled = sale(Date(2026, 5, 12), "3000");    // cancelled in June
    sale(Date(2026, 6, 1), "2000");                            // June
    sale(Date(2026, 4, 30), "700");                            // April
    SalesService(session()).cancel_sales_invoice(company_id_, cancelled);
    PurchaseService(session()).cancel_purchase_invoice(company_id_, cancelled_bill);
    session().commit();

    struct Case {
        const char* what;
        Date from;
        Date to;
        const char* outward;
        const char* inward;
        const char* net;
    };
    // Worked May row: outward is the 1000 local sale plus the 500 interstate sale, giving 1500
    // with 90 CGST, 90 SGST and 90 IGST. Inward is the 1000 bill alone, because the 50 bill is
    // cancelled. Net is outward less inward: 500, with IGST 90. The cancelled 12 May sale appears
    // in no row, and the 30 April and 1 June sales fall outside May.
    const Case cases[] = {
        {"May", Date(2026, 5, 1), Date(2026, 5, 31), "1500.00 90.00 90.00 90.00 270.00",
         "1000.00 90.00 90.00 0.00 180.00", "500.00 0.00 0.00 90.00 90.00"},
        {"June: the cancellations' notes add nothing", Date(2026, 6, 1), Date(2026, 6, 30),
         "2000.00 180.00 180.00 0.00 360.00", "0.00 0.00 0.00 0.00 0.00",
         "2000.00 180.00 180.00 0.00 360.00"},
        {"a single day", Date(2026, 5, 31), Date(2026, 5, 31), "500.00 0.00 0.00 90.00 90.00",
         "0.00 0.00 0.00 0.00 0.00", "500.00 0.00 0.00 90.00 90.00"},
        {"purchases above sales: refundable", Date(2026, 5, 1), Date(2026, 5, 9),
         "0.00 0.00 0.00 0.00 0.00", "1000.00 90.00 90.00 0.00 180.00",
         "-1000.00 -90.00 -90.00 0.00 -180.00"},
        {"a month with nothing", Date(2026, 7, 1), Date(2026, 7, 31), "0.00 0.00 0.00 0.00 0.00",
         "0.00 0.00 0.00 0.00 0.00", "0.00 0.00 0.00 0.00 0.00"},
    };
    // Every summary is read after the commit above, with one call per period and each case's label
    // added to its failure messages.
    TaxationService taxation(session());
    for (const auto& c : cases) {
        const auto s = taxation.get_tax_liability_summary(company_id_, c.from, c.to);
        EXPECT_EQ(text(s.outward), c.outward) << c.what;
        EXPECT_EQ(text(s.inward), c.inward) << c.what;
        EXPECT_EQ(text(s.net), c.net) << c.what;
    }
}

// A period whose end comes before its start is refused with a ValidationError rather than
// returning empty totals.
TEST_F(TaxSummaryTest, APeriodThatEndsBeforeItStartsIsRefused) {
    EXPECT_THROW(TaxationService(session()).get_tax_liability_summary(company_id_, Date(2026, 6, 1),
                                                                      Date(2026, 5, 31)),
                 ValidationError);
}

}  // namespace
}  // namespace orv
