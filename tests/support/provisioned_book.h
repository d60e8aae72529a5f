#pragma once

#include <optional>

#include "app/database/models/user.h"
#include "app/services/company_provisioning.h"

namespace orv::test {

// The answers the shop-like fixtures give the first-run set-up: "Acme Traders"
// in Maharashtra, the financial year 2026-27, the administrator "admin" with
// password "secret1", the main warehouse "Main" and the default bank account.
ProvisioningAnswers standard_answers();

// Makes the process's database a fresh copy of books provisioned with
// `standard_answers()` through CompanyProvisioning, and returns what was made.
// The books are provisioned once per build of the test program and kept as a
// template file beside it; every later call, in this process or another, only
// copies that file.
ProvisionedCompany use_provisioned_book();

// What the current test's books were provisioned with (BooksTest and the
// fixtures built on it); empty while a CompanyYearChartOnly is in force.
const std::optional<ProvisionedCompany>& provisioned_book();

// While one lives, BooksTest sets up only the company, its year 2026-27 and
// the chart, without the masters provisioning adds (administrator, tax rates,
// warehouse, units, bank account): for fixtures that make those themselves.
class CompanyYearChartOnly {
public:
    CompanyYearChartOnly();
    ~CompanyYearChartOnly();
    CompanyYearChartOnly(const CompanyYearChartOnly&) = delete;
    CompanyYearChartOnly& operator=(const CompanyYearChartOnly&) = delete;
    static bool in_force();
};

// The super administrator "admin" (password "secret1") under `full_name`: the
// provisioned one when there is one, else a new one. Committed.
User admin_user(Session& session, const QString& full_name);

// Sends the process's log to the test's BASE_DIR (once per process).
void start_test_logging();

}  // namespace orv::test
