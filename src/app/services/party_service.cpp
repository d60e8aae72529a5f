#include "app/services/party_service.h"

#include <algorithm>
#include <map>

#include <QStringList>

#include "app/database/queries/party_queries.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/services/audit_trail.h"
#include "app/services/identifier_checks.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const QString DEBTORS = QStringLiteral("Sundry Debtors (Receivables)");
const QString CREDITORS = QStringLiteral("Sundry Creditors (Payables)");

// A GSTIN-shaped tax number is checked and stored in capitals; a foreign tax id as typed.
std::optional<QString> checked_tax_number(const std::optional<QString>& text) {
    return require_valid(check_party_tax_number(text.value_or(QString())));
}

}  // namespace

QString PartyService::generate_customer_code(std::int64_t company_id) {
    return numbering_.get_next_number(company_id, QStringLiteral("Customer"));
}

QString PartyService::peek_customer_code(std::int64_t company_id) {
    return numbering_.peek_next_number(company_id, QStringLiteral("Customer"));
}

QString PartyService::generate_supplier_code(std::int64_t company_id) {
    return numbering_.get_next_number(company_id, QStringLiteral("Supplier"));
}

QString PartyService::peek_supplier_code(std::int64_t company_id) {
    return numbering_.peek_next_number(company_id, QStringLiteral("Supplier"));
}

QString PartyService::peek_party_code(std::int64_t company_id, const QString& party_type) {
    return party_type.toLower() == QLatin1String("customer") ? peek_customer_code(company_id)
                                                             : peek_supplier_code(company_id);
}

std::int64_t PartyService::group_id(std::int64_t company_id, const QString& name,
                                    std::int64_t fallback) {
    const auto group = accounting_.groups().get_by_name(company_id, name);
    return group ? group->id : fallback;
}

Customer PartyService::create_customer(std::int64_t company_id, const NewCustomer& data) {
    const auto tax_number = checked_tax_number(data.tax_number);
    WriteUnit unit(session_);
    const QString code = (data.customer_code && !data.customer_code->trimmed().isEmpty())
                             ? data.customer_code->trimmed()
                             : generate_customer_code(company_id);
    const Decimal opening = data.opening_balance.quantize(4);
    const Account account = accounting_.owner_ledger_account(
        company_id, QStringLiteral("CUST-") + code, QStringLiteral("%1 (%2)").arg(data.name, code),
        group_id(company_id, DEBTORS, 1), opening.sign() > 0 ? opening : Decimal(),
        opening.sign() < 0 ? -opening : Decimal());
    Customer c;
    c.company_id = company_id;
    c.customer_code = code;
    c.name = data.name;
    c.phone = data.phone;
    c.email = data.email;
    c.tax_number = tax_number;
    c.billing_address = data.billing_address;
    c.city = data.city;
    c.state = data.state;
    c.postal_code = data.postal_code;
    c.credit_limit = data.credit_limit.quantize(4);
    c.payment_terms_days = data.payment_terms_days;
    c.opening_balance = opening;
    c.account_id = account.id;
    c.is_active = true;
    customers_.add(c);
    log_audit(session_, {.action = "Create",
                         .module = "Parties",
                         .record_id = QString::number(c.id),
                         .details = QStringLiteral("Created Customer '%1'").arg(c.name),
                         .user = QStringLiteral("System")});
    unit.commit();
    return c;
}

Supplier PartyService::create_supplier(std::int64_t company_id, const NewSupplier& data) {
    const auto tax_number = checked_tax_number(data.tax_number);
    WriteUnit unit(session_);
    const QString code = (data.supplier_code && !data.supplier_code->trimmed().isEmpty())
                             ? data.supplier_code->trimmed()
                             : generate_supplier_code(company_id);
    const Decimal opening = data.opening_balance.quantize(4);
    const Account account = accounting_.owner_ledger_account(
        company_id, QStringLiteral("SUPP-") + code, QStringLiteral("%1 (%2)").arg(data.name, code),
        group_id(company_id, CREDITORS, 2), opening.sign() < 0 ? -opening : Decimal(),
        opening.sign() > 0 ? opening : Decimal());
    Supplier s;
    s.company_id = company_id;
    s.supplier_code = code;
    s.name = data.name;
    s.phone = data.phone;
    s.email = data.email;
    s.tax_number = tax_number;
    s.address = data.address;
    s.city = data.city;
    s.state = data.state;
    s.postal_code = data.postal_code;
    s.credit_terms_days = data.credit_terms_days;
    s.opening_balance = opening;
    s.account_id = account.id;
    s.is_active = true;
    suppliers_.add(s);
    log_audit(session_, {.action = "Create",
                         .module = "Parties",
                         .record_id = QString::number(s.id),
                         .details = QStringLiteral("Created Supplier '%1'").arg(s.name),
                         .user = QStringLiteral("System")});
    unit.commit();
    return s;
}

