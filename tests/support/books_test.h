#pragma once

#include <cstdint>
#include <initializer_list>

#include "support/database_test.h"

namespace orv::test {

// A company set up as the first-run wizard sets one up (a copy of the books
// provisioned with standard_answers(), see provisioned_book.h): the company,
// its current financial year 2026-27 (1 April 2026 to 31 March 2027), the
// administrator "admin", the standard chart of accounts, the GST rates, the
// warehouse "Main" with its units and the default bank account. Under a
// CompanyYearChartOnly, only the company, its year and the chart.
class BooksTest : public DatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A second company with its own year and chart.
    std::int64_t make_other_company(const QString& name = QStringLiteral("Other Co"));
    std::int64_t account_id(const QString& code, std::int64_t company = 0);
    // Asserts that verify_books finds nothing.
    void expect_books_consistent(std::int64_t company = 0);

    std::int64_t company_id_ = 0;
    std::int64_t fy_id_ = 0;
};

// The administrator "admin" (full name `admin_name`) and one user of each of
// `roles`, named after the role in lower case with "_" for blanks; every
// password is "secret1". Committed.
void add_users(Session& session, const QString& admin_name,
               std::initializer_list<const char*> roles);

}  // namespace orv::test
