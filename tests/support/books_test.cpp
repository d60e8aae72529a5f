/*
 * Sets up the books fixture in one of two ways and checks the books at teardown. Normally a test
 * gets a copy of the provisioned book. Under a CompanyYearChartOnly it gets DatabaseTest's empty
 * file, with a company, its 2026-27 year and the standard chart made through the services. In the
 * helpers, a company argument of zero means the fixture's own company.
 */
#include "support/books_test.h"

#include "app/services/accounting_service.h"
#include "app/services/auth_service.h"
#include "app/services/book_check_service.h"
#include "app/services/company_service.h"
#include "support/provisioned_book.h"

namespace orv::test {

void BooksTest::SetUp() {
    // The provisioned path skips DatabaseTest::SetUp, so it starts test logging itself.
    if (!CompanyYearChartOnly::in_force()) {
        // A copy of the provisioned books instead of DatabaseTest's empty file.
        start_test_logging();
        const auto made = use_provisioned_book();
        company_id_ = made.company_id;
        fy_id_ = made.financial_year_id;
        return;
    }
    DatabaseTest::SetUp();
    CompanyService companies(session());
    company_id_ = companies
                      .create_company({.name = "Acme Traders",
                                       .tax_identifier = "27AAACA1234A1ZK",
                                       .state = "Maharashtra"})
                      .id;
    fy_id_ =
        companies.create_financial_year(company_id_, "2026-27", Date(2026, 4, 1), Date(2027, 3, 31))
            .id;
    AccountingService(session()).init_standard_chart_of_accounts(company_id_);
    session().commit();
}

void BooksTest::TearDown() {
    // After a fatal failure the books may be half-built, so the consistency check is skipped in
    // that case.
    if (!HasFatalFailure()) expect_books_consistent();
    DatabaseTest::TearDown();
}

std::int64_t BooksTest::make_other_company(const QString& name) {
    CompanyService companies(session());
    // Registered for GST like the main company, so that it may charge tax.
    const auto id =
        companies
            .create_company(
                {.name = name, .tax_identifier = "27AABCB9999B1ZC", .is_default = false})
            .id;
    companies.create_financial_year(id, "2026-27", Date(2026, 4, 1), Date(2027, 3, 31));
    AccountingService(session()).init_standard_chart_of_accounts(id);
    session().commit();
    return id;
}

std::int64_t BooksTest::account_id(const QString& code, std::int64_t company) {
    // Returns 0 when the company has no account with that code.
    return value_as_int(
               session().scalar("SELECT id FROM accounts WHERE company_id = ? AND code = ?",
                                {company ? company : company_id_, code}))
        .value_or(0);
}

void BooksTest::expect_books_consistent(std::int64_t company) {
    // Rolling back first discards uncommitted work, so only committed entries are checked; each
    // finding becomes its own test failure.
    session().rollback();
    const auto findings = BookCheckService(session()).verify_books(company ? company : company_id_);
    for (const auto& f : findings) ADD_FAILURE() << f.toStdString();
}

void add_users(Session& session, const QString& admin_name,
               std::initializer_list<const char*> roles) {
    admin_user(session, admin_name);
    AuthService auth(session);
    for (const char* role : roles) {
        // A role missing from list_roles leaves role_id at 0; if names repeat, the last match
        // wins.
        std::int64_t role_id = 0;
        for (const auto& r : auth.list_roles()) {
            if (r.name == role) role_id = r.id;
        }
        const QString name = QString(role).toLower().replace(' ', '_');
        auth.create_user({.username = name,
                          .email = name + "@example.in",
                          .password = "secret1",
                          .full_name = role,
                          .role_ids = std::vector<std::int64_t>{role_id}});
    }
    session.commit();
}

}  // namespace orv::test
