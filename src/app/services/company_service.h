#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/company.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/database/repositories/number_sequence_repository.h"
#include "app/database/session.h"

namespace orv {

struct NewCompany {
    QString name;
    std::optional<QString> trade_name;
    std::optional<QString> tax_identifier;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address_line1;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> postal_code;
    QString country = QStringLiteral("India");
    QString currency_code = QStringLiteral("INR");
    QString currency_symbol = QStringLiteral("₹");
    std::int64_t decimal_precision = 2;
    bool is_default = true;
};

// What the settings page edits of a company: texts as typed (they are
// trimmed here), the pictures as kept paths (see company_images.h).
struct CompanyProfile {
    QString name;
    QString trade_name;
    QString tax_identifier;
    QString phone;
    QString email;
    QString address_line1;
    QString city;
    QString state;
    QString currency_symbol;
    QString authorized_signatory;
    std::optional<QString> logo_path;
    std::optional<QString> stamp_path;
    std::optional<QString> signature_path;
};

// An April-to-March financial year: its dates and its usual name ("2026-27").
struct FinancialYearSpan {
    QString name;
    Date start_date;
    Date end_date;
};

// The Indian financial year (1 April to 31 March) that contains `day`.
FinancialYearSpan indian_financial_year_containing(const Date& day);

// Companies and their financial years. Nothing here commits except switching
// the current year when no unit of work is open.
class CompanyService {
public:
    // The series every new financial year starts with, in this order.
    static const std::vector<std::pair<QString, QString>>& DEFAULT_SEQUENCES();

    explicit CompanyService(Session& session)
        : session_(session), companies_(session), years_(session), sequences_(session) {}

    Company create_company(const NewCompany& data);

    // Writes the profile in one unit, audited as done by `acting_user`, and
    // commits. Refuses an empty legal name, one another company has, and a
    // GSTIN the identifier check refuses (with its message). Empty texts are
    // stored as none, except the signatory (kept as typed) and the currency
    // symbol ("₹"); an empty state takes the state the GSTIN opens with.
    Company update_profile(std::int64_t company_id, const CompanyProfile& profile,
                           const std::optional<QString>& acting_user = std::nullopt);

    // Refuses an end not after the start and a year that overlaps another year
    // of the company. A current year makes every other year of the company not current.
    FinancialYear create_financial_year(std::int64_t company_id, const QString& name,
                                        const Date& start_date, const Date& end_date,
                                        bool is_current = true);

    // Newest start date first.
    std::vector<FinancialYear> list_financial_years(std::int64_t company_id);

    std::optional<Company> get_company(std::int64_t company_id);
    // The default company, or any company that is not deleted.
    std::optional<Company> get_default_company();
    // The first company that is not deleted (lowest id): the one the program opens.
    std::optional<Company> get_first_active_company();
    std::optional<FinancialYear> get_financial_year(std::int64_t fy_id);
    // The company's year that holds `day` (the latest, should two overlap); none when no year does.
    std::optional<FinancialYear> financial_year_containing(std::int64_t company_id,
                                                           const Date& day);
    // The year the program opens in: the current one, else the company's first.
    std::optional<FinancialYear> opening_financial_year(std::int64_t company_id);

    // Makes the year current; none (and nothing changed) when it is not one of
    // the company's years.
    std::optional<FinancialYear> set_current_financial_year(std::int64_t company_id,
                                                            std::int64_t fy_id);

    // Closes a year of the company: nothing dated in it posts any more (see
    // require_open_year) until it is reopened. The current working year may be
    // closed too; the caller warns. Refuses a year of another company and one
    // already in the wanted state. Audited.
    FinancialYear close_financial_year(std::int64_t company_id, std::int64_t fy_id,
                                       std::optional<std::int64_t> user_id = std::nullopt);
    FinancialYear reopen_financial_year(std::int64_t company_id, std::int64_t fy_id,
                                        std::optional<std::int64_t> user_id = std::nullopt);

private:
    FinancialYear set_year_closed(std::int64_t company_id, std::int64_t fy_id, bool closed,
                                  std::optional<std::int64_t> user_id);

    Session& session_;
    CompanyRepository companies_;
    FinancialYearRepository years_;
    NumberSequenceRepository sequences_;
};

}  // namespace orv
