#include <gtest/gtest.h>

#include "app/database/record_mapping.h"
#include "app/services/party_service.h"
#include "app/services/place_of_supply.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "support/trading_test.h"

namespace orv {
namespace {

std::optional<QString> opt(const char* text) {
    return *text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

TEST(PlaceOfSupply, ProposedFromTheCustomerElseTheCompany) {
    struct Case {
        const char* what;
        const char* company_gstin;
        const char* company_state;
        const char* customer_gstin;
        const char* customer_state;
        const char* place;  // "" for none
    };
    const Case cases[] = {
        {"customer's GSTIN", "27AAACA1234A1ZK", "Maharashtra", "29ABCDE1234F1ZW", "", "29"},
        {"GSTIN over a stale state", "27AAACA1234A1ZK", "", "29ABCDE1234F1ZW", "Goa", "29"},
        {"wrong check character: the state", "", "Maharashtra", "29ABCDE1234F1Z5", "Goa", "30"},
        {"wrong check character, no state: the company's", "", "Maharashtra", "29ABCDE1234F1Z5", "",
         "27"},
        {"customer's state", "", "Maharashtra", "", " tamil nadu ", "33"},
        {"unknown state: the company's", "", "Maharashtra", "", "Atlantis", "27"},
        {"foreign tax id: the company's", "27AAACA1234A1ZK", "", "DE123456789", "", "27"},
        {"company by its GSTIN", "24AAACA1234A1ZQ", "Maharashtra", "", "", "24"},
        {"company with a wrong GSTIN: its state", "24AAACA1234A1Z0", "Goa", "", "", "30"},
        {"nothing known", "", "", "", "", ""},
        {"Centre Jurisdiction is no place of supply", "", "Maharashtra", "99AAACU1234A1ZP", "",
         "27"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Company company;
        company.tax_identifier = opt(c.company_gstin);
        company.state = opt(c.company_state);
        Customer customer;
        customer.tax_number = opt(c.customer_gstin);
        customer.state = opt(c.customer_state);
        EXPECT_EQ(proposed_place_of_supply(company, customer), opt(c.place));
        if (*c.place) {
            // The inter-state flag of a new invoice follows the proposal.
            const auto inter = supply_is_interstate(company, *opt(c.place));
            if (inter) {
                EXPECT_EQ(SalesService::is_interstate(company, customer), *inter);
            }
        }
    }
}

TEST(PlaceOfSupply, CodesAndTheirText) {
    for (const char* code : {"01", "07", "27", "38", "97"}) {
        EXPECT_TRUE(is_place_of_supply_code(code)) << code;
    }
    // Former codes, Centre Jurisdiction, unknown codes and other shapes are refused.
    for (const char* code : {"28", "25", "99", "00", "39", "7", "027", "Maharashtra", ""}) {
        EXPECT_FALSE(is_place_of_supply_code(code)) << code;
    }
    EXPECT_EQ(place_of_supply_text("27"), "Maharashtra (27)");
    EXPECT_EQ(place_of_supply_text("07"), "Delhi (07)");
    EXPECT_EQ(place_of_supply_text("42"), "42");
}

class PlaceOfSupplyTest : public test::TradingTest {
protected:
    SalesInvoice invoice(std::int64_t customer, std::optional<QString> place, bool inter) {
        const SalesInvoice inv = SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = customer,
                          .warehouse_id = warehouse_,
                          .invoice_date = Date(2026, 5, 10),
                          .items = {{.product_id = pen_, .quantity = Decimal(2)}},
                          .is_interstate = inter,
                          .place_of_supply = place});
        session().commit();
        return inv;
    }
    std::int64_t customer(const char* name, const char* gstin, const char* state) {
        const auto id = PartyService(session())
                            .create_customer(company_id_, {.name = QString::fromUtf8(name),
                                                           .tax_number = opt(gstin),
                                                           .state = opt(state)})
                            .id;
        session().commit();
        return id;
    }
};

TEST_F(PlaceOfSupplyTest, TheInvoiceKeepsItsPlaceOfSupplyAndIsTaxedByIt) {
    const auto registered = customer("Bengaluru Buyers", "29ABCDE1234F1ZW", "Maharashtra");
    const auto unknown = customer("Nowhere Stores", "", "");
    struct Case {
        const char* what;
        std::int64_t customer;
        const char* given;  // "" for none
        bool caller_says_interstate;
        const char* stored;
        bool interstate;
    };
    const Case cases[] = {
        {"local customer", local_customer_, "", false, "27", false},
        {"customer in another state", outstation_customer_, "", false, "29", true},
        {"by the customer's GSTIN", registered, "", false, "29", true},
        {"no state known: the company's", unknown, "", true, "27", false},
        {"caller's flag overruled", local_customer_, "", true, "27", false},
        {"given: another state", local_customer_, "33", false, "33", true},
        {"given: delivered in the company's state", outstation_customer_, "27", true, "27", false},
        {"given with blanks", unknown, " 07 ", false, "07", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SalesInvoice inv = invoice(c.customer, opt(c.given), c.caller_says_interstate);
        const auto stored = select_first<SalesInvoice>(session(), "WHERE id = ?", {inv.id});
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->place_of_supply, opt(c.stored));
        EXPECT_EQ(stored->is_interstate, c.interstate);
        // 2 x 499.99 at 18%: all IGST, or half CGST and half SGST.
        EXPECT_EQ(stored->igst_amount.to_qstring(), c.interstate ? "179.9964" : "0.0000");
        EXPECT_EQ(stored->cgst_amount.to_qstring(), c.interstate ? "0.0000" : "89.9982");
        EXPECT_EQ(stored->sgst_amount.to_qstring(), c.interstate ? "0.0000" : "89.9982");
    }
}

TEST_F(PlaceOfSupplyTest, AGivenPlaceMustBeAStateCode) {
    for (const char* given : {"28", "99", "7", "XX", "Karnataka", ""}) {
        SCOPED_TRACE(given);
        try {
            invoice(local_customer_, QString::fromUtf8(given), false);
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Place of supply '%1' is not a GST state code: give the "
                                     "state's two digits, such as 27 for Maharashtra.")
                          .arg(given));
        }
        session().rollback();
        EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 0);
    }
    // No number was used up by the refusals.
    EXPECT_EQ(invoice(local_customer_, std::nullopt, false).invoice_number, "INV-00001");
}

