/*
 * Checks the identifier validators that return an IdentifierCheck. It tests them first on their
 * own through tables of cases, then through the services that store those identifiers. Each case
 * gives the raw input, the normalised value expected when it is accepted, and a fragment of the
 * problem text expected when it is refused. The service tests roll back after every refused call
 * so nothing half-written reaches the next one, then confirm that accepted values are stored
 * trimmed and upper-cased. A last test writes a bad number straight into the table to show that
 * reading still works while saving insists on a correct value.
 */
#include <gtest/gtest.h>

#include "app/database/record_mapping.h"
#include "app/services/company_service.h"
#include "app/services/identifier_checks.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/validation_error.h"
#include "support/trading_test.h"

namespace orv {
namespace {

// One validator input with its expected outcome; an empty problem string marks the case as
// accepted.
struct Case {
    const char* text;
    const char* stored;   // the value kept when accepted
    const char* problem;  // "" when accepted, else a part of the message
};

// Runs every case through the given validator. Accepted cases must report ok() and yield exactly
// the stored text. Refused cases only need the problem to contain the fragment, so the message
// wording can grow without breaking them, and the returned value is not examined.
void expect_cases(IdentifierCheck (*check)(const QString&), const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // Attaches the raw input to any failure, which is how a failing row in the table is
        // identified.
        SCOPED_TRACE(c.text);
        const IdentifierCheck got = check(QString::fromUtf8(c.text));
        // Tests the first character only, so "" means accepted and any non-empty fragment means
        // refused.
        if (*c.problem == '\0') {
            EXPECT_TRUE(got.ok()) << got.problem.toStdString();
            EXPECT_EQ(got.value, QString::fromUtf8(c.stored));
        } else {
            EXPECT_TRUE(got.problem.contains(QString::fromUtf8(c.problem)))
                << got.problem.toStdString();
        }
    }
}

// Blank input normalises to an empty value and is accepted, so the identifier stays optional.
// Surrounding spaces are trimmed and letters upper-cased before the check character is compared.
// Length, allowed characters, state code, PAN shape and check character each have refusal rows,
// and the messages quote the offending part, e.g. lengths 14 and 16 against the required 15.
TEST(IdentifierChecks, Gstin) {
    expect_cases(
        check_gstin,
        {
            // Two published examples, then numbers of other states whose
            // check characters follow the published algorithm.
            {"27AAPFU0939F1ZV", "27AAPFU0939F1ZV", ""},
            {"29AAGCB7383J1Z4", "29AAGCB7383J1Z4", ""},
            {"07AAACR5055K1Z9", "07AAACR5055K1Z9", ""},
            {"33AAACT2727Q1Z3", "33AAACT2727Q1Z3", ""},
            {"19AAACI1195H1ZJ", "19AAACI1195H1ZJ", ""},
            {"09AAACH7409R1ZZ", "09AAACH7409R1ZZ", ""},
            {"36AAACB2894G1ZO", "36AAACB2894G1ZO", ""},
            {"28ABCDE1234F1ZY", "28ABCDE1234F1ZY", ""},  // Andhra Pradesh's former code
            {"97AAAAA0000A1ZV", "97AAAAA0000A1ZV", ""},  // Other Territory
            {"99ABCDE1234F1ZP", "99ABCDE1234F1ZP",
             ""},  // Centre Jurisdiction
                   // Not a regular registration (a tax deductor's, with its TAN): no PAN shape.
            {"27PNEA12345B1DO", "27PNEA12345B1DO", ""},
            {" 27aapfu0939f1zv ", "27AAPFU0939F1ZV", ""},  // blanks and lower case
            {"", "", ""},
            {"   ", "", ""},
            {"27AAPFU0939F1ZW", "", "check digit"},
            {"29AAGCB7383J1Z5", "", "check digit"},
            {"45AAPFU0939F1ZX", "", "(45) are not a GST state code"},
            {"00AAPFU0939F1ZB", "", "(00) are not a GST state code"},
            {"A7AAPFU0939F1ZV", "", "are not a GST state code"},
            {"27AAPF10939F1ZO", "", "are not a PAN"},
            {"27AAPFU0939F1Z", "", "15 characters; this one has 14"},
            {"27AAPFU0939F1ZV1", "", "15 characters; this one has 16"},
            {"27AAPFU0939F1Z-", "", "only letters and digits"},
            {"27AAPFU 0939F1ZV", "", "only letters and digits"},
        });
}

// The GSTIN rules apply only to input shaped like one. Anything else, with its spaces, hyphens or
// unusual length, is kept exactly as typed, neither stripped of inner spaces nor upper-cased,
// while a GSTIN-shaped value with a wrong check character is still refused.
TEST(IdentifierChecks, PartyTaxNumberIsAGstinOnlyWhenItLooksLikeOne) {
    expect_cases(check_party_tax_number, {
                                             {"27aapfu0939f1zv", "27AAPFU0939F1ZV", ""},
                                             {"27AAPFU0939F1ZW", "", "check digit"},
                                             // Foreign tax ids are kept as typed.
                                             {"DE 123456789", "DE 123456789", ""},
                                             {"GB123456789000", "GB123456789000", ""},
                                             {"12-3456789", "12-3456789", ""},
                                             {"123456789012345678", "123456789012345678", ""},
                                             {"", "", ""},
                                         });
}

// HSN/SAC codes are trimmed and must be all digits with a length of 4, 6 or 8; the refusal names
// the actual length, e.g. 5 for "48201".
TEST(IdentifierChecks, HsnSacAndIfsc) {
    expect_cases(check_hsn_sac, {
                                    {"4820", "4820", ""},
                                    {" 998713 ", "998713", ""},
                                    {"84713010", "84713010", ""},
                                    {"", "", ""},
                                    {"48201", "", "4, 6 or 8 digits; this one has 5"},
                                    {"123456789", "", "this one has 9"},
                                    {"4820.10", "", "digits only"},
                                    {"HSN4820", "", "digits only"},
                                });
    // An IFSC must have 11 characters: four letters, a zero in fifth place, then letters or
    // digits, with lower case upper-cased. An 11-character code without that zero is refused by
    // this check, though the combined check below accepts it.
    expect_cases(check_ifsc, {
                                 {"SBIN0001234", "SBIN0001234", ""},
                                 {"hdfc0ab12cd", "HDFC0AB12CD", ""},
                                 {"", "", ""},
                                 {"SBIN1001234", "", "4 letters, a zero"},
                                 {"SBI00001234", "", "4 letters, a zero"},
                                 {"SBIN000123", "", "11 characters"},
                                 {"HDFCINBBXXX", "", "4 letters, a zero"},
                             });
    // The bank's code field also takes a foreign bank's SWIFT code.
    expect_cases(check_ifsc_or_swift, {
                                          {"SBIN0001234", "SBIN0001234", ""},
                                          {"hdfcinbbxxx", "HDFCINBBXXX", ""},
                                          {"DEUTDEFF", "DEUTDEFF", ""},
                                          {"DEUTDEF", "", "11 characters"},
                                      });
}

// The services that store these identifiers hold them to the rule, whoever calls.
class IdentifierServicesTest : public test::TradingTest {};

// Each refusal is tried separately through its own lambda, so a service that fails to refuse shows
// up under its own trace label. The opening-stock row shows the services refuse more than bad
// identifiers: a negative opening quantity is refused too.
TEST_F(IdentifierServicesTest, EveryServiceThatStoresAnIdentifierChecksIt) {
    PartyService parties(session());
    InventoryService inventory(session());
    // Pairs a trace label with a call that must throw ValidationError; the lambdas capture the
    // services and fixture ids by reference.
    const std::vector<std::pair<const char*, std::function<void()>>> refusals = {
        {"company GSTIN",
         [&] {
             CompanyService(session()).create_company(
                 {.name = "Wrong Co", .tax_identifier = "27AAPFU0939F1ZW", .is_default = false});
         }},
        {"customer GSTIN",
         [&] {
             parties.create_customer(company_id_,
                                     {.name = "Wrong", .tax_number = "29AAGCB7383J1Z5"});
         }},
        {"supplier GSTIN",
         [&] {
             parties.create_supplier(company_id_,
                                     {.name = "Wrong", .tax_number = "45AAPFU0939F1ZX"});
         }},
        {"product HSN",
         [&] {
             inventory.create_product(company_id_, {.financial_year_id = fy_id_,
                                                    .name = "Wrong",
                                                    .unit_id = unit_,
                                                    .hsn_code = "482"});
         }},
        {"negative opening stock",
         [&] {
             inventory.create_product(company_id_, {.financial_year_id = fy_id_,
                                                    .name = "Short",
                                                    .unit_id = unit_,
                                                    .opening_quantity = Decimal(-5)});
         }},
        {"bank IFSC",
         [&] {
             PaymentService(session()).create_bank_account(company_id_,
                                                           {.account_name = "Current",
                                                            .bank_name = "SBI",
                                                            .account_number = "1234",
                                                            .ifsc_swift_code = "SBIN1001234"});
         }},
    };
    for (const auto& [what, act] : refusals) {
        SCOPED_TRACE(what);
        EXPECT_THROW(act(), ValidationError);
        // Rolls back whatever the refused call wrote before throwing, so later rows and the saves
        // below start from a clean transaction.
        session().rollback();
    }

    // Accepted values are stored normalised.
    const auto c = parties.create_customer(
        company_id_, {.name = "Bengaluru Buyers", .tax_number = " 29aagcb7383j1z4 "});
    // Unlike the customer's GSTIN, this foreign tax number keeps its inner space because it is not
    // shaped like a GSTIN.
    const auto s =
        parties.create_supplier(company_id_, {.name = "Berlin GmbH", .tax_number = "DE 123456789"});
    const auto p = inventory.create_product(
        company_id_,
        {.financial_year_id = fy_id_, .name = "Ledger", .unit_id = unit_, .hsn_code = " 4820 "});
    session().commit();
    EXPECT_EQ(c.tax_number, "29AAGCB7383J1Z4");
    EXPECT_EQ(s.tax_number, "DE 123456789");
    // The HSN code comes back without its surrounding blanks.
    EXPECT_EQ(p.hsn_code, "4820");
}

TEST_F(IdentifierServicesTest, APartyWithAWrongGstinOpensButSavesOnlyCorrected) {
    // As an earlier version could have stored it.
    Customer stored = *select_first<Customer>(session(), "WHERE id = ?", {local_customer_});
    // Written through update_record rather than PartyService, so no identifier check runs and the
    // wrong check character reaches storage.
    stored.tax_number = "27AAPFU0939F1ZW";
    update_record(session(), stored);
    session().commit();

    PartyService parties(session());
    // Reading does not validate: require_customer returns the stored wrong value unchanged.
    const Customer read = parties.require_customer(company_id_, local_customer_);
    EXPECT_EQ(read.tax_number, "27AAPFU0939F1ZW");
    CustomerChanges changes{
        .customer_code = read.customer_code, .name = read.name, .tax_number = read.tax_number};
    // Saving the customer with the same, unchanged number is still refused, so every update
    // re-checks the tax number.
    EXPECT_THROW(parties.update_customer(company_id_, local_customer_, changes), ValidationError);
    // The refused update is rolled back before the corrected value is tried in the same session.
    session().rollback();
    changes.tax_number = "27AAPFU0939F1ZV";
    EXPECT_EQ(parties.update_customer(company_id_, local_customer_, changes).tax_number,
              "27AAPFU0939F1ZV");
    session().commit();
}

}  // namespace
}  // namespace orv
