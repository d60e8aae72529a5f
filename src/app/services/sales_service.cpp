#include "app/services/sales_service.h"

#include "app/database/models/company.h"
#include "app/database/queries/party_queries.h"
#include "app/database/record_mapping.h"
#include "app/database/repositories/company_repository.h"
#include "app/services/audit_trail.h"
#include "app/services/gst_state_codes.h"
#include "app/services/place_of_supply.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"

namespace orv {
namespace {

Decimal selling_price(const Product& p) {
    return p.selling_price;
}

}  // namespace

bool SalesService::is_interstate(const std::optional<QString>& company_state,
                                 const std::optional<QString>& customer_state) {
    const QString a = company_state.value_or(QString()).trimmed();
    const QString b = customer_state.value_or(QString()).trimmed();
    return !a.isEmpty() && !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) != 0;
}

bool SalesService::is_interstate(const Company& company, const Customer& customer) {
    // As the invoice will be taxed: by its proposed place of supply.
    const auto pos = proposed_place_of_supply(company, customer);
    if (const auto inter = pos ? supply_is_interstate(company, *pos) : std::nullopt) return *inter;
    return is_interstate(company.state, customer.state);
}

template <class Doc>
std::vector<SalesService::Listed<Doc>> SalesService::list_named(std::int64_t company_id,
                                                                std::vector<Doc> docs) {
    // Every customer's name, deleted ones too: their documents stay listed.
    const std::map<std::int64_t, QString> names = PartyQueries(session_).customer_names(company_id);
    std::vector<Listed<Doc>> out;
    for (auto& doc : docs) {
        const auto it = names.find(doc.customer_id);
        QString name = it == names.end() ? QString() : it->second;
        out.push_back({std::move(doc), std::move(name)});
    }
    return out;
}

std::vector<SalesService::Listed<SalesInvoice>> SalesService::list_invoices(
    std::int64_t company_id) {
    return list_named(company_id,
                      invoices_.get_all(company_id, 0, -1, QStringLiteral("invoice_date"), false));
}

std::vector<SalesService::Listed<Quotation>> SalesService::list_quotations(
    std::int64_t company_id) {
    return list_named(company_id, quotations_.get_all(company_id, 0, -1,
                                                      QStringLiteral("quotation_date"), false));
}

QString SalesService::customer_name(std::int64_t customer_id) {
    return PartyQueries(session_).customer_name(customer_id).value_or(QString());
}

std::optional<SalesInvoice> SalesService::find_invoice(std::int64_t company_id,
                                                       std::int64_t invoice_id) {
    auto inv = invoices_.get_by_id(invoice_id);
    if (!inv || inv->company_id != company_id) return std::nullopt;
    return inv;
}

std::optional<Quotation> SalesService::find_quotation(std::int64_t company_id,
                                                      std::int64_t quotation_id) {
    auto q = quotations_.get_by_id(quotation_id);
    if (!q || q->company_id != company_id) return std::nullopt;
    return q;
}

void SalesService::require_gstin_for_tax(std::int64_t company_id, const Decimal& total_tax) {
    if (total_tax.is_zero()) return;
    // Only a registered seller may charge GST; without a GSTIN the invoice
    // would be a tax invoice that no buyer can claim credit on.
    const auto company = CompanyRepository(session_).get_including_deleted(company_id);
    if (company && company->tax_identifier && !company->tax_identifier->trimmed().isEmpty()) {
        return;
    }
    throw ValidationError(QStringLiteral(
        "This company has no GSTIN, so it cannot issue a tax invoice that charges GST. Enter the "
        "company's GSTIN in Settings, in the company profile, or sell these items at a 0% tax "
        "rate (the invoice then prints as a bill of supply)."));
}