TEST_F(PlaceOfSupplyTest, EarlierInvoicesAreFilledOnceAsTheyWereTaxed) {
    const auto registered = customer("Bengaluru Buyers", "29ABCDE1234F1ZW", "");
    const auto unknown = customer("Nowhere Stores", "", "");
    struct Case {
        const char* what;
        std::int64_t customer;
        bool interstate;  // as the earlier build stored it
        const char* filled;
    };
    const Case cases[] = {
        {"local, intra-state", local_customer_, false, "27"},
        {"other state, inter-state", outstation_customer_, true, "29"},
        {"by the customer's GSTIN", registered, true, "29"},
        // CGST and SGST were charged: supplied in the company's state.
        {"other state, taxed intra-state", outstation_customer_, false, "27"},
        {"no state, intra-state", unknown, false, "27"},
        // IGST charged to a customer of the company's own state, or of no known
        // state: no place can be told, and none is made up.
        {"own state, taxed inter-state", local_customer_, true, ""},
        {"no state, inter-state", unknown, true, ""},
    };
    std::vector<std::int64_t> ids;
    for (const auto& c : cases) ids.push_back(invoice(c.customer, std::nullopt, false).id);
    SalesService(session()).cancel_sales_invoice(company_id_, ids.front());
    session().commit();
    // As an earlier build left them.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        session().execute(
            "UPDATE sales_invoices SET place_of_supply = NULL, is_interstate = ? WHERE id = ?",
            {std::int64_t(cases[i].interstate), ids[i]});
    }
    session().commit();

    EXPECT_EQ(fill_missing_places_of_supply(session()), 5);
    EXPECT_FALSE(session().in_transaction());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto inv = select_first<SalesInvoice>(session(), "WHERE id = ?", {ids[i]});
        ASSERT_TRUE(inv);
        EXPECT_EQ(inv->place_of_supply, opt(cases[i].filled));
        EXPECT_EQ(inv->is_interstate, cases[i].interstate);  // the tax stays as charged
    }
    // Once: what is filled stays, and nothing more is found.
    session().execute("UPDATE customers SET state = 'Goa' WHERE id = ?", {outstation_customer_});
    session().commit();
    EXPECT_EQ(fill_missing_places_of_supply(session()), 0);
    EXPECT_EQ(select_first<SalesInvoice>(session(), "WHERE id = ?", {ids[1]})->place_of_supply,
              opt("29"));
}

}  // namespace
}  // namespace orv
