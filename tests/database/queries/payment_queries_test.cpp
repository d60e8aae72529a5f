/*
 * Tests PaymentQueries on sales invoices and purchase bills alike: which documents of one party
 * open_documents returns and in what order, and what document reports for a single id. The
 * document helper writes a bare invoice or bill with a total of 100 and the given balance, derives
 * its paid amount, and returns the new id. Numbers come from documents_, which is shared by both
 * kinds, so no two documents in a test share a number.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/database/models/purchase.h"
#include "app/database/models/sales.h"
#include "app/database/queries/payment_queries.h"
#include "app/database/record_mapping.h"
#include "app/services/party_service.h"
#include "support/trading_test.h"

namespace orv {
namespace {

class PaymentQueriesTest : public test::TradingTest {
protected:
    // A document of the party as another program could have left it.
    std::int64_t document(PartyKind kind, std::int64_t party, Date date, const char* status,
                          const char* balance, bool deleted = false) {
        // The counter is incremented before use: the first document is D-1, and the bills' pass
        // continues from D-10 after the nine documents of the invoices' pass.
        const QString number = QStringLiteral("D-%1").arg(++documents_);
        if (kind == PartyKind::CUSTOMER) {
            SalesInvoice d;
            d.company_id = company_id_;
            d.financial_year_id = fy_id_;
            d.invoice_number = number;
            d.invoice_date = date;
            d.due_date = date;
            d.customer_id = party;
            d.warehouse_id = warehouse_;
            d.total_amount = Decimal::parse("100");
            d.balance_due = Decimal::parse(balance);
            // paid_amount is always total minus balance: a balance of "50" gives 50.0000 paid, as
            // checked below, and "0" gives 100.
            d.paid_amount = d.total_amount - d.balance_due;
            d.status = QString::fromLatin1(status);
            d.is_deleted = deleted;
            insert_record(session(), d);
            return d.id;
        }
        PurchaseInvoice d;
        d.company_id = company_id_;
        d.financial_year_id = fy_id_;
        d.bill_number = number;
        d.bill_date = date;
        d.due_date = date;
        d.supplier_id = party;
        d.warehouse_id = warehouse_;
        d.total_amount = Decimal::parse("100");
        d.balance_due = Decimal::parse(balance);
        d.paid_amount = d.total_amount - d.balance_due;
        d.status = QString::fromLatin1(status);
        d.is_deleted = deleted;
        insert_record(session(), d);
        return d.id;
    }
    int documents_ = 0;
};

// Which documents a receipt or payment may settle, and in which order, for
// invoices and bills alike.
TEST_F(PaymentQueriesTest, OpenDocumentsOfAParty) {
    for (const PartyKind kind : {PartyKind::CUSTOMER, PartyKind::SUPPLIER}) {
        SCOPED_TRACE(kind == PartyKind::CUSTOMER ? "invoices" : "bills");
        const std::int64_t party = kind == PartyKind::CUSTOMER ? local_customer_ : supplier_;
        const Date may(2026, 5, 10), june(2026, 6, 10);
        // later is created first but dated June; it must still come after the two May documents,
        // which come back in the order they were made.
        const auto later = document(kind, party, june, "Confirmed", "100");
        const auto part_paid = document(kind, party, may, "Partially Paid", "50");
        const auto overdue = document(kind, party, may, "Overdue", "70");
        struct Closed {
            const char* what;
            std::int64_t id;
        };
        const Closed closed[] = {
            {"paid", document(kind, party, may, "Paid", "0")},
            {"nothing due", document(kind, party, may, "Confirmed", "0")},
            {"deleted", document(kind, party, may, "Confirmed", "100", true)},
            {"draft", document(kind, party, may, "Draft", "100")},
            {"cancelled", document(kind, party, may, "Cancelled", "100")},
        };
        // For bills a second supplier is made through PartyService, so that a document of another
        // party exists in both passes.
        const std::int64_t other_party =
            kind == PartyKind::CUSTOMER
                ? outstation_customer_
                : PartyService(session()).create_supplier(company_id_, {.name = "Other Mill"}).id;
        const auto others = document(kind, other_party, may, "Confirmed", "100");

        PaymentQueries queries(session());
        std::vector<std::int64_t> ids;
        for (const auto& d : queries.open_documents(kind, company_id_, party)) ids.push_back(d.id);
        // Only this party's three open documents come back; the five closed ones and the other
        // party's are left out.
        EXPECT_EQ(ids, (std::vector<std::int64_t>{part_paid, overdue, later}));

        const auto found = queries.document(kind, part_paid);
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->is_open);
        EXPECT_EQ(found->company_id, company_id_);
        EXPECT_EQ(found->party_id, party);
        EXPECT_EQ(found->document.date, may);
        // Decimals print with four places here, so the stored "50" reads back as "50.0000".
        EXPECT_EQ(found->document.balance_due.to_string(), "50.0000");
        EXPECT_EQ(found->document.paid_amount.to_string(), "50.0000");
        for (const auto& c : closed) {
            const auto d = queries.document(kind, c.id);
            ASSERT_TRUE(d) << c.what;
            EXPECT_FALSE(d->is_open) << c.what;
        }
        EXPECT_EQ(queries.document(kind, others)->party_id, other_party);
        // An id of no document gives an empty result, not an error.
        EXPECT_FALSE(queries.document(kind, 999999));
    }
}

}  // namespace
}  // namespace orv