SalesInvoice SalesService::create_sales_invoice(std::int64_t company_id,
                                                const NewSalesInvoice& data) {
    // The document's reads (party, year, products, accounts) join the unit.
    WriteUnit unit(session_);
    const auto customer_row = parties_.customers().get_by_id(data.customer_id);
    if (!customer_row || customer_row->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Customer with ID %1 not found.").arg(data.customer_id));
    }
    const Customer customer = *customer_row;
    if (data.items.empty()) {
        throw ValidationError("Sales invoice must contain at least one line item.");
    }
    support_.require_year(company_id, data.financial_year_id, data.invoice_date);
    support_.inventory().require_warehouse(company_id, data.warehouse_id);

    // The place of supply decides between IGST and CGST + SGST; the caller's
    // flag stands only while it cannot (the company's state is unknown).
    const auto company = CompanyRepository(session_).get_including_deleted(company_id);
    std::optional<QString> place;
    if (data.place_of_supply) {
        place = data.place_of_supply->trimmed();
        if (!is_place_of_supply_code(*place)) {
            throw ValidationError(
                QStringLiteral("Place of supply '%1' is not a GST state code: give the state's "
                               "two digits, such as 27 for Maharashtra.")
                    .arg(*data.place_of_supply));
        }
    } else if (company) {
        place = proposed_place_of_supply(*company, customer);
    }
    bool interstate = data.is_interstate;
    if (place && company) interstate = supply_is_interstate(*company, *place).value_or(interstate);

    // Lines are built and checked before a number is drawn.
    const std::vector<BuiltLine> built =
        support_.build_lines(company_id, data.items, interstate, selling_price);
    std::vector<ComputedLine> lines;
    for (const auto& b : built) lines.push_back(b.line);
    const DocumentTotals t = DocumentCalculator::totals(lines);
    require_gstin_for_tax(company_id, t.total_tax);

    const Account sales = support_.standard_account(company_id, "SALES01");
    TaxAccounts taxes = support_.tax_accounts(company_id, t, true);

    support_.add_cess_account(taxes, company_id, t);
    const std::int64_t terms = customer.payment_terms_days > 0 ? customer.payment_terms_days : 30;

    SalesInvoice inv;
    inv.company_id = company_id;
    inv.financial_year_id = data.financial_year_id;
    inv.invoice_number =
        numbering_.get_next_number(company_id, "Sales Invoice", data.financial_year_id);
    inv.invoice_date = data.invoice_date;
    inv.due_date = data.due_date.value_or(data.invoice_date.add_days(terms));
    inv.customer_id = customer.id;
    inv.warehouse_id = data.warehouse_id;
    inv.reference_number = data.reference_number;
    inv.is_interstate = interstate;
    inv.place_of_supply = place;
    fill_totals(inv, t);
    inv.status = QStringLiteral("Confirmed");
    inv.payment_status = QStringLiteral("Unpaid");
    inv.notes = data.notes;
    inv.terms_conditions = data.terms_conditions;
    inv.created_by_user_id = data.user_id;
    invoices_.add(inv);

    for (const auto& b : built) {
        SalesInvoiceItem item;
        item.invoice_id = inv.id;
        fill_item(item, b);
        insert_record(session_, item);
    }
    const QString narration =
        QStringLiteral("Sales invoice %1 to %2").arg(inv.invoice_number, customer.name);
    for (const auto& b : built) {
        if (b.product.is_service) continue;
        // Goods leave at their current cost price (read now: an earlier line may have moved it).
        const Decimal cost = support_.inventory().products().purchase_price(b.product.id);
        support_.inventory().record_stock_movement(company_id,
                                                   {.financial_year_id = data.financial_year_id,
                                                    .product_id = b.product.id,
                                                    .warehouse_id = data.warehouse_id,
                                                    .transaction_date = data.invoice_date,
                                                    .transaction_type = QStringLiteral("Sales Out"),
                                                    .voucher_type = QStringLiteral("Sales Invoice"),
                                                    .quantity_out = b.line.quantity,
                                                    .unit_rate = cost,
                                                    .voucher_id = inv.id,
                                                    .reference_number = inv.invoice_number,
                                                    .narration = narration,
                                                    .user_id = data.user_id});
    }

    const Account customer_account = parties_.customer_account(customer);
    const QString num = inv.invoice_number;
    std::vector<JournalLineInput> jl;
    jl.push_back({.account_id = customer_account.id,
                  .debit = t.total_amount,
                  .narration = QStringLiteral("Sales Invoice %1").arg(num),
                  .party_type = QStringLiteral("Customer"),
                  .party_id = customer.id});
    jl.push_back({.account_id = sales.id,
                  .credit = t.taxable_amount,
                  .narration = QStringLiteral("Sales revenue for %1").arg(num)});
    DocumentSupport::append_tax_lines(jl, taxes, t, num);
    DocumentSupport::append_round_off(jl, taxes, t, num);
    // The voucher carries the invoice's own number: invoices stay consecutive.
    const JournalEntry entry = support_.accounting().post_journal_entry(
        company_id, data.financial_year_id, data.invoice_date, QStringLiteral("Sales Invoice"), jl,
        num, QStringLiteral("Sales Invoice %1 to %2").arg(num, customer.name), num);
    inv.journal_entry_id = entry.id;
    invoices_.set_journal_entry(inv.id, entry.id);
    log_audit(session_, {.action = "Create",
                         .module = "Sales",
                         .record_id = QString::number(inv.id),
                         .details = QStringLiteral("Generated Invoice %1 (Total: %2)")
                                        .arg(num, t.total_amount.to_qstring()),
                         .user = QStringLiteral("System")});
    unit.commit();
    return inv;
}

