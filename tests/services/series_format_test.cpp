// Shaping a number series (prefix, suffix, padding) before its first use.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/database/models/audit_log.h"
#include "app/database/record_mapping.h"
#include "app/services/accounting_service.h"
#include "app/services/company_service.h"
#include "app/services/numbering_service.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "support/trading_test.h"

namespace orv {
namespace {

class SeriesFormatTest : public test::TradingTest {
protected:
    std::int64_t series(const QString& type, std::int64_t fy = 0) {
        return count(
            "SELECT id FROM number_sequences WHERE company_id = ? AND voucher_type = ? "
            "AND financial_year_id = ?",
            {company_id_, type, fy ? fy : fy_id_});
    }
    std::vector<QString> stored_format(std::int64_t id) {
        const auto rows = other_session().query(
            "SELECT prefix, suffix, padding_zeros, next_number FROM number_sequences WHERE id = ?",
            {id});
        return {rows.at(0).text_at(0), rows.at(0).text_at(1), QString::number(rows.at(0).int_at(2)),
                QString::number(rows.at(0).int_at(3))};
    }
    SalesInvoice sell() {
        return SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = local_customer_,
                          .warehouse_id = warehouse_,
                          .invoice_date = Date(2026, 6, 1),
                          .items = {{.product_id = bag_, .unit_price = Decimal(100)}}});
    }
};

TEST_F(SeriesFormatTest, FormatsWithinTheGstRuleAreTakenOthersRefused) {
    struct Case {
        const char* prefix;
        const char* suffix;
        int padding;
        const char* first_number;  // null: refused with a message holding `refusal`
        const char* refusal;
    };
    const Case cases[] = {
        {"INV/26-27/", "", 4, "INV/26-27/0001", nullptr},
        {"S", "/26", 9, "S000000001/26", nullptr},
        {"", "/S", 1, "1/S", nullptr},
        {"ABCDEFGHIJ", "", 6, "ABCDEFGHIJ000001", nullptr},  // exactly 16
        {"INV/26-27/X", "", 4, nullptr, "can reach 17 characters"},
        {"INV-", "-2026-27", 4, nullptr, "can reach 18 characters"},
        {"AB", "", 15, nullptr, "can reach 17 characters"},
        {"INV 26/", "", 4, nullptr, "the format holds a space"},
        {"INV_", "", 4, nullptr, "the format holds \"_\""},
        {"INV-", "#", 4, nullptr, "the format holds \"#\""},
        {"ÍNV-", "", 4, nullptr, "the format holds \"Í\""},
        {"INV-", "", 0, nullptr, "Zero padding must be between 1 and 16 digits."},
    };
    const auto id = series("Sales Invoice");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix + std::string(" | ") + c.suffix);
        NumberingService numbering(session());
        if (c.first_number) {
            EXPECT_FALSE(NumberingService::format_problem(c.prefix, c.suffix, c.padding));
            const auto seq =
                numbering.change_series_format(company_id_, id, c.prefix, c.suffix, c.padding);
            EXPECT_EQ(numbering.peek_next_number(company_id_, "Sales Invoice", fy_id_),
                      c.first_number);
            EXPECT_EQ(NumberingService::format_number(seq, 1), c.first_number);
            session().rollback();
        } else {
            const auto before = stored_format(id);
            try {
                numbering.change_series_format(company_id_, id, c.prefix, c.suffix, c.padding);
                ADD_FAILURE() << "format taken";
            } catch (const ValidationError& e) {
                EXPECT_TRUE(e.message().contains(c.refusal)) << e.message().toStdString();
            }
            session().rollback();
            EXPECT_EQ(stored_format(id), before);
        }
    }
}

TEST_F(SeriesFormatTest, TheNextInvoiceTakesTheNewFormatAndTheChangeIsAudited) {
    const auto id = series("Sales Invoice");
    NumberingService(session()).change_series_format(company_id_, id, "INV/26-27/", "", 4);
    session().commit();
    EXPECT_EQ(sell().invoice_number, "INV/26-27/0001");
    EXPECT_EQ(sell().invoice_number, "INV/26-27/0002");
    session().commit();

    const auto log = select_records<AuditLog>(
        other_session(), "WHERE module = 'Company' AND details LIKE 'Changed the numbering%'");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].action, "Update");
    EXPECT_EQ(log[0].record_id.value_or(QString()), QString::number(id));
    EXPECT_EQ(log[0].details.value_or(QString()),
              "Changed the numbering of the Sales Invoice series of 2026-27 from INV-00001 to "
              "INV/26-27/0001");
    EXPECT_EQ(log[0].old_values.value_or(QString()), "prefix=INV-; suffix=; padding=5");
}

TEST_F(SeriesFormatTest, ASeriesInUseKeepsItsFormat) {
    NumberingService numbering(session());
    // Drawn from: the counter has moved.
    sell();
    session().commit();
    const auto invoices = series("Sales Invoice");
    // Never drawn from, but a voucher of its kind was entered with its own number.
    AccountingService(session()).post_journal_entry(
        company_id_, fy_id_, Date(2026, 6, 1), "Journal Entry",
        {{.account_id = account_id("CASH01"), .debit = Decimal(10)},
         {.account_id = account_id("CAP01"), .credit = Decimal(10)}},
        std::nullopt, std::nullopt, QStringLiteral("OPEN-1"));
    session().commit();
    const auto journals = series("Journal Entry");
    ASSERT_EQ(stored_format(journals).at(3), "1");
    // The same kind in another year leaves this year's series free.
    const auto next_year = CompanyService(session())
                               .create_financial_year(company_id_, "2027-28", Date(2027, 4, 1),
                                                      Date(2028, 3, 31), false)
                               .id;
    session().commit();
    const auto other_company_series = [&] {
        const auto other = make_other_company();
        return count(
            "SELECT id FROM number_sequences WHERE company_id = ? AND voucher_type = "
            "'Quotation'",
            {other});
    }();

    struct Case {
        const char* what;
        std::int64_t id;
        const char* refusal;  // null: allowed
    };
    const Case cases[] = {
        {"drawn", invoices,
         "The Sales Invoice series of 2026-27 has already issued numbers; the format of a series "
         "in use cannot change."},
        {"documents stored", journals,
         "Documents of the Journal Entry series of 2026-27 already exist; the format of a series "
         "in use cannot change."},
        {"unused, this year", series("Purchase Invoice"), nullptr},
        {"unused, next year", series("Sales Invoice", next_year), nullptr},
        {"journal of next year", series("Journal Entry", next_year), nullptr},
        {"another company's", other_company_series, "not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refusal == nullptr) {
            EXPECT_NO_THROW(numbering.change_series_format(company_id_, c.id, "X/", "", 5));
        } else {
            try {
                numbering.change_series_format(company_id_, c.id, "X/", "", 5);
                ADD_FAILURE() << "changed";
            } catch (const ValidationError& e) {
                EXPECT_TRUE(e.message().contains(c.refusal)) << e.message().toStdString();
            }
        }
        session().rollback();
    }
    // The tab's listing: every series of the company, nothing of another.
    const auto listed = numbering.list_series(company_id_);
    EXPECT_EQ(listed.size(),
              std::size_t(count("SELECT count(*) FROM number_sequences WHERE company_id = ?",
                                {company_id_})));
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }));
}

}  // namespace
}  // namespace orv
