#include <gtest/gtest.h>

#include "app/database/database_engine.h"
#include "app/database/models/number_scan_marks.h"
#include "app/database/numbering_sources.h"
#include "app/database/schema_registry.h"
#include "app/database/scoped_session.h"
#include "app/services/company_service.h"
#include "app/services/numbering_service.h"
#include "support/database_test.h"

namespace orv {
namespace {

// A document table of our own, registered as the source of the invoice series,
// the way the sales module registers its real one.
class NumberingTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        session().exec_script(
            "CREATE TABLE IF NOT EXISTS test_docs (id INTEGER PRIMARY KEY, company_id INTEGER NOT "
            "NULL, number TEXT, kind TEXT)");
        session().exec_script(
            "CREATE TABLE IF NOT EXISTS test_parties (id INTEGER PRIMARY KEY, company_id INTEGER "
            "NOT NULL, code TEXT)");
        NumberingSourceRegistry::instance().add(
            {{"sales invoice"}, "test_docs", "number", "kind = ?", {QString("invoice")}, true});
        NumberingSourceRegistry::instance().add(
            {{"customer"}, "test_parties", "code", "", {}, false});
        company_ = make_company("Acme");
        CompanyService companies(session());
        fy1_ = companies
                   .create_financial_year(company_, "2025-26", Date(2025, 4, 1), Date(2026, 3, 31))
                   .id;
        fy2_ = companies
                   .create_financial_year(company_, "2026-27", Date(2026, 4, 1), Date(2027, 3, 31))
                   .id;
        session().commit();
    }
    void add_doc(const QString& number, const QString& kind = "invoice") {
        session().execute("INSERT INTO test_docs (company_id, number, kind) VALUES (?, ?, ?)",
                          {company_, number, kind});
    }
    std::int64_t stored_next(const QString& type, std::int64_t fy) {
        return value_as_int(other_session().scalar(
                                "SELECT next_number FROM number_sequences WHERE company_id = ? "
                                "AND voucher_type = ? AND financial_year_id = ?",
                                {company_, type, fy}))
            .value_or(-1);
    }
    std::int64_t company_ = 0, fy1_ = 0, fy2_ = 0;
};

TEST_F(NumberingTest, DrawsConsumeOneNumberEachAndPeeksChangeNothing) {
    NumberingService n(session());
    EXPECT_EQ(n.peek_next_number(company_, "Journal Entry", fy2_), "JV-00001");
    EXPECT_EQ(n.peek_next_number(company_, "Journal Entry", fy2_), "JV-00001");
    EXPECT_FALSE(session().in_transaction()) << "a peek must not hold the write lock";
    EXPECT_EQ(n.get_next_number(company_, "Journal Entry", fy2_), "JV-00001");
    EXPECT_EQ(n.get_next_number(company_, "Journal Entry", fy2_), "JV-00002");
    session().commit();
    EXPECT_EQ(stored_next("Journal Entry", fy2_), 3);

    // A rolled-back draw gives its number back.
    {
        WriteUnit unit(session());
        EXPECT_EQ(n.get_next_number(company_, "Journal Entry", fy2_), "JV-00003");
    }  // left uncommitted: rolled back
    EXPECT_EQ(n.get_next_number(company_, "Journal Entry", fy2_), "JV-00003");
    session().commit();
}

TEST_F(NumberingTest, SeriesLookupFormatAndDefaults) {
    NumberingService n(session());
    // Type names are matched trimmed and without regard to case.
    EXPECT_EQ(n.get_next_number(company_, "  sales INVOICE ", fy2_), "INV-00001");
    session().commit();
    EXPECT_EQ(stored_next("Sales Invoice", fy2_), 2);
    // An unknown type gets the first three letters as its prefix.
    EXPECT_EQ(n.get_next_number(company_, "Delivery Note", fy2_), "DEL-00001");
    EXPECT_EQ(n.get_next_number(company_, "Credit Note", fy2_), "CN-00001");
    EXPECT_EQ(n.get_next_number(company_, "Debit Note", fy2_), "DN-00001");
    // Company-wide series have no year and share one row.
    EXPECT_EQ(n.get_next_number(company_, "Customer"), "CUST-00001");
    EXPECT_EQ(n.get_next_number(company_, "customer"), "CUST-00002");
    session().commit();
    EXPECT_EQ(value_as_int(session().scalar(
                  "SELECT count(*) FROM number_sequences WHERE lower(voucher_type) = 'customer'")),
              1);

    // Padding is a minimum width, never a truncation.
    session().execute(
        "UPDATE number_sequences SET next_number = 100000 WHERE voucher_type = "
        "'Quotation' AND financial_year_id = ?",
        {fy2_});
    session().commit();
    EXPECT_EQ(n.get_next_number(company_, "Quotation", fy2_), "QTN-100000");
    session().commit();
}

