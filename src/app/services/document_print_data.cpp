#include "app/services/document_print_data.h"

#include <map>
#include <tuple>

#include "app/database/models/company.h"
#include "app/database/repositories/bank_account_repository.h"
#include "app/database/repositories/customer_repository.h"
#include "app/database/repositories/product_repository.h"
#include "app/database/repositories/quotation_repository.h"
#include "app/database/repositories/sales_invoice_repository.h"

namespace orv {

PrintedCompany printed_company(const Company& c) {
    return {.name = c.name,
            .trade_name = c.trade_name,
            .address_line1 = c.address_line1,
            .address_line2 = c.address_line2,
            .city = c.city,
            .state = c.state,
            .postal_code = c.postal_code,
            .tax_identifier = c.tax_identifier,
            .phone = c.phone,
            .email = c.email,
            .authorized_signatory = c.authorized_signatory,
            .currency_symbol = c.currency_symbol,
            .logo_path = c.logo_path,
            .stamp_path = c.stamp_path,
            .signature_path = c.signature_path};
}

namespace {

PrintedBuyer printed_buyer(Session& session, std::int64_t customer_id) {
    const auto c = CustomerRepository(session).get_including_deleted(customer_id);
    if (!c) return {};
    return {.name = c->name,
            .billing_address = c->billing_address,
            .shipping_address = c->shipping_address,
            .tax_number = c->tax_number,
            .state = c->state,
            .phone = c->phone};
}

// Products and units by id, each read once per document.
class Catalogue {
public:
    explicit Catalogue(Session& session) : session_(session) {}
    const Product* product(std::int64_t id) {
        auto it = products_.find(id);
        if (it == products_.end()) {
            it = products_.emplace(id, ProductRepository(session_).get_including_deleted(id)).first;
        }
        return it->second ? &*it->second : nullptr;
    }
    std::optional<QString> unit_symbol(const Product* p) {
        if (p == nullptr) return std::nullopt;
        auto it = units_.find(p->unit_id);
        if (it == units_.end()) {
            it = units_.emplace(p->unit_id, BaseRepository<Unit>(session_).get_by_id(p->unit_id))
                     .first;
        }
        if (!it->second) return std::nullopt;
        return it->second->symbol;
    }

private:
    Session& session_;
    std::map<std::int64_t, std::optional<Product>> products_;
    std::map<std::int64_t, std::optional<Unit>> units_;
};

template <class Item>
PrintedLine printed_line(Catalogue& catalogue, const Item& item) {
    const Product* p = catalogue.product(item.product_id);
    PrintedLine line;
    if (p != nullptr) {
        line.product_name = p->name;
        line.hsn_code = p->hsn_code;
    }
    line.unit_symbol = catalogue.unit_symbol(p);
    line.description = item.description;
    line.quantity = item.quantity;
    line.unit_price = item.unit_price;
    line.discount_percent = item.discount_percent;
    line.total_amount = item.total_amount;
    line.tax_rate_percent = item.tax_rate_percent;
    return line;
}

bool has_text(const std::optional<QString>& value) {
    return value && !value->trimmed().isEmpty();
}

// The company's default bank account, else its first active one.
std::optional<PrintedBank> printed_bank(Session& session, std::int64_t company_id) {
    const BankAccountRepository banks(session);
    auto account = banks.get_default_bank(company_id);
    if (!account || !account->is_active) account = banks.get_first_active(company_id);
    if (!account) return std::nullopt;
    return PrintedBank{.bank_name = account->bank_name,
                       .account_number = account->account_number,
                       .branch = account->branch,
                       .ifsc_swift_code = account->ifsc_swift_code};
}

// An invoice raised from a quotation names it in its reference as
// "Quote: <number>"; any other reference is the customer's order.
constexpr QStringView QUOTE_PREFIX = u"Quote: ";

}  // namespace

std::vector<PrintedTaxRow> tax_summary_rows(const std::vector<PrintedLine>& lines) {
    using Key = std::tuple<QString, Decimal, Decimal, Decimal, Decimal>;
    std::map<Key, PrintedTaxRow> rows;
    for (const auto& l : lines) {
        const QString hsn = has_text(l.hsn_code) ? l.hsn_code->trimmed() : QStringLiteral("-");
        // Rates compared at their stored scale: 9 and 9.000 are one rate.
        const Key key{hsn, l.cgst_percent.quantize(3), l.sgst_percent.quantize(3),
                      l.igst_percent.quantize(3), l.cess_percent.quantize(3)};
        auto [it, added] = rows.try_emplace(key);
        PrintedTaxRow& row = it->second;
        if (added) {
            row.hsn_code = hsn;
            row.cgst_percent = l.cgst_percent;
            row.sgst_percent = l.sgst_percent;
            row.igst_percent = l.igst_percent;
            row.cess_percent = l.cess_percent;
        }
        row.taxable_amount += l.taxable_amount;
        row.cgst_amount += l.cgst_amount;
        row.sgst_amount += l.sgst_amount;
        row.igst_amount += l.igst_amount;
        row.cess_amount += l.cess_amount;
    }
    std::vector<PrintedTaxRow> out;
    out.reserve(rows.size());
    for (auto& [key, row] : rows) out.push_back(std::move(row));
    return out;
}

DocumentPrintData load_invoice_print_data(Session& session, const SalesInvoice& invoice,
                                          const Company& company) {
    DocumentPrintData data;
    data.kind = PrintedDocumentKind::TAX_INVOICE;
    data.company = printed_company(company);
    data.buyer = printed_buyer(session, invoice.customer_id);
    data.number = invoice.invoice_number;
    data.date = invoice.invoice_date;
    data.due_date = invoice.due_date;
    data.is_interstate = invoice.is_interstate;
    if (has_text(invoice.place_of_supply))
        data.place_of_supply = invoice.place_of_supply->trimmed();
    if (has_text(invoice.reference_number) &&
        invoice.reference_number->trimmed().startsWith(QUOTE_PREFIX)) {
        const QString quotation =
            invoice.reference_number->trimmed().mid(QUOTE_PREFIX.size()).trimmed();
        if (!quotation.isEmpty()) data.quotation_number = quotation;
    } else {
        data.reference_number = invoice.reference_number;
    }

    Catalogue catalogue(session);
    for (const auto& item : SalesInvoiceRepository(session).get_items(invoice.id)) {
        PrintedLine line = printed_line(catalogue, item);
        if (has_text(item.hsn_code)) line.hsn_code = item.hsn_code;
        line.taxable_amount = item.taxable_amount;
        line.cgst_percent = item.cgst_percent;
        line.cgst_amount = item.cgst_amount;
        line.sgst_percent = item.sgst_percent;
        line.sgst_amount = item.sgst_amount;
        line.igst_percent = item.igst_percent;
        line.igst_amount = item.igst_amount;
        line.cess_percent = item.cess_percent;
        line.cess_amount = item.cess_amount;
        data.lines.push_back(std::move(line));
    }
    data.totals = {.taxable_amount = invoice.taxable_amount,
                   .cgst_amount = invoice.cgst_amount,
                   .sgst_amount = invoice.sgst_amount,
                   .igst_amount = invoice.igst_amount,
                   .cess_amount = invoice.cess_amount,
                   .total_tax = invoice.total_tax,
                   .round_off = invoice.round_off,
                   .total_amount = invoice.total_amount};
    data.bank = printed_bank(session, invoice.company_id);
    return data;
}

DocumentPrintData load_quotation_print_data(Session& session, const Quotation& quotation,
                                            const Company& company) {
    DocumentPrintData data;
    data.kind = PrintedDocumentKind::QUOTATION;
    data.company = printed_company(company);
    data.buyer = printed_buyer(session, quotation.customer_id);
    data.number = quotation.quotation_number;
    data.date = quotation.quotation_date;
    data.valid_until = quotation.valid_until;
    data.status = quotation.status;
    data.terms_conditions = quotation.terms_conditions;

    Catalogue catalogue(session);
    Decimal taxable_sum;
    for (const auto& item : QuotationRepository(session).get_items(quotation.id)) {
        PrintedLine line = printed_line(catalogue, item);
        // The offer does not store its taxable amounts: worked out as the lines were.
        line.taxable_amount = (item.quantity * item.unit_price).quantize(4) - item.discount_amount;
        taxable_sum += line.taxable_amount;
        data.lines.push_back(std::move(line));
    }
    // The offer's total is in whole rupees: the difference is shown so that the
    // figures add up.
    data.totals = {.taxable_amount = taxable_sum,
                   .total_tax = quotation.tax_amount,
                   .round_off = quotation.total_amount - taxable_sum - quotation.tax_amount,
                   .total_amount = quotation.total_amount};
    return data;
}

}  // namespace orv
