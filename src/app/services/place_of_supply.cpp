#include "app/services/place_of_supply.h"

#include <map>
#include <utility>

#include "app/database/database_engine.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/customer_repository.h"
#include "app/database/repositories/sales_invoice_repository.h"
#include "app/database/session.h"
#include "app/services/gst_state_codes.h"
#include "app/services/identifier_checks.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

std::optional<QString> party_state_code(const std::optional<QString>& gstin,
                                        const std::optional<QString>& state) {
    if (gstin) {
        const IdentifierCheck check = check_gstin(*gstin);
        if (check.ok() && !check.value.isEmpty()) return gst_state_code_of_gstin(check.value);
    }
    if (state) return gst_state_code_for_name(*state);
    return std::nullopt;
}

}  // namespace

std::optional<QString> company_state_code(const Company& company) {
    return party_state_code(company.tax_identifier, company.state);
}

std::optional<QString> customer_state_code(const Customer& customer) {
    return party_state_code(customer.tax_number, customer.state);
}

std::optional<QString> proposed_place_of_supply(const Company& company, const Customer& customer) {
    for (auto code : {customer_state_code(customer), company_state_code(company)}) {
        if (code && is_place_of_supply_code(*code)) return code;
    }
    return std::nullopt;
}

bool is_place_of_supply_code(const QString& code) {
    // Centre Jurisdiction (99) registers taxpayers but is no place goods reach.
    if (code.size() != 2 || code == QLatin1String("99")) return false;
    for (const auto& state : gst_states()) {
        if (state.code == code) return true;
    }
    return false;
}

std::optional<bool> supply_is_interstate(const Company& company, const QString& place_of_supply) {
    const auto ours = company_state_code(company);
    if (!ours) return std::nullopt;
    return *ours != place_of_supply;
}

QString place_of_supply_text(const QString& code) {
    const auto name = gst_state_name_of_code(code);
    return name ? QStringLiteral("%1 (%2)").arg(*name, code) : code;
}

int fill_missing_places_of_supply(Session& session) {
    SalesInvoiceRepository invoices(session);
    // Read first: a file with nothing to fill (every open after the first)
    // never takes the write lock.
    const auto missing = invoices.without_place_of_supply();
    if (missing.empty()) return 0;
    WriteUnit unit(session);
    CompanyRepository companies(session);
    CustomerRepository customers(session);
    std::map<std::int64_t, std::optional<Company>> company_cache;
    std::map<std::int64_t, std::optional<Customer>> customer_cache;
    int filled = 0, left = 0;
    for (const auto& inv : missing) {
        auto c = company_cache.find(inv.company_id);
        if (c == company_cache.end()) {
            c = company_cache
                    .emplace(inv.company_id, companies.get_including_deleted(inv.company_id))
                    .first;
        }
        auto p = customer_cache.find(inv.customer_id);
        if (p == customer_cache.end()) {
            p = customer_cache
                    .emplace(inv.customer_id, customers.get_including_deleted(inv.customer_id))
                    .first;
        }
        const auto ours = c->second ? company_state_code(*c->second) : std::nullopt;
        std::optional<QString> code;
        if (!inv.is_interstate) {
            // Charged CGST and SGST: supplied where the company is, whatever
            // the customer's address says.
            code = ours ? ours : (p->second ? customer_state_code(*p->second) : std::nullopt);
        } else if (p->second) {
            // Charged IGST: the customer's state, unless that contradicts the tax.
            code = customer_state_code(*p->second);
            if (code && ours && *code == *ours) code.reset();
        }
        if (!code || !is_place_of_supply_code(*code)) {
            ++left;
            continue;
        }
        invoices.set_place_of_supply(inv.id, *code);
        ++filled;
    }
    unit.commit();
    if (filled > 0) ORV_LOG_INFO("Place of supply filled in on {} earlier invoices.", filled);
    if (left > 0) {
        ORV_LOG_WARNING(
            "{} earlier invoices were left without a place of supply: neither the tax "
            "charged nor the customer's state tells it.",
            left);
    }
    return filled;
}

void fill_places_of_supply_on_open() {
    Session session(DatabaseEngine::instance());
    try {
        fill_missing_places_of_supply(session);
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("The place of supply of earlier invoices was not filled in: {}", e.what());
    }
    session.close();
}

}  // namespace orv
