#include "app/services/company_service.h"

#include "app/database/repositories/user_repository.h"
#include "app/database/session.h"
#include "app/services/audit_trail.h"
#include "app/services/gst_state_codes.h"
#include "app/services/identifier_checks.h"
#include "app/services/validation_error.h"
#include "app/utils/formatters.h"

namespace orv {

const std::vector<std::pair<QString, QString>>& CompanyService::DEFAULT_SEQUENCES() {
    static const std::vector<std::pair<QString, QString>> sequences = {
        {"Sales Invoice", "INV-"},  {"Quotation", "QTN-"},       {"Sales Order", "SO-"},
        {"Sales Return", "SR-"},    {"Purchase Order", "PO-"},   {"Purchase Invoice", "PUR-"},
        {"Purchase Return", "PR-"}, {"Payment Receipt", "REC-"}, {"Supplier Payment", "PAY-"},
        {"Journal Entry", "JV-"},   {"Contra", "CNT-"},          {"Stock Adjustment", "ADJ-"},
    };
    return sequences;
}

FinancialYearSpan indian_financial_year_containing(const Date& day) {
    const int first = day.month() >= 4 ? day.year() : day.year() - 1;
    return {
        .name = QStringLiteral("%1-%2").arg(first).arg((first + 1) % 100, 2, 10, QLatin1Char('0')),
        .start_date = Date(first, 4, 1),
        .end_date = Date(first + 1, 3, 31)};
}

Company CompanyService::create_company(const NewCompany& data) {
    Company c;
    c.name = data.name;
    c.trade_name = (data.trade_name && !data.trade_name->isEmpty()) ? *data.trade_name : data.name;
    c.tax_identifier = require_valid(check_gstin(data.tax_identifier.value_or(QString())));
    c.phone = data.phone;
    c.email = data.email;
    c.address_line1 = data.address_line1;
    c.city = data.city;
    c.state = data.state;
    c.postal_code = data.postal_code;
    c.country = data.country;
    c.currency_code = data.currency_code;
    c.currency_symbol = data.currency_symbol;
    c.decimal_precision = data.decimal_precision;
    c.is_active = true;
    c.is_default = data.is_default;
    WriteUnit unit(session_);
    companies_.add(c);
    log_audit(session_, {.action = "Create",
                         .module = "Company",
                         .record_id = QString::number(c.id),
                         .details = QStringLiteral("Created Company '%1'").arg(c.name),
                         .user = QStringLiteral("System")});
    unit.commit();
    return c;
}

namespace {

std::optional<QString> trimmed_or_none(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

}  // namespace

Company CompanyService::update_profile(std::int64_t company_id, const CompanyProfile& profile,
                                       const std::optional<QString>& acting_user) {
    const QString name = profile.name.trimmed();
    if (name.isEmpty()) throw ValidationError(QStringLiteral("Please enter the legal name."));
    const IdentifierCheck gstin = check_gstin(profile.tax_identifier);
    const auto tax_identifier = require_valid(gstin);
    WriteUnit unit(session_);
    auto company = companies_.get_by_id(company_id);
    if (!company) throw ValidationError(QStringLiteral("Company not found."));
    if (const auto other = companies_.get_by_name(name); other && other->id != company_id) {
        throw ValidationError(QStringLiteral("Another company is already named '%1'.").arg(name));
    }
    Company& c = *company;
    c.name = name;
    c.trade_name = trimmed_or_none(profile.trade_name);
    c.tax_identifier = tax_identifier;
    c.phone = trimmed_or_none(profile.phone);
    c.email = trimmed_or_none(profile.email);
    c.address_line1 = trimmed_or_none(profile.address_line1);
    c.city = trimmed_or_none(profile.city);
    c.state = trimmed_or_none(profile.state);
    if (!c.state && tax_identifier) {
        if (const auto code = gst_state_code_of_gstin(*tax_identifier)) {
            c.state = gst_state_name_of_code(*code);
        }
    }
    c.authorized_signatory = profile.authorized_signatory.trimmed();
    const QString symbol = profile.currency_symbol.trimmed();
    c.currency_symbol = symbol.isEmpty() ? QStringLiteral("₹") : symbol;
    c.logo_path = profile.logo_path;
    c.stamp_path = profile.stamp_path;
    c.signature_path = profile.signature_path;
    companies_.update(c);
    log_audit(session_, {.action = "Update",
                         .module = "Company",
                         .record_id = QString::number(c.id),
                         .details = QStringLiteral("Updated Company Profile '%1'").arg(c.name),
                         .user = acting_user,
                         .company_id = c.id});
    unit.commit();
    return c;
}

FinancialYear CompanyService::create_financial_year(std::int64_t company_id, const QString& name,
                                                    const Date& start_date, const Date& end_date,
                                                    bool is_current) {
    if (!(end_date > start_date)) {
        throw ValidationError(QStringLiteral("The financial year must end after it starts."));
    }
    WriteUnit unit(session_);  // the overlap check and the insert form one unit
    const auto existing = years_.get_by_company(company_id);
    for (const auto& fy : existing) {
        if (start_date <= fy.end_date && fy.start_date <= end_date) {
            throw ValidationError(
                QStringLiteral("The financial year %1 to %2 overlaps the existing financial year "
                               "'%3' (%4 to %5).")
                    .arg(format_date(start_date), format_date(end_date), fy.name,
                         format_date(fy.start_date), format_date(fy.end_date)));
        }
    }
    if (is_current) {
        for (auto fy : existing) {
            if (fy.is_current) {
                fy.is_current = false;
                years_.update(fy);
            }
        }
    }
    FinancialYear fy;
    fy.company_id = company_id;
    fy.name = name;
    fy.start_date = start_date;
    fy.end_date = end_date;
    fy.is_closed = false;
    fy.is_locked = false;
    fy.is_current = is_current;
    years_.add(fy);
    for (const auto& [type, prefix] : DEFAULT_SEQUENCES()) {
        NumberSequence seq;
        seq.company_id = company_id;
        seq.financial_year_id = fy.id;
        seq.voucher_type = type;
        seq.prefix = prefix;
        seq.suffix = QString();
        seq.next_number = 1;
        seq.padding_zeros = 5;
        sequences_.add(seq);
    }
    log_audit(session_, {.action = "Create",
                         .module = "Company",
                         .record_id = QString::number(fy.id),
                         .details = QStringLiteral("Created Financial Year '%1'").arg(fy.name),
                         .user = QStringLiteral("System")});
    unit.commit();
    return fy;
}

std::vector<FinancialYear> CompanyService::list_financial_years(std::int64_t company_id) {
    return years_.get_by_company(company_id);
}

std::optional<Company> CompanyService::get_company(std::int64_t company_id) {
    return companies_.get_by_id(company_id);
}

std::optional<Company> CompanyService::get_default_company() {
    return companies_.get_default_company();
}

std::optional<Company> CompanyService::get_first_active_company() {
    return companies_.get_first_active();
}

std::optional<FinancialYear> CompanyService::financial_year_containing(std::int64_t company_id,
                                                                       const Date& day) {
    return years_.get_latest_containing(company_id, day);
}

std::optional<FinancialYear> CompanyService::get_financial_year(std::int64_t fy_id) {
    return years_.get_by_id(fy_id);
}

std::optional<FinancialYear> CompanyService::opening_financial_year(std::int64_t company_id) {
    if (auto current = years_.get_current_fy(company_id)) return current;
    const auto first = years_.get_all(company_id, 0, 1, QStringLiteral("id"), true);
    if (first.empty()) return std::nullopt;
    return first.front();
}

std::optional<FinancialYear> CompanyService::set_current_financial_year(std::int64_t company_id,
                                                                        std::int64_t fy_id) {
    WriteUnit unit(session_);
    auto years = list_financial_years(company_id);
    std::optional<FinancialYear> target;
    for (const auto& fy : years) {
        if (fy.id == fy_id) target = fy;
    }
    if (!target) return std::nullopt;  // another company's year, or none at all: no change
    for (auto& fy : years) {
        const bool current = fy.id == fy_id;
        if (fy.is_current != current) {
            fy.is_current = current;
            years_.update(fy);
        }
    }
    target->is_current = true;
    log_audit(
        session_,
        {.action = "Update",
         .module = "Company",
         .record_id = QString::number(target->id),
         .details = QStringLiteral("Switched active Financial Year to '%1'").arg(target->name),
         .user = QStringLiteral("System")});
    unit.commit();
    return target;
}

FinancialYear CompanyService::close_financial_year(std::int64_t company_id, std::int64_t fy_id,
                                                   std::optional<std::int64_t> user_id) {
    return set_year_closed(company_id, fy_id, true, user_id);
}

FinancialYear CompanyService::reopen_financial_year(std::int64_t company_id, std::int64_t fy_id,
                                                    std::optional<std::int64_t> user_id) {
    return set_year_closed(company_id, fy_id, false, user_id);
}

FinancialYear CompanyService::set_year_closed(std::int64_t company_id, std::int64_t fy_id,
                                              bool closed, std::optional<std::int64_t> user_id) {
    // The write lock before the read: a posting either finishes before the
    // change or sees the year as changed.
    WriteUnit unit(session_);
    auto fy = years_.get_by_id(fy_id);
    if (!fy || fy->company_id != company_id) {
        throw ValidationError(QStringLiteral("Financial year ID %1 not found.").arg(fy_id));
    }
    if (fy->is_closed == closed) {
        throw ValidationError(
            closed ? QStringLiteral("The financial year %1 is already closed.").arg(fy->name)
                   : QStringLiteral("The financial year %1 is already open.").arg(fy->name));
    }
    fy->is_closed = closed;
    update_record_columns(session_, *fy, {"is_closed"});
    std::optional<QString> user;
    if (user_id) user = UserRepository(session_).username_of(*user_id);
    log_audit(session_, {.action = closed ? QStringLiteral("Close") : QStringLiteral("Reopen"),
                         .module = "Company",
                         .record_id = QString::number(fy->id),
                         .details = (closed ? QStringLiteral("Closed Financial Year '%1'")
                                            : QStringLiteral("Reopened Financial Year '%1'"))
                                        .arg(fy->name),
                         .user = user});
    unit.commit();
    return *fy;
}

}  // namespace orv