Account PartyService::party_account(std::int64_t company_id, std::optional<std::int64_t> account_id,
                                    const QString& code, const QString& name, bool customer,
                                    std::int64_t party_id) {
    if (account_id) {
        if (auto a = accounting_.accounts().get_by_id(*account_id)) return *a;
    }
    WriteUnit unit(session_);
    const Account a = accounting_.owner_ledger_account(
        company_id, (customer ? QStringLiteral("CUST-") : QStringLiteral("SUPP-")) + code,
        QStringLiteral("%1 (%2)").arg(name, code),
        customer ? group_id(company_id, DEBTORS, 1) : group_id(company_id, CREDITORS, 2));
    PartyQueries(session_).set_account(customer ? PartyKind::CUSTOMER : PartyKind::SUPPLIER,
                                       party_id, a.id);
    unit.commit();
    return a;
}

Account PartyService::customer_account(const Customer& customer) {
    return party_account(customer.company_id, customer.account_id, customer.customer_code,
                         customer.name, true, customer.id);
}

Account PartyService::supplier_account(const Supplier& supplier) {
    return party_account(supplier.company_id, supplier.account_id, supplier.supplier_code,
                         supplier.name, false, supplier.id);
}

Customer PartyService::require_customer(std::int64_t company_id, std::int64_t customer_id) {
    auto c = customers_.get_by_id(customer_id);
    if (!c || c->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Customer #%1 not found in this company.").arg(customer_id));
    }
    return *c;
}

Supplier PartyService::require_supplier(std::int64_t company_id, std::int64_t supplier_id) {
    auto s = suppliers_.get_by_id(supplier_id);
    if (!s || s->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Supplier #%1 not found in this company.").arg(supplier_id));
    }
    return *s;
}

std::vector<Customer> PartyService::list_customers(std::int64_t company_id) {
    return customers_.get_all(company_id, 0, -1, QStringLiteral("name"));
}

std::vector<Supplier> PartyService::list_suppliers(std::int64_t company_id) {
    return suppliers_.get_all(company_id, 0, -1, QStringLiteral("name"));
}

void PartyService::require_free_code(std::int64_t company_id, bool customer, const QString& code,
                                     std::int64_t except_id) {
    const auto holder = PartyQueries(session_).code_holder(
        customer ? PartyKind::CUSTOMER : PartyKind::SUPPLIER, company_id, code, except_id);
    if (!holder) return;
    // A deleted party keeps its code; say so, since the lists no longer show it.
    throw ValidationError(
        QStringLiteral("The code '%1' is already used by %2 '%3'%4.")
            .arg(code, customer ? QStringLiteral("customer") : QStringLiteral("supplier"),
                 holder->name, holder->is_deleted ? QStringLiteral(" (deleted)") : QString()));
}

namespace {

// Trimmed code and name, refusing blanks.
std::pair<QString, QString> required_code_and_name(const QString& code, const QString& name) {
    std::pair<QString, QString> out{code.trimmed(), name.trimmed()};
    if (out.first.isEmpty() || out.second.isEmpty()) {
        throw ValidationError(QStringLiteral("Please fill in Party Code and Name."));
    }
    return out;
}

}  // namespace

Customer PartyService::update_customer(std::int64_t company_id, std::int64_t customer_id,
                                       const CustomerChanges& changes) {
    WriteUnit unit(session_);
    Customer c = require_customer(company_id, customer_id);
    const auto [code, name] = required_code_and_name(changes.customer_code, changes.name);
    require_free_code(company_id, true, code, c.id);
    c.customer_code = code;
    c.name = name;
    c.phone = changes.phone;
    c.email = changes.email;
    c.tax_number = checked_tax_number(changes.tax_number);
    c.state = changes.state;
    c.billing_address = changes.billing_address;
    c.credit_limit = changes.credit_limit.quantize(4);
    c.payment_terms_days = changes.payment_terms_days;
    customers_.update(c);
    unit.commit();
    return c;
}

