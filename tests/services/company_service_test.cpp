#include <gtest/gtest.h>

#include "app/database/database_error.h"
#include "app/database/models/audit_log.h"
#include "app/database/record_mapping.h"
#include "app/services/company_service.h"
#include "app/services/validation_error.h"
#include "support/database_test.h"

namespace orv {
namespace {

class CompanyServiceTest : public test::DatabaseTest {
protected:
    std::vector<AuditLog> audits() {
        return select_records<AuditLog>(other_session(), "ORDER BY id");
    }
    std::int64_t current_year_of(std::int64_t company) {
        return value_as_int(
                   other_session().scalar("SELECT id FROM financial_years WHERE company_id = ? AND "
                                          "is_current = 1",
                                          {company}))
            .value_or(0);
    }
};

TEST_F(CompanyServiceTest, CreatesACompanyAndItsYearsWithTheDefaultSeries) {
    CompanyService svc(session());
    const Company c = svc.create_company({.name = "Acme Traders", .state = "Maharashtra"});
    EXPECT_EQ(c.trade_name, QString("Acme Traders"));
    EXPECT_TRUE(c.is_default);
    const auto fy = svc.create_financial_year(c.id, "2026-27", Date(2026, 4, 1), Date(2027, 3, 31));
    session().commit();

    const auto seqs = other_session().query(
        "SELECT voucher_type, prefix, next_number, padding_zeros FROM number_sequences WHERE "
        "financial_year_id = ? ORDER BY id",
        {fy.id});
    ASSERT_EQ(seqs.size(), 12u);
    EXPECT_EQ(seqs.front().text_at(0), "Sales Invoice");
    EXPECT_EQ(seqs.front().text_at(1), "INV-");
    EXPECT_EQ(seqs.back().text_at(0), "Stock Adjustment");
    EXPECT_EQ(seqs.back().int_at(2), 1);
    EXPECT_EQ(seqs.back().int_at(3), 5);

    const auto log = audits();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].details, QString("Created Company 'Acme Traders'"));
    EXPECT_EQ(log[1].details, QString("Created Financial Year '2026-27'"));
    EXPECT_EQ(log[1].record_id, QString::number(fy.id));

    // A duplicate name fails on the unique constraint.
    EXPECT_THROW(svc.create_company({.name = "Acme Traders"}), IntegrityError);
    session().rollback();
}

TEST_F(CompanyServiceTest, YearsMustNotOverlapAndMustEndAfterTheyStart) {
    CompanyService svc(session());
    const auto company = svc.create_company({.name = "Acme"}).id;
    const auto other = svc.create_company({.name = "Other", .is_default = false}).id;
    svc.create_financial_year(company, "2026-27", Date(2026, 4, 1), Date(2027, 3, 31));
    session().commit();
    struct Case {
        const char* name;
        Date start, end;
        bool accepted;
    };
    const Case cases[] = {
        {"inside", Date(2026, 6, 1), Date(2026, 9, 30), false},
        {"straddles start", Date(2025, 10, 1), Date(2026, 4, 1), false},
        {"covers it", Date(2026, 1, 1), Date(2027, 12, 31), false},
        {"ends before start", Date(2028, 3, 31), Date(2027, 4, 1), false},
        {"one day", Date(2028, 4, 1), Date(2028, 4, 1), false},
        {"day after", Date(2027, 4, 1), Date(2028, 3, 31), true},
        {"day before", Date(2025, 4, 1), Date(2026, 3, 31), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_NO_THROW(svc.create_financial_year(company, c.name, c.start, c.end, false));
            session().commit();
        } else {
            EXPECT_THROW(svc.create_financial_year(company, c.name, c.start, c.end, false),
                         ValidationError);
            session().rollback();
        }
    }
    // Another company's years do not count.
    EXPECT_NO_THROW(
        svc.create_financial_year(other, "2026-27", Date(2026, 4, 1), Date(2027, 3, 31)));
    session().commit();
    const auto years = svc.list_financial_years(company);
    ASSERT_EQ(years.size(), 3u);
    EXPECT_EQ(years[0].name, "day after");  // newest start first
    EXPECT_EQ(years[2].name, "day before");
}

TEST_F(CompanyServiceTest, OnlyOneYearIsCurrentAndSwitchingCommits) {
    CompanyService svc(session());
    const auto company = svc.create_company({.name = "Acme"}).id;
    const auto other = svc.create_company({.name = "Other", .is_default = false}).id;
    const auto y1 =
        svc.create_financial_year(company, "2025-26", Date(2025, 4, 1), Date(2026, 3, 31));
    const auto y2 =
        svc.create_financial_year(company, "2026-27", Date(2026, 4, 1), Date(2027, 3, 31), false);
    const auto foreign = svc.create_financial_year(other, "X", Date(2026, 4, 1), Date(2027, 3, 31));
    session().commit();
    EXPECT_EQ(current_year_of(company), y1.id);  // a year made not current leaves the current one

    const auto switched = svc.set_current_financial_year(company, y2.id);
    ASSERT_TRUE(switched);
    EXPECT_TRUE(switched->is_current);
    EXPECT_FALSE(session().in_transaction());  // durable at once
    EXPECT_EQ(current_year_of(company), y2.id);
    EXPECT_EQ(audits().back().details, QString("Switched active Financial Year to '2026-27'"));

    // An unknown year, or another company's, changes nothing.
    EXPECT_FALSE(svc.set_current_financial_year(company, 9999));
    EXPECT_FALSE(svc.set_current_financial_year(company, foreign.id));
    EXPECT_EQ(current_year_of(company), y2.id);
    EXPECT_EQ(current_year_of(other), foreign.id);

    // Inside an open unit the switch joins it and goes with its rollback.
    {
        WriteUnit larger(session());
        svc.set_current_financial_year(company, y1.id);
        EXPECT_TRUE(session().in_transaction());
    }  // left uncommitted: rolled back
    EXPECT_EQ(current_year_of(company), y2.id);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(IndianFinancialYear, TheYearThatHoldsADayRunsFromAprilToMarch) {
    struct Case {
        Date day;
        const char* name;
        Date start, end;
    };
    const Case cases[] = {
        {Date(2027, 2, 14), "2026-27", Date(2026, 4, 1), Date(2027, 3, 31)},  // February
        {Date(2026, 5, 20), "2026-27", Date(2026, 4, 1), Date(2027, 3, 31)},  // May
        {Date(2026, 4, 1), "2026-27", Date(2026, 4, 1), Date(2027, 3, 31)},
        {Date(2026, 3, 31), "2025-26", Date(2025, 4, 1), Date(2026, 3, 31)},
        {Date(2099, 12, 31), "2099-00", Date(2099, 4, 1), Date(2100, 3, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.to_qstring().toStdString());
        const FinancialYearSpan year = indian_financial_year_containing(c.day);
        EXPECT_EQ(year.name, c.name);
        EXPECT_EQ(year.start_date, c.start);
        EXPECT_EQ(year.end_date, c.end);
    }
}

}  // namespace
}  // namespace orv
