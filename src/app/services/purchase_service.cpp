#include "app/services/purchase_service.h"

#include "app/database/queries/party_queries.h"
#include "app/database/record_mapping.h"
#include "app/services/audit_trail.h"
#include "app/services/gst_state_codes.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

Decimal purchase_price(const Product& p) {
    return p.purchase_price;
}

}  // namespace

PurchaseInvoice PurchaseService::create_purchase_invoice(std::int64_t company_id,
                                                         const NewPurchaseInvoice& data) {
    // The document's reads (party, year, products, accounts) join the unit.
    WriteUnit unit(session_);
    const auto supplier_row = parties_.suppliers().get_by_id(data.supplier_id);
    if (!supplier_row || supplier_row->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Supplier with ID %1 not found.").arg(data.supplier_id));
    }
    const Supplier supplier = *supplier_row;
    if (data.items.empty()) throw ValidationError("Purchase bill must contain at least one item.");
    support_.require_year(company_id, data.financial_year_id, data.bill_date);
    support_.inventory().require_warehouse(company_id, data.warehouse_id);
    // Stored as typed, without blanks around it; blank is no number.
    std::optional<QString> vendor_number;
    if (data.vendor_invoice_number && !data.vendor_invoice_number->trimmed().isEmpty()) {
        vendor_number = data.vendor_invoice_number->trimmed();
        require_new_vendor_invoice(company_id, supplier, data.financial_year_id, *vendor_number);
    }

    const std::vector<BuiltLine> built =
        support_.build_lines(company_id, data.items, data.is_interstate, purchase_price);
    std::vector<ComputedLine> lines;
    for (const auto& b : built) lines.push_back(b.line);
    const DocumentTotals t = DocumentCalculator::totals(lines);

    const Account purchases = support_.standard_account(company_id, "PUR01");
    TaxAccounts taxes = support_.tax_accounts(company_id, t, false);

    support_.add_cess_account(taxes, company_id, t);
    const std::int64_t terms = supplier.credit_terms_days > 0 ? supplier.credit_terms_days : 30;

    PurchaseInvoice bill;
    bill.company_id = company_id;
    bill.financial_year_id = data.financial_year_id;
    bill.bill_number =
        numbering_.get_next_number(company_id, "Purchase Invoice", data.financial_year_id);
    bill.vendor_invoice_number = vendor_number;
    bill.bill_date = data.bill_date;
    bill.due_date = data.due_date.value_or(data.bill_date.add_days(terms));
    bill.supplier_id = supplier.id;
    bill.warehouse_id = data.warehouse_id;
    bill.is_interstate = data.is_interstate;
    fill_totals(bill, t);
    bill.status = QStringLiteral("Confirmed");
    bill.payment_status = QStringLiteral("Unpaid");
    bill.notes = data.notes;
    bill.created_by_user_id = data.user_id;
    bills_.add(bill);

    for (const auto& b : built) {
        PurchaseInvoiceItem item;
        item.invoice_id = bill.id;
        fill_item(item, b);
        insert_record(session_, item);
    }
    const QString narration =
        QStringLiteral("Purchase bill %1 from %2").arg(bill.bill_number, supplier.name);
    for (const auto& b : built) {
        if (b.product.is_service) continue;
        // Stock is valued at its net cost: the taxable amount over the quantity.
        const Decimal net_rate =
            b.line.taxable.divide(b.line.quantity).quantize(4, Rounding::HALF_UP);
        support_.inventory().record_stock_movement(
            company_id, {.financial_year_id = data.financial_year_id,
                         .product_id = b.product.id,
                         .warehouse_id = data.warehouse_id,
                         .transaction_date = data.bill_date,
                         .transaction_type = QStringLiteral("Purchase In"),
                         .voucher_type = QStringLiteral("Purchase Invoice"),
                         .quantity_in = b.line.quantity,
                         .unit_rate = net_rate,
                         .voucher_id = bill.id,
                         .reference_number = bill.bill_number,
                         .narration = narration,
                         .user_id = data.user_id});
        support_.inventory().products().set_purchase_price(b.product.id, b.line.unit_price,
                                                           Clock::current()->now_utc());
    }

    const Account supplier_account = parties_.supplier_account(supplier);
    const QString num = bill.bill_number;
    std::vector<JournalLineInput> jl;
    jl.push_back({.account_id = purchases.id,
                  .debit = t.taxable_amount,
                  .narration = QStringLiteral("Purchase expense for %1").arg(num)});
    DocumentSupport::append_tax_lines(jl, taxes, t, num);
    jl.push_back({.account_id = supplier_account.id,
                  .credit = t.total_amount,
                  .narration = QStringLiteral("Purchase Bill %1").arg(num),
                  .party_type = QStringLiteral("Supplier"),
                  .party_id = supplier.id});
    DocumentSupport::append_round_off(jl, taxes, t, num);
    // The voucher carries the bill's own number: bills stay consecutive.
    const JournalEntry entry = support_.accounting().post_journal_entry(
        company_id, data.financial_year_id, data.bill_date, QStringLiteral("Purchase Invoice"), jl,
        num, QStringLiteral("Purchase Bill %1 from %2").arg(num, supplier.name), num);
    bill.journal_entry_id = entry.id;
    bills_.set_journal_entry(bill.id, entry.id);
    log_audit(
        session_,
        {.action = "Create",
         .module = "Purchases",
         .record_id = QString::number(bill.id),
         .details =
             QStringLiteral("Generated Bill %1 (Total: %2)").arg(num, t.total_amount.to_qstring()),
         .user = QStringLiteral("System")});
    unit.commit();
    return bill;
}

