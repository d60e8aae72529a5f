// How values reach the file and come back: the file format other programs rely on.
#include <gtest/gtest.h>

#include "app/database/database_error.h"
#include "app/database/record_mapping.h"
#include "app/database/scoped_session.h"
#include "support/database_test.h"

namespace orv {
namespace {

// A record type used only here. Its mixins add the company_id, created_at, updated_at, is_deleted
// and deleted_at columns that the tests read back by name.
struct Sample : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "storage_samples";
    std::int64_t id = 0;
    Decimal amount;
    std::optional<Decimal> rate;
    Date day;
    std::optional<DateTime> moment;
    bool flag = false;
    QString label;

    // The visitor is called once per field with its column description. A Col with no type takes
    // one from the field: NUMERIC(18, 4) for a Decimal, DATE, DATETIME, BOOLEAN, and NOT NULL
    // except on optional fields, as the first test expects.
    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(amount, Col("amount"));
        // The declared type overrides the default, and its scale of three is also the scale the
        // value is read back at, so 18.5 returns as 18.500.
        v(rate, Col("rate", "NUMERIC(6, 3)"));
        // index() yields ix_storage_samples_day; the company and soft-delete indexes checked with
        // it come from the mixins' own visits.
        v(day, Col("day").index());
        v(moment, Col("moment"));
        v(flag, Col("flag"));
        v(label, Col("label", "VARCHAR(40)"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    // This unique pair makes a second row with the same label in one company fail with
    // IntegrityError.
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_sample_company_label", {"company_id", "label"}});
    }
};

class StorageConventions : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        session().exec_script(table_def<Sample>().create_table_sql());
        for (const auto& sql : table_def<Sample>().create_index_sqls()) session().exec_script(sql);
        company_ = make_company("Acme");
    }
    // Fills every NOT NULL column with fixed values except the given amount and label, and commits
    // each row. Labels are unique per company, so repeated calls need distinct labels.
    Sample insert(const Decimal& amount, const QString& label) {
        Sample s;
        s.company_id = company_;
        s.amount = amount;
        s.rate = Decimal::parse("18.5");
        s.day = Date(2026, 4, 1);
        s.moment = DateTime(Date(2026, 4, 1), 9, 30, 0, 0);
        s.flag = true;
        s.label = label;
        insert_record(session(), s);
        session().commit();
        return s;
    }
    // Evaluates a SQL expression on one stored row and returns it as text, showing the value as
    // the file holds it rather than as the mapping converts it. Only id is bound; expr is spliced
    // into the statement.
    QString raw(const std::string& expr, std::int64_t id) {
        return session()
            .query_one("SELECT " + expr + " FROM storage_samples WHERE id = ?", {id})
            ->text_at(0);
    }
    std::int64_t company_ = 0;
};

TEST_F(StorageConventions, TableDefinitionUsesDeclaredTypesAndNamedConstraints) {
    const std::string sql = table_def<Sample>().create_table_sql();
    EXPECT_NE(sql.find("amount NUMERIC(18, 4) NOT NULL"), std::string::npos);
    EXPECT_NE(sql.find("rate NUMERIC(6, 3)"), std::string::npos);
    EXPECT_EQ(sql.find("rate NUMERIC(6, 3) NOT NULL"), std::string::npos);
    EXPECT_NE(sql.find("day DATE NOT NULL"), std::string::npos);
    EXPECT_NE(sql.find("moment DATETIME,"), std::string::npos);
    EXPECT_NE(sql.find("flag BOOLEAN NOT NULL"), std::string::npos);
    EXPECT_NE(sql.find("CONSTRAINT uq_sample_company_label UNIQUE (company_id, label)"),
              std::string::npos);
    EXPECT_NE(sql.find("FOREIGN KEY(company_id) REFERENCES companies (id) ON DELETE CASCADE"),
              std::string::npos);
    // No column has a default: timestamps and flags are filled in before each insert.
    EXPECT_EQ(sql.find("DEFAULT"), std::string::npos);
    const auto indexes = session().query(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'storage_samples' "
        "AND name LIKE 'ix_%' ORDER BY name");
    std::vector<QString> names;
    for (const auto& r : indexes) names.push_back(r.text_at(0));
    EXPECT_EQ(names,
              (std::vector<QString>{"ix_storage_samples_company_id", "ix_storage_samples_day",
                                    "ix_storage_samples_is_deleted"}));
}

