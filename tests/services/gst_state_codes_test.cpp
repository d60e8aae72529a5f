#include <gtest/gtest.h>

#include "app/services/gst_state_codes.h"
#include "app/services/party_service.h"
#include "app/services/sales_service.h"
#include "support/trading_test.h"

namespace orv {
namespace {

std::optional<QString> opt(const char* text) {
    return *text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

TEST(GstStateCodes, NamesAndGstinsGiveTheirStateCodes) {
    struct Case {
        const char* gstin;
        const char* state;
        const char* code;  // "" for none
    };
    const Case cases[] = {
        {"", "Maharashtra", "27"},
        {"", "  tamil   NADU ", "33"},
        {"", "Jammu & Kashmir", "01"},
        {"", "Orissa", "21"},
        {"", "Daman and Diu", "26"},
        {"", "Andhra Pradesh", "37"},
        {"", "Atlantis", ""},
        {"", "", ""},
        {"29ABCDE1234F1Z5", "", "29"},
        {" 29abcde1234f1z5 ", "", "29"},           // blanks and lower case
        {"28ABCDE1234F1Z5", "", "37"},             // the old Andhra Pradesh code
        {"29ABCDE1234F1Z5", "Maharashtra", "29"},  // the GSTIN decides
        {"39ABCDE1234F1Z5", "Goa", "30"},          // no such code: the state decides
        {"29ABCDE1234", "Goa", "30"},              // too short to be a GSTIN
        {"ABCDE1234F", "", ""},                    // a PAN is not a GSTIN
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gstin) + " / " + c.state);
        EXPECT_EQ(gst_state_code(opt(c.gstin), opt(c.state)), opt(c.code));
    }
}

TEST(GstStateCodes, ASupplyIsInterStateWhenTheCodesDiffer) {
    struct Case {
        const char* company_gstin;
        const char* company_state;
        const char* customer_gstin;
        const char* customer_state;
        bool interstate;
    };
    const Case cases[] = {
        {"", "Maharashtra", "", " maharashtra", false},
        {"", "Maharashtra", "", "Karnataka", true},
        {"", "Maharashtra", "29ABCDE1234F1ZW", "", true},
        {"27AAAAA0000A1Z2", "", "", "Maharashtra", false},
        {"27AAAAA0000A1Z2", "", "24BBBBB1111B1ZT", "Maharashtra", true},
        // A GSTIN whose check character is wrong says nothing: the state does.
        {"", "Maharashtra", "29ABCDE1234F1Z5", "", false},
        {"27AAAAA0000A1Z5", "Goa", "", "Maharashtra", true},
        // A customer's state the table does not know: the sale is proposed in
        // the company's own state, as the invoice will be taxed.
        {"", "Maharashtra", "", "Mahrashtra", false},
        // Without the company's state code, the texts are compared.
        {"", "", "", "Karnataka", false},
        {"", "Mahrashtra", "", "Karnataka", true},
        {"", "Maharashtra", "", "", false},
    };
    for (const auto& c : cases) {
        Company company;
        company.tax_identifier = opt(c.company_gstin);
        company.state = opt(c.company_state);
        Customer customer;
        customer.tax_number = opt(c.customer_gstin);
        customer.state = opt(c.customer_state);
        EXPECT_EQ(SalesService::is_interstate(company, customer), c.interstate)
            << c.company_gstin << "/" << c.company_state << " to " << c.customer_gstin << "/"
            << c.customer_state;
    }
}

class ConversionStateTest : public test::TradingTest {};

TEST_F(ConversionStateTest, AConvertedQuotationTakesTheStateFromTheCustomersGstin) {
    const auto buyer = PartyService(session()).create_customer(
        company_id_, {.name = "Bengaluru Buyers", .tax_number = QString("29ABCDE1234F1ZW")});
    session().commit();
    SalesService sales(session());
    const auto q = sales.create_quotation(company_id_, {.financial_year_id = fy_id_,
                                                        .customer_id = buyer.id,
                                                        .quotation_date = Date(2026, 6, 1),
                                                        .items = {{.product_id = pen_}}});
    const auto inv =
        sales.convert_quotation_to_invoice(company_id_, q.id, warehouse_, Date(2026, 6, 2));
    session().commit();
    EXPECT_TRUE(inv.is_interstate);
    EXPECT_EQ(inv.place_of_supply.value_or(""), "29");
    EXPECT_EQ(inv.igst_amount.to_qstring(), "89.9982");
    EXPECT_EQ(inv.cgst_amount.to_qstring(), "0.0000");
}

}  // namespace
}  // namespace orv
