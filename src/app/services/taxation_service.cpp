/*
 * Answers a company's GST questions through its tax rate repository and one session: listing and
 * looking up rates, adding a rate (clearing the old default in the same write unit), totalling a
 * period's sales and purchase tax into a net position, and splitting one line's taxable amount
 * into CGST and SGST, or IGST, plus cess. calculate_tax is static and reads no data.
 */
#include "app/services/taxation_service.h"

#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const Decimal HUNDRED(100);

Decimal percent_of(const Decimal& amount, const Decimal& percent) {
    // Worked example: 333.33 at 9% gives 2999.97 / 100 = 29.9997; 0.05 at 2.5% gives 0.00125,
    // which rounds half-up to 0.0013.
    return (amount * percent).divide(HUNDRED).quantize(4, Rounding::HALF_UP);
}

}  // namespace

std::vector<TaxRate> TaxationService::get_tax_rates(std::int64_t company_id) {
    return tax_rates_.get_active(company_id);
}

std::vector<TaxRate> TaxationService::get_all_tax_rates(std::int64_t company_id) {
    return tax_rates_.get_by_company(company_id);
}

std::optional<TaxRate> TaxationService::get_default_tax_rate(std::int64_t company_id) {
    return tax_rates_.get_default(company_id);
}

TaxRate TaxationService::require_tax_rate(std::int64_t company_id, std::int64_t tax_rate_id) {
    auto rate = tax_rates_.get_by_id(tax_rate_id);
    // A rate of another company gets the same message as one that does not exist.
    if (!rate || rate->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Tax rate #%1 does not exist in this company.").arg(tax_rate_id));
    }
    return *rate;
}

TaxRate TaxationService::create_tax_rate(std::int64_t company_id, const QString& name,
                                         const Decimal& rate_percent, const Decimal& cgst_percent,
                                         const Decimal& sgst_percent, const Decimal& igst_percent,
                                         const Decimal& cess_percent, bool is_default) {
    // Clearing the old default and adding the new rate are committed together by unit.commit().
    WriteUnit unit(tax_rates_.session());
    if (is_default) {
        tax_rates_.clear_default(company_id, Clock::current()->now_utc());
    }
    TaxRate rate;
    rate.company_id = company_id;
    rate.name = name;
    rate.tax_type = QStringLiteral("GST");
    // Every percentage is stored to three places: 18 becomes 18.000.
    rate.rate_percent = rate_percent.quantize(3);
    rate.cgst_percent = cgst_percent.quantize(3);
    rate.sgst_percent = sgst_percent.quantize(3);
    rate.igst_percent = igst_percent.quantize(3);
    rate.cess_percent = cess_percent.quantize(3);
    rate.is_default = is_default;
    rate.is_active = true;
    tax_rates_.add(rate);
    unit.commit();
    return rate;
}

TaxLiabilitySummary TaxationService::get_tax_liability_summary(std::int64_t company_id,
                                                               const Date& start_date,
                                                               const Date& end_date) {
    // Equal start and end dates are allowed and cover one day.
    if (start_date > end_date) {
        throw ValidationError(QStringLiteral("The period starts on %1, after its end on %2: choose "
                                             "a start date on or before the end date.")
                                  .arg(format_date(start_date), format_date(end_date)));
    }
    Session& session = tax_rates_.session();
    TaxLiabilitySummary s;
    s.start_date = start_date;
    s.end_date = end_date;
    s.outward = sales_tax_totals(session, company_id, start_date, end_date);
    s.inward = purchase_tax_totals(session, company_id, start_date, end_date);
    // Each net figure can be negative: output CGST of 900 with input CGST of 1200 gives -300.
    s.net = {
        s.outward.taxable_amount - s.inward.taxable_amount,
        s.outward.cgst_amount - s.inward.cgst_amount, s.outward.sgst_amount - s.inward.sgst_amount,
        s.outward.igst_amount - s.inward.igst_amount, s.outward.total_tax - s.inward.total_tax};
    return s;
}

TaxResult TaxationService::calculate_tax(const Decimal& taxable_amount,
                                         const std::optional<TaxRate>& tax_rate,
                                         bool is_interstate) {
    const Decimal zero3 = Decimal::parse("0.000");
    const Decimal zero4 = Decimal::parse("0.0000");
    // The zeros carry the same scales as computed figures, three places for percentages and four
    // for amounts, so an untaxed line looks like a taxed one.
    TaxResult r{zero3, zero3, zero4, zero4, zero4, zero4, zero4, zero4, zero4, zero4};
    // A zero or negative rate returns all zeros, including the cess, whatever the cess percentage.
    if (!tax_rate || tax_rate->rate_percent.sign() <= 0) return r;

    r.tax_rate_percent = tax_rate->rate_percent;
    r.cess_percent = tax_rate->cess_percent;
    r.cess_amount = percent_of(taxable_amount, tax_rate->cess_percent);
    if (is_interstate) {
        r.igst_percent =
            tax_rate->igst_percent.sign() > 0 ? tax_rate->igst_percent : tax_rate->rate_percent;
        r.igst_amount = percent_of(taxable_amount, r.igst_percent);
        r.cgst_percent = zero3;
        r.sgst_percent = zero3;
        r.total_tax = r.igst_amount + r.cess_amount;
    } else {
        // An 18% rate without its own split gives 9% each: on 1000 that is CGST 90.0000 plus SGST
        // 90.0000.
        const Decimal half = tax_rate->rate_percent.divide(Decimal(2));
        r.cgst_percent = tax_rate->cgst_percent.sign() > 0 ? tax_rate->cgst_percent : half;
        r.sgst_percent = tax_rate->sgst_percent.sign() > 0 ? tax_rate->sgst_percent : half;
        r.cgst_amount = percent_of(taxable_amount, r.cgst_percent);
        r.sgst_amount = percent_of(taxable_amount, r.sgst_percent);
        r.igst_percent = zero3;
        // The halves are rounded separately, so 0.05 at 5% gives 0.0013 + 0.0013 = 0.0026, where
        // 5% rounded once would be 0.0025.
        r.total_tax = r.cgst_amount + r.sgst_amount + r.cess_amount;
    }
    // The parts already have four places; this makes the total's scale four places as well.
    r.total_tax = r.total_tax.quantize(4);
    return r;
}

}  // namespace orv