void PurchaseService::require_new_vendor_invoice(std::int64_t company_id, const Supplier& supplier,
                                                 std::int64_t financial_year_id,
                                                 const QString& number) {
    const auto earlier =
        bills_.find_by_vendor_invoice(company_id, supplier.id, financial_year_id, number);
    if (!earlier) return;
    throw ValidationError(
        QStringLiteral("Vendor invoice '%1' of %2 has already been entered as Bill %3 dated %4.")
            .arg(number, supplier.name, earlier->bill_number, format_date(earlier->bill_date)));
}

bool PurchaseService::is_interstate(const Company& company, const Supplier& supplier) {
    const auto ours = gst_state_code(company.tax_identifier, company.state);
    const auto theirs = gst_state_code(supplier.tax_number, supplier.state);
    if (ours && theirs) return *ours != *theirs;
    return SalesService::is_interstate(company.state, supplier.state);
}

std::vector<PurchaseService::ListedBill> PurchaseService::list_bills(std::int64_t company_id) {
    // Every supplier's name, deleted ones too: their bills stay listed.
    const std::map<std::int64_t, QString> names = PartyQueries(session_).supplier_names(company_id);
    std::vector<ListedBill> out;
    for (auto& bill : bills_.get_all(company_id, 0, -1, QStringLiteral("bill_date"), false)) {
        const auto it = names.find(bill.supplier_id);
        QString name = it == names.end() ? QString() : it->second;
        out.push_back({std::move(bill), std::move(name)});
    }
    return out;
}

std::optional<PurchaseInvoice> PurchaseService::find_bill(std::int64_t company_id,
                                                          std::int64_t bill_id) {
    auto bill = bills_.get_by_id(bill_id);
    if (!bill || bill->company_id != company_id) return std::nullopt;
    return bill;
}

void PurchaseService::cancel_purchase_invoice(std::int64_t company_id, std::int64_t bill_id,
                                              std::optional<std::int64_t> user_id) {
    WriteUnit unit(session_);
    auto bill = bills_.get_by_id(bill_id);
    if (!bill || bill->company_id != company_id) {
        throw ValidationError(QStringLiteral("Purchase bill ID %1 not found.").arg(bill_id));
    }
    if (bill->paid_amount.sign() > 0) {
        throw ValidationError(
            QStringLiteral("Bill %1 cannot be deleted: %2 has already been paid against it.")
                .arg(bill->bill_number, bill->paid_amount.to_qstring()));
    }
    const Date today = Clock::current()->today();
    const FinancialYear fy = support_.year_containing(company_id, today);
    QString note_number;
    if (bill->journal_entry_id) {
        const JournalEntry note = support_.post_reversal(
            company_id, *bill->journal_entry_id, today, QStringLiteral("Debit Note"),
            bill->bill_number,
            QStringLiteral("Cancellation of Purchase Bill %1").arg(bill->bill_number));
        note_number = note.entry_number;
    }
    support_.reverse_stock(
        company_id, QStringLiteral("Purchase Invoice"), bill->id, fy.id, today,
        QStringLiteral("Purchase Return Out"), QStringLiteral("Debit Note"), bill->bill_number,
        QStringLiteral("Cancellation of purchase bill %1").arg(bill->bill_number), user_id);
    bills_.mark_cancelled(bill->id, Clock::current()->now_utc());
    log_audit(session_, {.action = "Delete",
                         .module = "Purchases",
                         .record_id = QString::number(bill->id),
                         .details = QStringLiteral("Cancelled Bill %1 (Debit Note %2)")
                                        .arg(bill->bill_number, note_number),
                         .user = support_.user_name(user_id)});
    unit.commit();
}

}  // namespace orv
