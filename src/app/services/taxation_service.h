#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/taxation.h"
#include "app/database/queries/tax_queries.h"
#include "app/database/repositories/tax_rate_repository.h"
#include "app/database/session.h"

namespace orv {

// The GST of one line, every amount rounded half-up to 4 places on its own.
struct TaxResult {
    Decimal tax_rate_percent;
    Decimal cgst_percent;
    Decimal cgst_amount;
    Decimal sgst_percent;
    Decimal sgst_amount;
    Decimal igst_percent;
    Decimal igst_amount;
    Decimal cess_percent;
    Decimal cess_amount;
    Decimal total_tax;
};

// The GST position of a period: output tax on sales, input tax credit on
// purchases, and what is payable (negative when refundable).
struct TaxLiabilitySummary {
    Date start_date;
    Date end_date;
    TaxTotals outward;
    TaxTotals inward;
    TaxTotals net;  // outward less inward, figure by figure
};

class TaxationService {
public:
    explicit TaxationService(Session& session) : tax_rates_(session) {}

    // The company's active rates, in storage order.
    std::vector<TaxRate> get_tax_rates(std::int64_t company_id);
    // Every rate of the company, active or not, in storage order (what products may carry).
    std::vector<TaxRate> get_all_tax_rates(std::int64_t company_id);
    std::optional<TaxRate> get_default_tax_rate(std::int64_t company_id);
    // The company's rate with that id; refuses one of another company.
    TaxRate require_tax_rate(std::int64_t company_id, std::int64_t tax_rate_id);

    // A default rate makes every other rate of the company not default.
    TaxRate create_tax_rate(std::int64_t company_id, const QString& name,
                            const Decimal& rate_percent, const Decimal& cgst_percent,
                            const Decimal& sgst_percent, const Decimal& igst_percent,
                            const Decimal& cess_percent = Decimal(), bool is_default = false);

    // Counts the documents dated within the period (both ends included) that
    // are neither deleted nor cancelled. Refuses a start after the end.
    TaxLiabilitySummary get_tax_liability_summary(std::int64_t company_id, const Date& start_date,
                                                  const Date& end_date);

    // CGST + SGST within a state, IGST between states; no rate or a zero rate
    // gives zero tax. Pure: reads nothing.
    static TaxResult calculate_tax(const Decimal& taxable_amount,
                                   const std::optional<TaxRate>& tax_rate,
                                   bool is_interstate = false);

private:
    TaxRateRepository tax_rates_;
};

}  // namespace orv