Quotation SalesService::create_quotation(std::int64_t company_id, const NewQuotation& data) {
    const auto customer = parties_.customers().get_by_id(data.customer_id);
    if (!customer || customer->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Customer with ID %1 not found.").arg(data.customer_id));
    }
    if (data.items.empty()) throw ValidationError("Quotation must contain at least one line item.");
    support_.require_year(company_id, data.financial_year_id, data.quotation_date);

    const std::vector<BuiltLine> built =
        support_.build_lines(company_id, data.items, data.is_interstate, selling_price);
    std::vector<ComputedLine> lines;
    for (const auto& b : built) lines.push_back(b.line);
    const DocumentTotals t = DocumentCalculator::totals(lines);

    WriteUnit unit(session_);
    Quotation q;
    q.company_id = company_id;
    q.financial_year_id = data.financial_year_id;
    q.quotation_number =
        numbering_.get_next_number(company_id, "Quotation", data.financial_year_id);
    q.quotation_date = data.quotation_date;
    q.valid_until = data.valid_until.value_or(data.quotation_date.add_days(30));
    q.customer_id = customer->id;
    q.subtotal = t.subtotal;
    q.tax_amount = t.total_tax;
    q.discount_amount = t.discount_amount;
    q.total_amount = t.total_amount;
    q.status = data.status;
    q.notes = data.notes;
    q.terms_conditions = data.terms_conditions;
    insert_record(session_, q);
    for (const auto& b : built) {
        QuotationItem item;
        item.quotation_id = q.id;
        item.product_id = b.product.id;
        item.description = b.description;
        item.quantity = b.line.quantity;
        item.unit_price = b.line.unit_price;
        item.discount_percent = b.line.discount_percent;
        item.discount_amount = b.line.discount_amount;
        item.tax_rate_percent = b.line.tax.tax_rate_percent;
        item.tax_amount = b.line.tax.total_tax;
        item.total_amount = b.line.total;
        insert_record(session_, item);
    }
    log_audit(session_, {.action = "Create",
                         .module = "Sales",
                         .record_id = QString::number(q.id),
                         .details = QStringLiteral("Generated Quotation %1 (Total: %2)")
                                        .arg(q.quotation_number, t.total_amount.to_qstring()),
                         .user = support_.user_name(data.user_id)});
    unit.commit();
    return q;
}

std::vector<QuotationItem> SalesService::quotation_items(std::int64_t quotation_id) {
    return quotations_.get_items(quotation_id);
}

Quotation SalesService::require_quotation(std::int64_t company_id, std::int64_t quotation_id) {
    const auto q = find_quotation(company_id, quotation_id);
    if (!q) {
        throw ValidationError(QStringLiteral("Quotation ID %1 not found.").arg(quotation_id));
    }
    return *q;
}

SalesInvoice SalesService::convert_quotation_to_invoice(std::int64_t company_id,
                                                        std::int64_t quotation_id,
                                                        std::int64_t warehouse_id,
                                                        std::optional<Date> invoice_date,
                                                        std::optional<std::int64_t> user_id) {
    WriteUnit unit(session_);
    Quotation q = require_quotation(company_id, quotation_id);
    if (q.status == QLatin1String("Converted")) {
        throw ValidationError(
            QStringLiteral("Quotation %1 has already been converted to an invoice.")
                .arg(q.quotation_number));
    }
    const auto company = CompanyRepository(session_).get_including_deleted(company_id);
    const auto customer = parties_.require_customer(company_id, q.customer_id);
    NewSalesInvoice data;
    data.customer_id = q.customer_id;
    data.warehouse_id = warehouse_id;
    data.invoice_date = invoice_date.value_or(Clock::current()->today());
    // The invoice belongs to the year of its own date, which need not be the
    // quotation's: a quotation may be accepted after its year has ended.
    data.financial_year_id = support_.year_containing(company_id, data.invoice_date).id;
    for (const auto& item : quotation_items(q.id)) {
        data.items.push_back({.product_id = item.product_id,
                              .quantity = item.quantity,
                              .unit_price = item.unit_price,
                              .discount_percent = item.discount_percent,
                              .description = item.description.value_or(QString())});
    }
    data.reference_number = QStringLiteral("Quote: %1").arg(q.quotation_number);
    // As a new invoice to this customer: the place of supply is proposed from
    // the customer as of today, and the tax split follows it.
    data.is_interstate = company ? is_interstate(*company, customer) : false;
    data.notes = q.notes;
    data.terms_conditions = q.terms_conditions;
    data.user_id = user_id;
    const SalesInvoice inv = create_sales_invoice(company_id, data);
    quotations_.mark_converted(q.id, Clock::current()->now_utc());
    log_audit(session_, {.action = "Update",
                         .module = "Sales",
                         .record_id = QString::number(q.id),
                         .details = QStringLiteral("Converted Quotation %1 to Invoice %2")
                                        .arg(q.quotation_number, inv.invoice_number),
                         .user = support_.user_name(user_id)});
    unit.commit();
    return inv;
}

