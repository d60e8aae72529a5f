/*
 * Checks TaxationService in two ways. calculate_tax is tested as a pure function over a table of
 * taxable amounts, rates and interstate flags, comparing four-decimal strings so that both
 * rounding and scale are fixed. Tax-rate records are tested under a fixture whose books hold no
 * rates, using commit and rollback to keep accepted writes apart from a refused one.
 */
#include <gtest/gtest.h>

#include "app/database/database_error.h"
#include "app/services/taxation_service.h"
#include "app/services/validation_error.h"
#include "support/books_test.h"
#include "support/provisioned_book.h"

namespace orv {
namespace {

// Builds a TaxRate from decimal text for the total rate and its CGST, SGST, IGST and cess parts;
// cess defaults to zero.
TaxRate rate(const char* total, const char* cgst, const char* sgst, const char* igst,
             const char* cess = "0") {
    TaxRate r;
    r.rate_percent = Decimal::parse(total);
    r.cgst_percent = Decimal::parse(cgst);
    r.sgst_percent = Decimal::parse(sgst);
    r.igst_percent = Decimal::parse(igst);
    r.cess_percent = Decimal::parse(cess);
    return r;
}

TEST(CalculateTax, ComponentsAreRoundedEachOnItsOwn) {
    const TaxRate gst18 = rate("18", "9", "9", "18");
    const TaxRate gst5 = rate("5", "2.5", "2.5", "5");
    const TaxRate only_total = rate("28", "0", "0", "0");
    const TaxRate with_cess = rate("18", "9", "9", "18", "1");
    const TaxRate zero_with_cess = rate("0", "0", "0", "0", "1");
    struct Case {
        const char* what;
        const char* taxable;
        std::optional<TaxRate> rate;
        bool inter;
        const char* cgst;
        const char* sgst;
        const char* igst;
        const char* cess;
        const char* total;
    };
    // Worked rounding: 100.0025 at 9% is 9.000225, which rounds to 9.0002 for each of CGST and
    // SGST, so the intrastate total is their sum, 18.0004. IGST at 18% is 18.00045, which rounds
    // half-up to 18.0005. The total is built from the parts after each is rounded. With only a 28%
    // total and zero parts, CGST and SGST each take half (14) and IGST takes all 28.
    const Case cases[] = {
        {"1000 at 18% within the state", "1000.0000", gst18, false, "90.0000", "90.0000", "0.0000",
         "0.0000", "180.0000"},
        {"1000 at 18% between states", "1000.0000", gst18, true, "0.0000", "0.0000", "180.0000",
         "0.0000", "180.0000"},
        {"100.0025 within", "100.0025", gst18, false, "9.0002", "9.0002", "0.0000", "0.0000",
         "18.0004"},
        {"100.0025 between", "100.0025", gst18, true, "0.0000", "0.0000", "18.0005", "0.0000",
         "18.0005"},
        {"999.99 at 5%: half-up of 24.99975", "999.9900", gst5, false, "24.9998", "24.9998",
         "0.0000", "0.0000", "49.9996"},
        {"parts fall back to the total", "100.0000", only_total, false, "14.0000", "14.0000",
         "0.0000", "0.0000", "28.0000"},
        {"parts fall back between states", "100.0000", only_total, true, "0.0000", "0.0000",
         "28.0000", "0.0000", "28.0000"},
        {"cess", "1000.0000", with_cess, false, "90.0000", "90.0000", "0.0000", "10.0000",
         "190.0000"},
        {"zero rate ignores cess", "1000.0000", zero_with_cess, false, "0.0000", "0.0000", "0.0000",
         "0.0000", "0.0000"},
        {"no rate", "1000.0000", std::nullopt, true, "0.0000", "0.0000", "0.0000", "0.0000",
         "0.0000"},
        {"a negative amount (a credit line)", "-100.0025", gst18, false, "-9.0002", "-9.0002",
         "0.0000", "0.0000", "-18.0004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TaxResult r =
            TaxationService::calculate_tax(Decimal::parse(c.taxable), c.rate, c.inter);
        EXPECT_EQ(r.cgst_amount.to_string(), c.cgst);
        EXPECT_EQ(r.sgst_amount.to_string(), c.sgst);
        EXPECT_EQ(r.igst_amount.to_string(), c.igst);
        EXPECT_EQ(r.cess_amount.to_string(), c.cess);
        EXPECT_EQ(r.total_tax.to_string(), c.total);
    }
    // The result also carries the percentages it used: the fallback CGST of 14, an IGST of zero
    // printed with three decimals, and the total rate of 28.
    const TaxResult intra = TaxationService::calculate_tax(Decimal(100), only_total, false);
    EXPECT_EQ(intra.cgst_percent, Decimal(14));
    EXPECT_EQ(intra.igst_percent.to_string(), "0.000");
    EXPECT_EQ(intra.tax_rate_percent, Decimal(28));
    // Without a rate every percentage is zero; this call also takes the default for the interstate
    // flag.
    const TaxResult none = TaxationService::calculate_tax(Decimal(100), std::nullopt);
    EXPECT_EQ(none.tax_rate_percent.to_string(), "0.000");
}

// Sets up its own rates.
class TaxRates : public test::BooksTest {
protected:
    // The CompanyYearChartOnly guard has to be alive while BooksTest::SetUp runs, so the books get
    // only the company, its year and the chart, without provisioned GST rates.
    void SetUp() override {
        test::CompanyYearChartOnly chart_only;
        BooksTest::SetUp();
    }
};

TEST_F(TaxRates, OneDefaultPerCompanyAndUniqueNames) {
    TaxationService tax(session());
    const auto other = make_other_company();
    tax.create_tax_rate(company_id_, "GST 18%", Decimal(18), Decimal(9), Decimal(9), Decimal(18),
                        Decimal(), true);
    tax.create_tax_rate(other, "GST 18%", Decimal(18), Decimal(9), Decimal(9), Decimal(18),
                        Decimal(), true);
    const auto five = tax.create_tax_rate(company_id_, "GST 5%", Decimal(5), Decimal::parse("2.5"),
                                          Decimal::parse("2.5"), Decimal(5), Decimal(), true);
    session().commit();
    // Creating the 5% rate as the default moved the flag off this company's 18% rate but left the
    // other company's default, which has the same name, in place.
    EXPECT_EQ(tax.get_default_tax_rate(company_id_)->id, five.id);
    EXPECT_EQ(tax.get_default_tax_rate(other)->name, "GST 18%");  // another company's flag stays
    EXPECT_EQ(tax.get_tax_rates(company_id_).size(), 2u);
    EXPECT_EQ(tax.get_tax_rates(company_id_)[1].cgst_percent.to_string(), "2.500");

    // A second "GST 5%" in the same company is refused by the database. The rollback clears the
    // failed write, while the rates committed earlier stay.
    EXPECT_THROW(
        tax.create_tax_rate(company_id_, "GST 5%", Decimal(5), Decimal(0), Decimal(0), Decimal(0)),
        IntegrityError);
    session().rollback();
    // A rate is found only through the company that owns it, so asking for the 5% rate under the
    // other company fails.
    EXPECT_THROW(tax.require_tax_rate(other, five.id), ValidationError);
    EXPECT_EQ(tax.require_tax_rate(company_id_, five.id).name, "GST 5%");
}

}  // namespace
}  // namespace orv
