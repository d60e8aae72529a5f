/*
 * Tests BaseRepository and update_record_columns on users, attachments and companies. User rows
 * are flagged on soft delete and then hidden from reads, while attachment rows are removed
 * outright. Repositories filter by company, page get_all newest first and accept only known sort
 * columns. update writes the whole record, and update_record_columns writes only the named columns
 * plus the update time. The attachment helper builds an unsaved attachment of a company, with a
 * fixed entity and a file path under /tmp.
 */
#include <gtest/gtest.h>

#include "app/database/models/attachment.h"
#include "app/database/models/company.h"
#include "app/database/models/user.h"
#include "app/database/repositories/base_repository.h"
#include "support/database_test.h"

namespace orv {
namespace {

class BaseRepositoryTest : public test::DatabaseTest {
protected:
    Attachment attachment(std::int64_t company_id, const QString& name) {
        Attachment a;
        a.company_id = company_id;
        a.entity_type = "Customer";
        a.entity_id = 1;
        a.file_name = name;
        a.file_path = "/tmp/" + name;
        return a;
    }
};

TEST_F(BaseRepositoryTest, SoftDeletedRowsVanishAndDeletingAgainFindsNothing) {
    BaseRepository<User> users(session());
    User u;
    u.username = "asha";
    u.email = "asha@example.com";
    u.full_name = "Asha";
    u.password_hash = "x";
    users.add(u);
    ASSERT_GT(u.id, 0);
    EXPECT_TRUE(users.get_by_id(u.id));
    EXPECT_EQ(users.count(), 1);

    // The first soft delete reports true; after it the row is hidden from get_by_id, count and
    // get_all.
    EXPECT_TRUE(users.soft_delete(u.id));
    EXPECT_FALSE(users.get_by_id(u.id));
    EXPECT_EQ(users.count(), 0);
    EXPECT_TRUE(users.get_all().empty());
    // A second delete of the same id, and a delete of an id never used, both report false.
    EXPECT_FALSE(users.soft_delete(u.id));
    // The row is still there, only flagged; deleted_at stays empty.
    EXPECT_EQ(session().scalar("SELECT is_deleted || '/' || ifnull(deleted_at, 'null') FROM users"),
              DbValue(QString("1/null")));
    EXPECT_FALSE(users.soft_delete(12345));
}

TEST_F(BaseRepositoryTest, TypesWithoutSoftDeleteAreRemovedAndFilteredByCompany) {
    const auto a = make_company("Alpha");
    const auto b = make_company("Beta");
    BaseRepository<Attachment> repo(session());
    auto x = attachment(a, "x.pdf");
    auto y = attachment(b, "y.pdf");
    repo.add(x);
    repo.add(y);
    EXPECT_EQ(repo.count(), 2);
    EXPECT_EQ(repo.count(a), 1);
    ASSERT_EQ(repo.get_all(b).size(), 1u);
    EXPECT_EQ(repo.get_all(b)[0].file_name, "y.pdf");
    EXPECT_TRUE(repo.get_by_id(y.id));  // get_by_id never filters by company

    // Attachments have no deleted flag, so soft_delete removes the row: one row is left in the
    // table.
    EXPECT_TRUE(repo.soft_delete(x.id));
    EXPECT_EQ(session().scalar("SELECT count(*) FROM attachments"), DbValue(std::int64_t(1)));
}

TEST_F(BaseRepositoryTest, GetAllPagesNewestFirstAndOrdersOnlyByKnownColumns) {
    const auto a = make_company("Alpha");
    BaseRepository<Attachment> repo(session());
    for (int i = 0; i < 150; ++i) {
        // Names are zero-padded to three digits, f000 to f149, so sorting them as text matches the
        // order they were made in.
        auto att = attachment(a, QString("f%1").arg(i, 3, 10, QLatin1Char('0')));
        repo.add(att);
    }
    const auto page = repo.get_all();
    // With no arguments a page holds 100 rows, newest first: f149 down to f050.
    ASSERT_EQ(page.size(), 100u);
    EXPECT_EQ(page.front().file_name, "f149");
    EXPECT_EQ(page.back().file_name, "f050");

    // Offset 100 with room for 100 leaves the last 50 rows, starting at f049.
    const auto second = repo.get_all(a, 100, 100);
    ASSERT_EQ(second.size(), 50u);
    EXPECT_EQ(second.front().file_name, "f049");

    // Sorting by file_name ascending puts f000 first; descending puts f149 first.
    EXPECT_EQ(repo.get_all(a, 0, 3, "file_name", true).front().file_name, "f000");
    EXPECT_EQ(repo.get_all(a, 0, 3, "file_name", false).front().file_name, "f149");
    // Unknown or hostile column names fall back to newest first and never reach the SQL.
    for (const char* col : {"no_such_column", "id; DROP TABLE attachments", "file_name DESC --"}) {
        SCOPED_TRACE(col);
        EXPECT_EQ(repo.get_all(a, 0, 1, col, true).front().file_name, "f149");
    }
    EXPECT_EQ(repo.count(), 150);
}

TEST_F(BaseRepositoryTest, UpdateWritesTheRecordAndItsUpdateTime) {
    BaseRepository<Company> repo(session());
    Company c;
    c.name = "Alpha";
    repo.add(c);
    // The update time set by add is kept so the later update can be compared against it.
    const DateTime created = c.updated_at;
    c.city = "Pune";
    c.is_default = true;
    repo.update(c);
    session().commit();
    const auto back = repo.get_by_id(c.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->city, QString("Pune"));
    EXPECT_TRUE(back->is_default);
    EXPECT_EQ(back->created_at, c.created_at);
    // GE, not GT, because both times can fall on the same clock tick.
    EXPECT_GE(back->updated_at, created);
    // Values are bound: quotes in text are data, not SQL.
    c.name = "O'Brien \"&\" Sons'; DROP TABLE companies; --";
    repo.update(c);
    EXPECT_EQ(repo.get_by_id(c.id)->name, c.name);
}

TEST_F(BaseRepositoryTest, ANarrowUpdateWritesOnlyTheNamedColumnsAndTheUpdateTime) {
    BaseRepository<Company> repo(session());
    Company c;
    c.name = "Alpha";
    c.city = "Pune";
    repo.add(c);
    const DateTime created = c.updated_at;
    c.city = "Nashik";
    c.name = "Beta";  // changed in memory, not named: stays as stored
    // It returns true when a row with the record's id was written.
    EXPECT_TRUE(update_record_columns(session(), c, {"city"}));
    session().commit();
    const auto back = repo.get_by_id(c.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->city, QString("Nashik"));
    EXPECT_EQ(back->name, QString("Alpha"));
    // The stored update time equals the in-memory one, so the call also sets updated_at on the
    // record it was given.
    EXPECT_EQ(back->updated_at, c.updated_at);
    EXPECT_GE(back->updated_at, created);

    Company missing;
    missing.id = c.id + 100;
    // An id that matches no row writes nothing and returns false.
    EXPECT_FALSE(update_record_columns(session(), missing, {"city"}));
}

}  // namespace
}  // namespace orv