Supplier PartyService::update_supplier(std::int64_t company_id, std::int64_t supplier_id,
                                       const SupplierChanges& changes) {
    WriteUnit unit(session_);
    Supplier s = require_supplier(company_id, supplier_id);
    const auto [code, name] = required_code_and_name(changes.supplier_code, changes.name);
    require_free_code(company_id, false, code, s.id);
    s.supplier_code = code;
    s.name = name;
    s.phone = changes.phone;
    s.email = changes.email;
    s.tax_number = checked_tax_number(changes.tax_number);
    s.state = changes.state;
    s.address = changes.address;
    s.credit_terms_days = changes.credit_terms_days;
    suppliers_.update(s);
    unit.commit();
    return s;
}

namespace {

QString party_refusal(const QString& party_type, const QString& name, const Decimal& opening,
                      const PartyUsage& usage) {
    QStringList reasons;
    if (!opening.is_zero()) {
        reasons << QStringLiteral("it has an opening balance of %1").arg(format_currency(opening));
    }
    if (usage.open_documents > 0) {
        reasons << QStringLiteral("it has %1 open document(s)").arg(usage.open_documents);
    }
    if (usage.vouchers > 0) {
        reasons << QStringLiteral("%1 voucher(s) post to its ledger").arg(usage.vouchers);
    }
    if (reasons.isEmpty()) return {};
    return QStringLiteral("%1 '%2' cannot be deleted: %3.")
        .arg(party_type, name, reasons.join(QStringLiteral(" and ")));
}

}  // namespace

QString PartyService::deletion_refusal(std::int64_t company_id, const QString& party_type,
                                       std::int64_t party_id) {
    if (party_type == QLatin1String("Customer")) {
        const auto c = customers_.get_by_id(party_id);
        if (!c || c->company_id != company_id) return {};
        return party_refusal(party_type, c->name, c->opening_balance, customers_.usage(*c));
    }
    if (party_type == QLatin1String("Supplier")) {
        const auto s = suppliers_.get_by_id(party_id);
        if (!s || s->company_id != company_id) return {};
        return party_refusal(party_type, s->name, s->opening_balance, suppliers_.usage(*s));
    }
    return {};
}

void PartyService::delete_party(std::int64_t company_id, const QString& party_type,
                                std::int64_t party_id) {
    WriteUnit unit(session_);
    // A party still in the books would vanish from the lists while its balance stays.
    if (const QString refusal = deletion_refusal(company_id, party_type, party_id);
        !refusal.isEmpty()) {
        throw ValidationError(refusal);
    }
    if (party_type == QLatin1String("Customer")) {
        const auto c = customers_.get_by_id(party_id);
        if (c && c->company_id == company_id) customers_.soft_delete(party_id);
    } else if (party_type == QLatin1String("Supplier")) {
        const auto s = suppliers_.get_by_id(party_id);
        if (s && s->company_id == company_id) suppliers_.soft_delete(party_id);
    }
    unit.commit();
}

void PartyService::set_party_active(std::int64_t company_id, const QString& party_type,
                                    std::int64_t party_id, bool active) {
    WriteUnit unit(session_);
    QString name;
    if (party_type == QLatin1String("Customer")) {
        Customer c = require_customer(company_id, party_id);
        if (c.is_active == active) return;
        c.is_active = active;
        customers_.update(c);
        name = c.name;
    } else {
        Supplier s = require_supplier(company_id, party_id);
        if (s.is_active == active) return;
        s.is_active = active;
        suppliers_.update(s);
        name = s.name;
    }
    log_audit(session_, {.action = "Update",
                         .module = "Parties",
                         .record_id = QString::number(party_id),
                         .details = QStringLiteral("%1 %2 '%3'")
                                        .arg(active ? QStringLiteral("Activated")
                                                    : QStringLiteral("Deactivated"),
                                             party_type, name),
                         .user = QStringLiteral("System")});
    unit.commit();
}

Decimal PartyService::calculate_customer_outstanding(std::int64_t company_id,
                                                     std::int64_t customer_id) {
    return PartyQueries(session_).open_balance(PartyKind::CUSTOMER, company_id, customer_id);
}

Decimal PartyService::calculate_supplier_outstanding(std::int64_t company_id,
                                                     std::int64_t supplier_id) {
    return PartyQueries(session_).open_balance(PartyKind::SUPPLIER, company_id, supplier_id);
}

std::map<std::int64_t, Decimal> PartyService::outstanding_by_customer(std::int64_t company_id) {
    return PartyQueries(session_).open_balances(PartyKind::CUSTOMER, company_id);
}

