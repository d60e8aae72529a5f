// What the audit page lists: one company's trail, never another's.
#include <gtest/gtest.h>

#include "app/database/models/audit_log.h"
#include "app/database/repositories/audit_repository.h"
#include "app/services/audit_log_service.h"
#include "support/database_test.h"

namespace orv {
namespace {

// Fixture for the company trail; each row is added through the audit repository.
class AuditLogServiceTest : public test::DatabaseTest {
protected:
    // A row written `minute` minutes after a fixed start.
    void add_row(std::optional<std::int64_t> company, const QString& module, int minute,
                 const QString& details = {}) {
        AuditLog row;
        row.company_id = company;
        // Minute offsets count from 09:00 on one fixed day, so a larger `minute` means a newer
        // row.
        row.timestamp = DateTime(Date(2026, 6, 1), 9).add_seconds(60LL * minute);
        row.user_name = QStringLiteral("asha");
        row.action = QStringLiteral("Create");
        row.module = module;
        row.details = details;
        // Each row is committed in its own unit, so it is stored before the trail is read.
        WriteUnit unit(session());
        AuditRepository(session()).add(row);
        unit.commit();
    }
};

TEST_F(AuditLogServiceTest, ACompanySeesItsOwnRowsAndUnfiledOnesNeverAnothersAndFilters) {
    const auto first = make_company("Alpha");
    const auto second = make_company("Beta");
    add_row(first, "Sales", 1, "alpha sale");
    add_row(first, "Payments", 2, "alpha receipt");
    add_row(second, "Sales", 3, "beta sale");
    add_row(second, "Payments", 4, "beta payment");
    // A row with no company; the cases below expect it in both companies' trails.
    add_row(std::nullopt, "Database", 5, "backup");

    struct Case {
        std::int64_t company;
        QString module;
        std::vector<QString> details;  // newest first
    };
    // An empty module applies no module filter. A module with no rows, such as "Inventory", yields
    // an empty list, not everything.
    const Case cases[] = {
        {second, {}, {"backup", "beta payment", "beta sale"}},
        {first, {}, {"backup", "alpha receipt", "alpha sale"}},
        {second, "Payments", {"beta payment"}},
        {first, "Payments", {"alpha receipt"}},
        {second, "Database", {"backup"}},
        {second, "Inventory", {}},
    };
    AuditLogService service(session());
    for (const auto& c : cases) {
        std::vector<QString> got;
        // Each case compares only the details of the rows, in the order the service returns them.
        for (const auto& row : service.company_trail(c.company, c.module)) {
            got.push_back(row.details.value_or(QString()));
        }
        EXPECT_EQ(got, c.details) << c.company << " " << c.module.toStdString();
    }
}

TEST_F(AuditLogServiceTest, OnlyTheNewestFiveHundredAreListed) {
    const auto company = make_company("Alpha");
    {
        // Same timestamps for the last rows: the higher id is the newer.
        WriteUnit unit(session());
        AuditRepository audit(session());
        for (int i = 0; i < 520; ++i) {
            AuditLog row;
            row.company_id = company;
            // Offsets stop growing at 510 seconds, so rows 510 to 519 share one timestamp, and
            // only their id order can put 519 first.
            row.timestamp = DateTime(Date(2026, 6, 1), 9).add_seconds(std::min(i, 510));
            row.action = QStringLiteral("Update");
            row.module = QStringLiteral("Inventory");
            row.details = QString::number(i);
            audit.add(row);
        }
        unit.commit();
    }
    const auto rows = AuditLogService(session()).company_trail(company);
    // Rows 519 down to 20 make 500 entries; rows 0 to 19, the oldest, are dropped.
    ASSERT_EQ(rows.size(), std::size_t(AuditLogService::TRAIL_LIMIT));
    EXPECT_EQ(rows.front().details, QString("519"));
    EXPECT_EQ(rows.back().details, QString("20"));
    // The order must be strictly descending throughout, including among the rows that share a
    // timestamp.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GT(rows[i - 1].details->toInt(), rows[i].details->toInt());
    }
}

}  // namespace
}  // namespace orv
