/*
 * Table-driven tests of the pure allocation functions. allocate_payment is tested in its automatic
 * form, where the oldest open document comes first, and in its requested form, where the caller's
 * order and amounts are used. payment_amount is tested for rounding and refusal. The documents()
 * helper turns each compact Doc row into an OpenDocument. described() flattens an Allocation into
 * one string per settlement, so a whole case is checked with one comparison. All amounts carry
 * four decimal places.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/payment_allocation.h"
#include "app/services/validation_error.h"

namespace orv {
namespace {

// balance is what the document still owes and paid is what it has already received. Both are
// decimal strings parsed when the documents are built.
struct Doc {
    std::int64_t id;
    Date date;
    const char* balance;
    const char* paid;
};

// "id:applied:balance after" per settlement, a trailing '*' when settled.
std::vector<std::string> described(const Allocation& a) {
    std::vector<std::string> out;
    for (const auto& s : a.settlements) {
        out.push_back(std::to_string(s.document_id) + ":" + s.applied.to_string() + ":" +
                      s.balance_due.to_string() + (s.settled ? "*" : ""));
    }
    return out;
}

std::vector<OpenDocument> documents(const std::vector<Doc>& docs) {
    std::vector<OpenDocument> out;
    for (const auto& d : docs) {
        // The document number is "INV-" followed by the id, for example "INV-3". Only the id and
        // the date drive the allocation.
        out.push_back({d.id, QStringLiteral("INV-%1").arg(d.id), d.date, Decimal::parse(d.balance),
                       Decimal::parse(d.paid)});
    }
    return out;
}

// Three dates a month apart. Only their order matters to these tests.
const Date JAN(2026, 1, 10);
const Date FEB(2026, 2, 10);
const Date MAR(2026, 3, 10);

// In automatic mode, documents are sorted by date and then by id, and each takes min(its balance,
// what is left of the payment). For example, 700 against documents of 400, 500 and 300 sorted by
// date pays 500 to id 1 and 200 to id 2, which leaves 100 due, and the third document gets
// nothing. Whatever no document takes becomes unallocated.
TEST(PaymentAllocation, OldestDocumentsFirst) {
    struct Case {
        const char* what;
        const char* amount;
        std::vector<Doc> open;
        std::vector<std::string> settlements;
        const char* unallocated;
    };
    const Case cases[] = {
        {"exact amount",
         "500.0000",
         {{1, JAN, "500.0000", "0.0000"}},
         {"1:500.0000:0.0000*"},
         "0.0000"},
        {"part of one document",
         "120.5000",
         {{1, JAN, "500.0000", "0.0000"}},
         {"1:120.5000:379.5000"},
         "0.0000"},
        {"more than is owed stays as an advance",
         "900.0000",
         {{1, JAN, "500.0000", "0.0000"}, {2, FEB, "300.0000", "0.0000"}},
         {"1:500.0000:0.0000*", "2:300.0000:0.0000*"},
         "100.0000"},
        {"no open documents", "250.0000", {}, {}, "250.0000"},
        {"by date whatever the given order",
         "700.0000",
         {{3, MAR, "400.0000", "0.0000"},
          {1, JAN, "500.0000", "0.0000"},
          {2, FEB, "300.0000", "0.0000"}},
         {"1:500.0000:0.0000*", "2:200.0000:100.0000"},
         "0.0000"},
        {"same date: lower id first",
         "450.0000",
         {{9, FEB, "400.0000", "0.0000"}, {4, FEB, "400.0000", "0.0000"}},
         {"4:400.0000:0.0000*", "9:50.0000:350.0000"},
         "0.0000"},
        {"stops once the amount is used up",
         "500.0000",
         {{1, JAN, "500.0000", "0.0000"}, {2, FEB, "300.0000", "0.0000"}},
         {"1:500.0000:0.0000*"},
         "0.0000"},
        {"a part-paid document settles what it still owes",
         "100.0000",
         {{1, JAN, "60.0000", "40.0000"}},
         {"1:60.0000:0.0000*"},
         "40.0000"},
        {"to the paisa",
         "100.0100",
         {{1, JAN, "33.3333", "0.0000"}, {2, JAN, "66.6667", "0.0000"}},
         {"1:33.3333:0.0000*", "2:66.6667:0.0000*"},
         "0.0100"},
    };
    // SCOPED_TRACE tags any failure with the case's description.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Allocation a = allocate_payment(Decimal::parse(c.amount), documents(c.open));
        EXPECT_EQ(described(a), c.settlements);
        EXPECT_EQ(a.unallocated.to_string(), c.unallocated);
    }
}

// A settlement reports the document's new paid amount and balance: paid 20 + 50 = 70, and balance
// 80 - 50 = 30.
TEST(PaymentAllocation, PaidAmountGrowsByWhatIsApplied) {
    const Allocation a =
        allocate_payment(Decimal::parse("50.0000"), documents({{1, JAN, "80.0000", "20.0000"}}));
    ASSERT_EQ(a.settlements.size(), 1u);
    EXPECT_EQ(a.settlements[0].paid_amount.to_string(), "70.0000");
    EXPECT_EQ(a.settlements[0].balance_due.to_string(), "30.0000");
}

// In requested mode, each request is applied in the order given, as min(the request, the
// document's remaining balance, what is left of the payment).
TEST(PaymentAllocation, RequestedDocuments) {
    const std::vector<Doc> open = {{1, JAN, "500.0000", "0.0000"}, {2, FEB, "300.0000", "0.0000"}};
    struct Case {
        const char* what;
        const char* amount;
        std::vector<AllocationRequest> requests;
        std::vector<std::string> settlements;
        const char* unallocated;
    };
    // Wraps a document id and a parsed amount into an AllocationRequest, so the cases stay short.
    auto req = [](std::int64_t id, const char* amount) {
        return AllocationRequest{id, Decimal::parse(amount)};
    };
    const Case cases[] = {
        {"in the order asked, not by date",
         "400",
         {req(2, "300"), req(1, "300")},
         {"2:300.0000:0.0000*", "1:100.0000:400.0000"},
         "0.0000"},
        {"capped at the balance", "1000", {req(1, "900")}, {"1:500.0000:0.0000*"}, "500.0000"},
        {"capped at what the payment has left",
         "200",
         {req(1, "150"), req(2, "150")},
         {"1:150.0000:350.0000", "2:50.0000:250.0000"},
         "0.0000"},
        {"less than asked leaves the rest unallocated",
         "500",
         {req(2, "100")},
         {"2:100.0000:200.0000"},
         "400.0000"},
        {"zero and negative requests are passed over",
         "300",
         {req(1, "0"), req(2, "-50")},
         {},
         "300.0000"},
        {"a document that is not open is passed over",
         "300",
         {req(7, "100"), req(2, "100")},
         {"2:100.0000:200.0000"},
         "200.0000"},
        {"asked twice: the second takes what the first left due",
         "500",
         {req(2, "200"), req(2, "200")},
         {"2:200.0000:100.0000", "2:100.0000:0.0000*"},
         "200.0000"},
        {"requests round half up to the paisa's hundredth",
         "100",
         {req(1, "10.00005"), req(2, "0.00004")},
         {"1:10.0001:489.9999"},
         "89.9999"},
    };
    // Worked example for "capped at what the payment has left": 200 received, so 150 goes to
    // document 1 and then min(150, 300, 50) = 50 goes to document 2. For a repeated request, the
    // second sees the balance left by the first: 300 - 200 = 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Allocation a =
            allocate_payment(payment_amount(Decimal::parse(c.amount)), c.requests, documents(open));
        EXPECT_EQ(described(a), c.settlements);
        EXPECT_EQ(a.unallocated.to_string(), c.unallocated);
    }
}

// Amounts are rounded half up to four places: 10.12345 becomes 10.1235 and 0.00005 becomes 0.0001.
// 0.00004 rounds to zero and is refused with the same message as a negative amount.
TEST(PaymentAllocation, AmountIsRoundedAndMustBePositive) {
    const std::pair<const char*, const char*> kept[] = {
        {"100", "100.0000"},
        {"10.12345", "10.1235"},
        {"0.00005", "0.0001"},
        {"99.99994", "99.9999"},
    };
    for (const auto& [entered, held] : kept) {
        EXPECT_EQ(payment_amount(Decimal::parse(entered)).to_string(), held) << entered;
    }
    for (const char* refused : {"0", "-0.01", "0.00004", "-100"}) {
        try {
            payment_amount(Decimal::parse(refused));
            ADD_FAILURE() << refused << " was accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Payment amount must be greater than zero.")
                << refused;
        }
    }
}

}  // namespace
}  // namespace orv