TEST_F(StorageConventions, DecimalsAreStoredAsNumbersAndReadBackAtTheColumnScale) {
    struct Case {
        const char* written;
        const char* storage_type;
        const char* read_back;
    };
    // Each case traces a value to its SQLite storage class and back. 1250 and 0.0000 have no
    // fraction and are stored as integers, while 12.5 and 0.1 are stored as reals. Every value
    // reads back padded to four places, so 12.5 returns as 12.5000.
    const Case cases[] = {
        {"12.5", "real", "12.5000"},      {"1250", "integer", "1250.0000"},
        {"0", "integer", "0.0000"},       {"0.0000", "integer", "0.0000"},
        {"-45.1234", "real", "-45.1234"}, {"123456789012.3456", "real", "123456789012.3456"},
        {"0.1", "real", "0.1000"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const Sample s = insert(Decimal::parse(c.written), QString::number(n++));
        EXPECT_EQ(raw("typeof(amount)", s.id), QString::fromLatin1(c.storage_type));
        const auto back = select_first<Sample>(session(), "WHERE id = ?", {s.id});
        ASSERT_TRUE(back);
        EXPECT_EQ(back->amount.to_string(), c.read_back);
        EXPECT_EQ(back->rate->to_string(), "18.500");  // NUMERIC(6, 3) reads with three places
    }
}

TEST_F(StorageConventions, DatesTimesAndBooleansAreTextAndIntegers) {
    const Sample s = insert(Decimal(5), "x");
    EXPECT_EQ(raw("day", s.id), "2026-04-01");
    // A time without a fraction of a second still carries six digits of microseconds.
    EXPECT_EQ(raw("moment", s.id), "2026-04-01 09:30:00.000000");
    EXPECT_EQ(raw("typeof(flag) || ':' || flag", s.id), "integer:1");
    EXPECT_EQ(raw("typeof(is_deleted) || ':' || is_deleted", s.id), "integer:0");
    EXPECT_EQ(raw("deleted_at IS NULL", s.id), "1");
    // Timestamps are filled in by the program, as UTC with microseconds.
    EXPECT_TRUE(DateTime::parse(raw("created_at", s.id)).has_value());
    // 26 characters is the full YYYY-MM-DD HH:MM:SS.ffffff form: ten for the date, a space, eight
    // for the time, a point and six digits.
    EXPECT_EQ(raw("length(created_at)", s.id), "26");
}

// Plain SQL here stands in for another program: the amount arrives as a double, the moment without
// a fraction, and created_at with one fractional digit.
TEST_F(StorageConventions, ValuesWrittenByAnotherProgramAreRead) {
    const std::int64_t id = 77;
    session().execute(
        "INSERT INTO storage_samples (id, company_id, amount, rate, day, moment, flag, label, "
        "created_at, updated_at, is_deleted) VALUES (?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?)",
        {id, company_, 2.675, QString("2026-12-31"), QString("2026-12-31 23:59:59"),
         std::int64_t(0), QString("other"), QString("2026-01-01 00:00:00.5"),
         QString("2026-01-01 00:00:00.000001"), std::int64_t(0)});
    session().commit();
    const auto back = select_first<Sample>(session(), "WHERE id = ?", {id});
    ASSERT_TRUE(back);
    // 2.675 as a double is 2.67499999999999982236431605997495353221893310546875.
    EXPECT_EQ(back->amount.to_string(), "2.6750");
    EXPECT_FALSE(back->rate.has_value());
    EXPECT_EQ(back->moment->to_storage(), "2026-12-31 23:59:59.000000");
    EXPECT_EQ(back->created_at.to_storage(), "2026-01-01 00:00:00.500000");
    EXPECT_FALSE(back->flag);
}

// A value that does not parse as a date must raise ColumnValueError naming the column; any other
// exception type leaves the test failing.
TEST_F(StorageConventions, UnreadableStoredValueIsReportedWithItsColumn) {
    session().execute(
        "INSERT INTO storage_samples (company_id, amount, day, flag, label, created_at, "
        "updated_at, is_deleted) VALUES (?, 1, 'not a date', 0, 'bad', ?, ?, 0)",
        {company_, QString("2026-01-01 00:00:00.000000"), QString("2026-01-01 00:00:00.000000")});
    session().commit();
    try {
        select_records<Sample>(session(), "");
        FAIL() << "expected an error";
    } catch (const ColumnValueError& e) {
        EXPECT_NE(std::string(e.what()).find("column day"), std::string::npos);
    }
}

TEST_F(StorageConventions, ConstraintViolationIsAnIntegrityError) {
    insert(Decimal(1), "dup");
    Sample again;
    again.company_id = company_;
    again.label = "dup";
    EXPECT_THROW(insert_record(session(), again), IntegrityError);
    session().rollback();
    Sample orphan;
    orphan.company_id = 999;  // no such company
    orphan.label = "orphan";
    // Company 999 does not exist, so only the foreign key to companies can reject this row.
    EXPECT_THROW(insert_record(session(), orphan), IntegrityError);
    session().rollback();
}

}  // namespace
}  // namespace orv