std::vector<SalesService::ConversionResult> SalesService::convert_quotations(
    std::int64_t company_id, const std::vector<std::int64_t>& quotation_ids,
    std::int64_t warehouse_id, std::optional<Date> invoice_date,
    std::optional<std::int64_t> user_id) {
    std::vector<ConversionResult> results;
    WriteUnit batch(session_);
    for (const auto id : quotation_ids) {
        ConversionResult r;
        r.quotation_id = id;
        try {
            WriteUnit one(session_);  // a failed conversion takes back only its own work
            r.invoice =
                convert_quotation_to_invoice(company_id, id, warehouse_id, invoice_date, user_id);
            one.commit();
        } catch (const std::exception& e) {
            r.error = QString::fromUtf8(e.what());
        }
        results.push_back(std::move(r));
        if (!session_.in_transaction()) {
            // SQLite rolled back the whole unit (a full disk, an I/O error):
            // the conversions before this one are gone too, and going on would
            // start a new unit that commits without them.
            const QString undone =
                QStringLiteral("Not converted: the whole batch was rolled back (%1)")
                    .arg(results.back().error);
            for (auto& earlier : results) {
                if (!earlier.invoice) continue;
                earlier.invoice.reset();
                earlier.error = undone;
            }
            for (std::size_t i = results.size(); i < quotation_ids.size(); ++i) {
                results.push_back(
                    {.quotation_id = quotation_ids[i], .invoice = {}, .error = undone});
            }
            return results;
        }
    }
    batch.commit();
    return results;
}

Quotation SalesService::update_quotation_status(std::int64_t company_id, std::int64_t quotation_id,
                                                const QString& status,
                                                std::optional<std::int64_t> user_id) {
    WriteUnit unit(session_);
    Quotation q = require_quotation(company_id, quotation_id);
    q.status = status;
    update_record(session_, q);
    log_audit(
        session_,
        {.action = "Update",
         .module = "Sales",
         .record_id = QString::number(q.id),
         .details =
             QStringLiteral("Updated status of Quotation %1 to %2").arg(q.quotation_number, status),
         .user = support_.user_name(user_id)});
    unit.commit();
    return q;
}

void SalesService::delete_quotation(std::int64_t company_id, std::int64_t quotation_id,
                                    std::optional<std::int64_t> user_id) {
    WriteUnit unit(session_);
    Quotation q = require_quotation(company_id, quotation_id);
    q.is_deleted = true;
    update_record(session_, q);
    log_audit(session_,
              {.action = "Delete",
               .module = "Sales",
               .record_id = QString::number(q.id),
               .details = QStringLiteral("Soft-deleted Quotation %1").arg(q.quotation_number),
               .user = support_.user_name(user_id)});
    unit.commit();
}

void SalesService::cancel_sales_invoice(std::int64_t company_id, std::int64_t invoice_id,
                                        std::optional<std::int64_t> user_id) {
    WriteUnit unit(session_);
    auto inv = invoices_.get_by_id(invoice_id);
    if (!inv || inv->company_id != company_id) {
        throw ValidationError(QStringLiteral("Sales invoice ID %1 not found.").arg(invoice_id));
    }
    if (inv->paid_amount.sign() > 0) {
        throw ValidationError(
            QStringLiteral("Invoice %1 cannot be deleted: %2 has already been received against it.")
                .arg(inv->invoice_number, inv->paid_amount.to_qstring()));
    }
    const Date today = Clock::current()->today();
    const FinancialYear fy = support_.year_containing(company_id, today);
    QString note_number;
    if (inv->journal_entry_id) {
        const JournalEntry note = support_.post_reversal(
            company_id, *inv->journal_entry_id, today, QStringLiteral("Credit Note"),
            inv->invoice_number,
            QStringLiteral("Cancellation of Sales Invoice %1").arg(inv->invoice_number));
        note_number = note.entry_number;
    }
    support_.reverse_stock(
        company_id, QStringLiteral("Sales Invoice"), inv->id, fy.id, today,
        QStringLiteral("Sales Return In"), QStringLiteral("Credit Note"), inv->invoice_number,
        QStringLiteral("Cancellation of sales invoice %1").arg(inv->invoice_number), user_id);
    invoices_.mark_cancelled(inv->id, Clock::current()->now_utc());
    log_audit(session_, {.action = "Delete",
                         .module = "Sales",
                         .record_id = QString::number(inv->id),
                         .details = QStringLiteral("Cancelled Invoice %1 (Credit Note %2)")
                                        .arg(inv->invoice_number, note_number),
                         .user = support_.user_name(user_id)});
    unit.commit();
}

}  // namespace orv