TEST_F(NumberingTest, SynchronisesAboveStoredNumbers) {
    struct Case {
        std::vector<const char*> stored;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "INV-00001"},
        {{"INV-00007", "INV-00003"}, "INV-00008"},
        {{"OLD/INV-00120/X"}, "INV-00121"},                    // found anywhere in the text
        {{"INV-ABC", "", "inv-00500", "XINV-"}, "INV-00001"},  // no digits, wrong case
        {{"INV-99999999999999999999999"}, "INV-00001"},        // too large to be ours: skipped
        {{"INV-12X INV-00034"}, "INV-00013"},                  // the first occurrence counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        test::reset_database();
        SetUp();
        for (const char* s : c.stored) add_doc(s);
        add_doc("INV-09999", "credit");  // another kind in the same table does not count
        session().commit();
        NumberingService n(session());
        EXPECT_EQ(n.peek_next_number(company_, "Sales Invoice", fy2_), c.expected);
        EXPECT_EQ(n.get_next_number(company_, "Sales Invoice", fy2_), c.expected);
        session().commit();
    }
}

TEST_F(NumberingTest, PrefixAndSuffixAreLiteral) {
    session().execute(
        "UPDATE number_sequences SET prefix = 'A.B(', suffix = ')*' WHERE "
        "voucher_type = 'Sales Invoice' AND financial_year_id = ?",
        {fy2_});
    add_doc("AxB(00050)*");  // '.' is not a wildcard
    add_doc("A.B(00041)*");
    add_doc("A.B(00099)");    // suffix missing
    add_doc("A.B(00098)*x");  // the suffix need not end the text
    session().commit();
    NumberingService n(session());
    EXPECT_EQ(n.get_next_number(company_, "Sales Invoice", fy2_), "A.B(00099)*");
    session().commit();
    EXPECT_EQ(NumberingService::extract_number("INV-1239", "INV-", "9"), 123);
    EXPECT_EQ(NumberingService::extract_number("INV-١٢٣", "INV-", ""), std::nullopt);  // ASCII only
}

TEST_F(NumberingTest, NumbersCarryOnAcrossYearsAndNewRowsAreSeenIncrementally) {
    add_doc("INV-00007");
    add_doc("INV-00003");
    session().commit();
    NumberingService n(session());
    EXPECT_EQ(n.get_next_number(company_, "Sales Invoice", fy1_), "INV-00008");
    add_doc("INV-00008");
    session().commit();
    // The new year's series starts above every number the company has used.
    EXPECT_EQ(n.get_next_number(company_, "Sales Invoice", fy2_), "INV-00009");
    add_doc("INV-00009");
    session().commit();

    // Rows written since the last scan (by anyone) are still seen.
    other_session().execute("INSERT INTO test_docs (company_id, number, kind) VALUES (?, ?, ?)",
                            {company_, QString("INV-00500"), QString("invoice")});
    other_session().commit();
    EXPECT_EQ(n.peek_next_number(company_, "Sales Invoice", fy2_), "INV-00501");

    // An uncommitted row is counted while its unit is open and forgotten after a rollback.
    add_doc("INV-00900");
    EXPECT_EQ(n.get_next_number(company_, "Sales Invoice", fy2_), "INV-00901");
    session().rollback();
    EXPECT_EQ(n.get_next_number(company_, "Sales Invoice", fy2_), "INV-00501");
    session().commit();
}

TEST_F(NumberingTest, MasterCodesTypedByHandPushTheSeriesOn) {
    NumberingService n(session());
    EXPECT_EQ(n.peek_next_number(company_, "Customer"), "CUST-00001");
    session().execute("INSERT INTO test_parties (company_id, code) VALUES (?, 'CUST-00042')",
                      {company_});
    session().commit();
    EXPECT_EQ(n.peek_next_number(company_, "Customer"), "CUST-00043");
    // Master codes can change: a code edited downwards is seen at once.
    session().execute("UPDATE test_parties SET code = 'CUST-00010'");
    session().commit();
    EXPECT_EQ(n.peek_next_number(company_, "Customer"), "CUST-00011");
}