std::map<std::int64_t, Decimal> PartyService::outstanding_by_supplier(std::int64_t company_id) {
    return PartyQueries(session_).open_balances(PartyKind::SUPPLIER, company_id);
}

namespace {

std::map<std::int64_t, PartyService::LedgerFigures> ledger_figures(Session& session,
                                                                   std::int64_t company_id,
                                                                   PartyKind kind) {
    const PartyQueries queries(session);
    // What receipts (payments) left unallocated, per party.
    const std::map<std::int64_t, Decimal> unallocated =
        queries.unallocated_by_party(kind, company_id);
    const bool customer = kind == PartyKind::CUSTOMER;
    const Decimal zero = Decimal::parse("0.0000");
    std::map<std::int64_t, PartyService::LedgerFigures> out;
    for (const auto& t : queries.ledger_totals(kind, company_id)) {
        const Decimal debit_side = t.opening_debit - t.opening_credit;
        const Decimal moved = t.current_debit - t.current_credit;
        // A customer owes on the debit side, a supplier is owed on the credit side.
        const Decimal opening = customer ? debit_side : -debit_side;
        const Decimal balance = customer ? debit_side + moved : -(debit_side + moved);
        Decimal due = zero;
        if (opening.sign() > 0) {
            const auto it = unallocated.find(t.party_id);
            due = std::max(zero, opening - (it != unallocated.end() ? it->second : zero));
        }
        out[t.party_id] = {opening, due, balance};
    }
    return out;
}

}  // namespace

std::map<std::int64_t, PartyService::LedgerFigures> PartyService::ledger_figures_by_customer(
    std::int64_t company_id) {
    return ledger_figures(session_, company_id, PartyKind::CUSTOMER);
}

std::map<std::int64_t, PartyService::LedgerFigures> PartyService::ledger_figures_by_supplier(
    std::int64_t company_id) {
    return ledger_figures(session_, company_id, PartyKind::SUPPLIER);
}

std::vector<PartyService::CustomerAging> PartyService::get_customer_aging(
    std::int64_t company_id, std::optional<Date> as_of_date) {
    const Date ref = as_of_date.value_or(Clock::current()->today());
    const Decimal zero = Decimal::parse("0.0000");
    const CustomerAging blank{0, {}, {}, {}, zero, zero, zero, zero, zero, zero, zero};
    std::map<std::int64_t, CustomerAging> by_customer;
    for (const auto& [id, sums] : PartyQueries(session_).customer_open_ageing(company_id, ref)) {
        by_customer[id] = CustomerAging{0,
                                        {},
                                        {},
                                        {},
                                        zero,
                                        sums.total,
                                        sums.days_0_30,
                                        sums.days_31_60,
                                        sums.days_61_90,
                                        sums.days_over_90,
                                        zero};
    }
    // An opening balance arose before the year the customer was entered in began.
    const auto years =
        FinancialYearRepository(session_).get_by_company(company_id);  // newest first
    auto opening_date = [&](const Customer& c) {
        const Date created = c.created_at.date();
        for (const auto& fy : years) {
            if (fy.start_date <= created && created <= fy.end_date) return fy.start_date;
        }
        return years.empty() ? ref : years.back().start_date;
    };
    const auto ledger = ledger_figures_by_customer(company_id);
    std::vector<CustomerAging> out;
    for (const auto& c : customers_.get_all(company_id, 0, -1, QStringLiteral("id"), true)) {
        CustomerAging a = blank;
        if (auto it = by_customer.find(c.id); it != by_customer.end()) a = it->second;
        if (auto it = ledger.find(c.id); it != ledger.end() && it->second.opening_due.sign() > 0) {
            const auto days = opening_date(c).days_until(ref);
            Decimal& bucket = days <= 30   ? a.bucket_0_30
                              : days <= 60 ? a.bucket_31_60
                              : days <= 90 ? a.bucket_61_90
                                           : a.bucket_90_plus;
            bucket += it->second.opening_due;
            a.total_outstanding += it->second.opening_due;
            a.opening_due = it->second.opening_due;
        }
        if (!(a.total_outstanding.sign() > 0 || c.credit_limit.sign() > 0)) continue;
        a.customer_id = c.id;
        a.customer_name = c.name;
        a.customer_code = c.customer_code;
        a.phone = c.phone;
        a.credit_limit = c.credit_limit;
        out.push_back(a);
    }
    return out;
}

}  // namespace orv
