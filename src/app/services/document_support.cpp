#include "app/services/document_support.h"

#include "app/database/repositories/financial_year_repository.h"
#include "app/database/repositories/stock_ledger_repository.h"
#include "app/database/repositories/user_repository.h"
#include "app/services/financial_year_rules.h"
#include "app/services/taxation_service.h"
#include "app/services/validation_error.h"
#include "app/utils/formatters.h"

namespace orv {

FinancialYear DocumentSupport::require_year(std::int64_t company_id, std::int64_t financial_year_id,
                                            const Date& date) {
    const auto fy = FinancialYearRepository(session_).get_by_id(financial_year_id);
    if (!fy || fy->company_id != company_id) {
        throw ValidationError("The financial year does not belong to this company.");
    }
    if (date < fy->start_date || date > fy->end_date) {
        throw ValidationError(
            QStringLiteral("The date %1 is outside the financial year '%2' (%3 to %4).")
                .arg(format_date(date), fy->name, format_date(fy->start_date),
                     format_date(fy->end_date)));
    }
    require_open_year(*fy, date);
    return *fy;
}

FinancialYear DocumentSupport::year_containing(std::int64_t company_id, const Date& date) {
    const auto fy = FinancialYearRepository(session_).get_latest_containing(company_id, date);
    if (!fy) {
        throw ValidationError(
            QStringLiteral("No financial year of this company includes %1. Create that financial "
                           "year first.")
                .arg(format_date(date)));
    }
    require_open_year(*fy, date);
    return *fy;
}

Account DocumentSupport::standard_account(std::int64_t company_id, const QString& code) {
    const auto account = accounting_.accounts().get_by_code(company_id, code);
    if (!account) {
        throw ValidationError(
            QStringLiteral("The account %1 is missing from the chart of accounts.").arg(code));
    }
    return *account;
}

Account DocumentSupport::cess_account(std::int64_t company_id, bool output) {
    const auto group =
        accounting_.groups().get_by_name(company_id, QStringLiteral("Duties & Taxes"));
    if (!group) {
        throw ValidationError("The group 'Duties & Taxes' is missing from the chart of accounts.");
    }
    return accounting_._get_or_create_account(
        company_id, output ? QStringLiteral("CESS_OUT") : QStringLiteral("CESS_IN"),
        output ? QStringLiteral("Output Cess") : QStringLiteral("Input Cess"), group->id, true);
}

TaxAccounts DocumentSupport::tax_accounts(std::int64_t company_id, const DocumentTotals& t,
                                          bool output) {
    TaxAccounts a;
    a.output = output;
    const QString side = output ? QStringLiteral("_OUT") : QStringLiteral("_IN");
    if (t.cgst_amount.sign() > 0) a.cgst = standard_account(company_id, "CGST" + side);
    if (t.sgst_amount.sign() > 0) a.sgst = standard_account(company_id, "SGST" + side);
    if (t.igst_amount.sign() > 0) a.igst = standard_account(company_id, "IGST" + side);
    if (!t.round_off.is_zero()) a.round = standard_account(company_id, "ROUND01");
    return a;
}

void DocumentSupport::add_cess_account(TaxAccounts& accounts, std::int64_t company_id,
                                       const DocumentTotals& t) {
    if (t.cess_amount.sign() > 0) accounts.cess = cess_account(company_id, accounts.output);
}

void DocumentSupport::append_tax_lines(std::vector<JournalLineInput>& lines,
                                       const TaxAccounts& accounts, const DocumentTotals& t,
                                       const QString& number) {
    const QString side = accounts.output ? QStringLiteral("Output") : QStringLiteral("Input");
    const auto add = [&](const std::optional<Account>& account, const Decimal& amount,
                         const char* tax) {
        if (!account) return;
        JournalLineInput line{.account_id = account->id,
                              .narration = QStringLiteral("%1 %2 on %3").arg(side, tax, number)};
        (accounts.output ? line.credit : line.debit) = amount;
        lines.push_back(line);
    };
    add(accounts.cgst, t.cgst_amount, "CGST");
    add(accounts.sgst, t.sgst_amount, "SGST");
    add(accounts.igst, t.igst_amount, "IGST");
    add(accounts.cess, t.cess_amount, "Cess");
}

void DocumentSupport::append_round_off(std::vector<JournalLineInput>& lines,
                                       const TaxAccounts& accounts, const DocumentTotals& t,
                                       const QString& number) {
    if (!accounts.round) return;
    JournalLineInput line{.account_id = accounts.round->id,
                          .narration = QStringLiteral("Round off on %1").arg(number)};
    const bool positive = t.round_off.sign() > 0;
    (positive == accounts.output ? line.credit : line.debit) =
        positive ? t.round_off : -t.round_off;
    lines.push_back(line);
}

JournalEntry DocumentSupport::post_reversal(std::int64_t company_id, std::int64_t entry_id,
                                            const Date& date, const QString& voucher_type,
                                            const QString& reference, const QString& narration) {
    const FinancialYear fy = year_containing(company_id, date);
    std::vector<JournalLineInput> lines;
    for (const auto& l : accounting_.entries().get_lines(entry_id)) {
        lines.push_back({.account_id = l.account_id,
                         .debit = l.credit,
                         .credit = l.debit,
                         .narration = l.narration,
                         .party_type = l.party_type,
                         .party_id = l.party_id});
    }
    return accounting_.post_journal_entry(company_id, fy.id, date, voucher_type, lines, reference,
                                          narration);
}

void DocumentSupport::reverse_stock(std::int64_t company_id, const QString& voucher_type,
                                    std::int64_t voucher_id, std::int64_t financial_year_id,
                                    const Date& date, const QString& transaction_type,
                                    const QString& new_voucher_type, const QString& reference,
                                    const QString& narration, std::optional<std::int64_t> user_id) {
    const auto rows =
        StockLedgerRepository(session_).get_by_voucher(company_id, voucher_type, voucher_id);
    for (const auto& row : rows) {
        // Goods that came in go out with exactly the value they brought; goods
        // that left come back at the cost at which they left, not at the rate
        // written on the row (a sale's row carries the product's price).
        const bool came_in = row.quantity_in.sign() > 0;
        const Decimal cost = came_in ? Decimal() : inventory_.average_cost_before(company_id, row);
        inventory_.record_stock_movement(
            company_id, {.financial_year_id = financial_year_id,
                         .product_id = row.product_id,
                         .warehouse_id = row.warehouse_id,
                         .transaction_date = date,
                         .transaction_type = transaction_type,
                         .voucher_type = new_voucher_type,
                         .quantity_in = row.quantity_out,
                         .quantity_out = row.quantity_in,
                         .unit_rate = came_in ? row.unit_rate : cost,
                         .voucher_id = voucher_id,
                         .reference_number = reference,
                         .narration = narration,
                         .user_id = user_id,
                         .total_value = came_in ? row.total_value : row.quantity_out * cost});
    }
}

std::vector<BuiltLine> DocumentSupport::build_lines(std::int64_t company_id,
                                                    const std::vector<LineInput>& items,
                                                    bool is_interstate,
                                                    Decimal (*default_price)(const Product&)) {
    TaxationService taxation(session_);
    std::vector<BuiltLine> built;
    int n = 0;
    for (const auto& item : items) {
        ++n;
        const auto product = inventory_.products().get_by_id(item.product_id);
        if (!product || product->company_id != company_id) {
            throw ValidationError(QStringLiteral("Product ID %1 not found.").arg(item.product_id));
        }
        std::optional<TaxRate> rate;
        if (product->tax_rate_id)
            rate = taxation.require_tax_rate(company_id, *product->tax_rate_id);
        built.push_back({*product, item.description.value_or(product->name),
                         DocumentCalculator::compute_line(
                             n, item.quantity.value_or(Decimal(1)),
                             item.unit_price.value_or(default_price(*product)),
                             item.discount_percent.value_or(Decimal()), rate, is_interstate)});
    }
    return built;
}

std::optional<QString> DocumentSupport::user_name(std::optional<std::int64_t> user_id) {
    if (!user_id) return std::nullopt;
    const auto name = UserRepository(session_).username_of(*user_id);
    return name ? *name : QString::number(*user_id);
}

}  // namespace orv