// A new process starts from the marks its predecessors kept in the file; a
// mark must never make it draw a number other than a full read of the codes
// gives, whatever another program did to the rows the mark covers.
TEST_F(NumberingTest, KeptScanMarksGiveTheNumberAFullReadGives) {
    // The test table gets the triggers the real document tables get.
    register_number_scan_marks();
    for (const auto& d : SchemaRegistry::instance().derived()) {
        if (d.table != "number_scan_marks") continue;
        for (const auto& sql : d.create_sql) session().exec_script(sql);
    }
    const auto other_company = make_company("Other");
    const auto new_process = [] {
        ScopedSession::remove();
        DatabaseEngine::instance().dispose();  // what a process remembers goes with it
    };
    // The highest invoice number of the company by reading every code: the
    // next year's series (never drawn) must start just above it.
    const auto full_read = [&] {
        std::int64_t highest = 0;
        for (const auto& row : other_session().query(
                 "SELECT number FROM test_docs WHERE company_id = ? AND kind = 'invoice'",
                 {company_})) {
            highest = std::max(
                highest, NumberingService::extract_number(row.text_at(0), "INV-", "").value_or(0));
        }
        other_session().close();
        return QStringLiteral("INV-%1").arg(highest + 1, 5, 10, QLatin1Char('0'));
    };
    const auto marks = [&] {
        const auto n =
            value_as_int(other_session().scalar(
                             "SELECT count(*) FROM number_scan_marks WHERE source_table = "
                             "'test_docs' AND company_id = ?",
                             {company_}))
                .value_or(-1);
        other_session().close();
        return n;
    };

    struct Case {
        const char* what;
        const char* change;  // by another program, on rows a mark covers
    };
    const Case cases[] = {
        {"nothing changed", ""},
        {"the highest number edited downwards",
         "UPDATE test_docs SET number = 'INV-00100' WHERE number = 'INV-00900'"},
        {"the highest document deleted", "DELETE FROM test_docs WHERE number = 'INV-00900'"},
        {"its kind changed", "UPDATE test_docs SET kind = 'credit' WHERE number = 'INV-00900'"},
        {"moved to another company",
         "UPDATE test_docs SET company_id = company_id + 1 WHERE number = 'INV-00900'"},
        {"a higher number inserted below the mark",
         "INSERT INTO test_docs (id, company_id, number, kind) SELECT 2, company_id, "
         "'INV-01500', 'invoice' FROM test_docs WHERE number = 'INV-00900'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session().execute("DELETE FROM test_docs");
        session().execute("DELETE FROM number_scan_marks");
        // Gaps, another kind in the same table, another company's higher numbers.
        for (int i = 1; i <= 400; ++i) {
            if (i % 7 == 0) continue;
            add_doc(QStringLiteral("INV-%1").arg(i * 2, 5, 10, QLatin1Char('0')));
        }
        session().execute("DELETE FROM test_docs WHERE id = 2");  // a gap in the row ids too
        add_doc("INV-00900");
        add_doc("INV-09999", "credit");
        session().execute(
            "INSERT INTO test_docs (company_id, number, kind) VALUES (?, 'INV-07000', 'invoice')",
            {other_company});
        session().commit();

        // Last year's draw reads every code and leaves a mark in the file.
        new_process();
        NumberingService(session()).get_next_number(company_, "Sales Invoice", fy1_);
        session().commit();
        ASSERT_EQ(marks(), 1);
        EXPECT_EQ(full_read(), "INV-00901");

        if (*c.change) {
            other_session().execute(c.change);
            other_session().commit();
        }
        new_process();
        EXPECT_EQ(NumberingService(session()).peek_next_number(company_, "Sales Invoice", fy2_),
                  full_read());
        session().close();
    }
}

// Opening the books moves the marks on without drawing a number, so that the
// first preview of a process reads only what was stored after them; a file
// that had no marks is read once then.
TEST_F(NumberingTest, MarkingTheStoredNumbersAtOpenDrawsNothing) {
    register_number_scan_marks();
    for (const auto& d : SchemaRegistry::instance().derived()) {
        if (d.table != "number_scan_marks") continue;
        for (const auto& sql : d.create_sql) session().exec_script(sql);
    }
    NumberingService(session()).get_next_number(company_, "Sales Invoice", fy1_);
    session().commit();
    for (int i = 1; i <= 600; ++i)
        add_doc(QStringLiteral("INV-%1").arg(i, 5, 10, QLatin1Char('0')));
    session().execute("DELETE FROM number_scan_marks");  // a file from before the marks
    session().commit();
    const auto marked = [&] {
        const auto row = other_session().query(
            "SELECT count(*), max(highest) FROM number_scan_marks WHERE source_table = "
            "'test_docs' AND company_id = ?",
            {company_});
        other_session().close();
        return std::pair{row.at(0).int_at(0), row.at(0).int_at(1)};
    };
    const std::int64_t next_before = stored_next("Sales Invoice", fy1_);

    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
    NumberingService(session()).mark_stored_numbers();
    EXPECT_EQ(marked(), (std::pair<std::int64_t, std::int64_t>{1, 600}));
    EXPECT_EQ(stored_next("Sales Invoice", fy1_), next_before);

    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
    EXPECT_EQ(NumberingService(session()).peek_next_number(company_, "Sales Invoice", fy1_),
              "INV-00601");
    EXPECT_EQ(NumberingService(session()).get_next_number(company_, "Sales Invoice", fy2_),
              "INV-00601");
    session().commit();
}

}  // namespace
}  // namespace orv
