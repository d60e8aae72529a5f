/*
 * Computes the financial statements and dashboard figures from ledger sums fetched on each call.
 * Each statement reads the posted debits and credits per account for its range, walks the
 * company's ledger accounts, and sorts non-zero balances into rows and totals by each account's
 * nature. The profit and loss and the balance sheet can also fold in stock values from the
 * InventoryService held in inventory_. The dashboard combines many single-figure queries with
 * monthly_totals. Every total starts from an explicit four-place zero.
 */
#include "app/services/report_service.h"

#include "app/database/queries/catalogue_queries.h"
#include "app/database/queries/dashboard_queries.h"
#include "app/database/queries/ledger_queries.h"
#include "app/database/queries/stock_queries.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/services/accounting_service.h"
#include "app/services/party_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

Decimal zero() {
    return Decimal::parse("0.0000");
}

Date month_start(const Date& d) {
    // Example: 17 Jul 2026 gives 1 Jul 2026.
    return Date(d.year(), d.month(), 1);
}

// The accounts of the direct income and expense groups (sales, purchases and
// what goes with them) belong to the trading section.
bool is_trading_account(const LedgerAccount& a, bool income) {
    // The match is on group_sub_type: an income account qualifies only as "Sales Income", an
    // expense account only as "Purchase Expense".
    return a.group_sub_type ==
           (income ? QLatin1String("Sales Income") : QLatin1String("Purchase Expense"));
}

}  // namespace

TrialBalance ReportService::get_trial_balance(std::int64_t company_id,
                                              std::optional<Date> as_of_date) {
    TrialBalance tb;
    tb.as_of_date = as_of_date.value_or(Clock::current()->today());
    tb.total_debit = zero();
    tb.total_credit = zero();
    tb.opening_difference = zero();
    // The range has no start, so the sums cover every posting up to and including the as-of date.
    const auto sums = posted_sums_by_account(session_, company_id, std::nullopt, tb.as_of_date);
    for (const auto& a : ledger_accounts(session_, company_id)) {
        Decimal debit = a.opening_debit, credit = a.opening_credit;
        // This is added before the zero-balance check below, so an account that nets to nothing
        // still contributes its opening balance here.
        tb.opening_difference += a.opening_debit - a.opening_credit;
        if (const auto it = sums.find(a.id); it != sums.end()) {
            debit += it->second.debit;
            credit += it->second.credit;
        }
        // An account with no nature is shown as an Asset.
        TrialBalanceRow row{
            a.id, a.code, a.name, a.group, a.nature.isEmpty() ? "Asset" : a.nature, zero(), zero()};
        // Each account is netted to one side. For example, opening debit 100 and posted credit 30
        // give a debit of 70. An account netting to exactly zero is left out of the rows and the
        // totals.
        if (debit > credit) {
            row.debit = debit - credit;
        } else if (credit > debit) {
            row.credit = credit - debit;
        } else {
            continue;
        }
        tb.total_debit += row.debit;
        tb.total_credit += row.credit;
        tb.rows.push_back(row);
    }
    // Equality is exact; difference is always non-negative, whichever side is larger.
    tb.is_balanced = tb.total_debit == tb.total_credit;
    tb.difference = (tb.total_debit - tb.total_credit).abs();
    return tb;
}

ProfitAndLoss ReportService::get_profit_and_loss(std::int64_t company_id, const Date& start_date,
                                                 const Date& end_date, StockInStatements stock) {
    // Equal dates pass, giving a one-day period.
    if (start_date > end_date) {
        throw ValidationError(QStringLiteral("The period starts on %1, after its end on %2: choose "
                                             "a start date on or before the end date.")
                                  .arg(format_date(start_date), format_date(end_date)));
    }
    ProfitAndLoss pl;
    pl.start_date = start_date;
    pl.end_date = end_date;
    pl.total_income = zero();
    pl.total_expense = zero();
    const bool with_stock = stock == StockInStatements::INCLUDED;
    if (with_stock) {
        TradingAccount t;
        t.sales = t.purchases = zero();
        // Stock brought into the period: what was on hand the day before it
        // began, and opening stock entered with products inside it (it posts no
        // voucher, so it is no purchase).
        t.opening_stock = inventory_.stock_value_at(company_id, start_date.add_days(-1)) +
                          opening_stock_rows_value(session_, company_id, start_date, end_date);
        t.closing_stock = inventory_.stock_value_at(company_id, end_date);
        pl.trading = std::move(t);
    }
    // Unlike the trial balance, only postings inside the period count; openings do not enter the
    // profit and loss.
    const auto sums = posted_sums_by_account(session_, company_id, start_date, end_date);
    for (const auto& a : ledger_accounts(session_, company_id)) {
        const bool income = a.nature == QLatin1String("Income");
        // Only Income and Expense accounts count, and only those with postings in the period. A
        // negative amount, such as returns exceeding sales, is kept as a row.
        if (!income && a.nature != QLatin1String("Expense")) continue;
        const auto it = sums.find(a.id);
        if (it == sums.end()) continue;
        const Decimal amount =
            income ? it->second.credit - it->second.debit : it->second.debit - it->second.credit;
        if (amount.is_zero()) continue;
        StatementRow row{a.id, a.code, a.name, a.group, amount};
        // Without stock, sales and purchase accounts fall through to the ordinary income and
        // expense rows.
        if (with_stock && is_trading_account(a, income)) {
            auto& t = *pl.trading;
            (income ? t.sales_rows : t.purchase_rows).push_back(row);
            (income ? t.sales : t.purchases) += amount;
        } else if (income) {
            pl.income_rows.push_back(row);
            pl.total_income += amount;
        } else {
            pl.expense_rows.push_back(row);
            pl.total_expense += amount;
        }
    }
    // With stock: opening 1000, purchases 5000 and closing 1500 give a cost of 4500; sales of 7000
    // give a gross profit of 2500. Other income of 200 and expenses of 800 give -600, so the net
    // profit is 1900.
    pl.net_profit = pl.total_income - pl.total_expense;
    if (with_stock) {
        auto& t = *pl.trading;
        t.cost_of_goods_sold = t.opening_stock + t.purchases - t.closing_stock;
        t.gross_profit = t.sales - t.cost_of_goods_sold;
        pl.net_profit += t.gross_profit;
    }
    // A net of exactly zero counts as a profit.
    pl.is_profit = pl.net_profit.sign() >= 0;
    return pl;
}

BalanceSheet ReportService::get_balance_sheet(std::int64_t company_id,
                                              std::optional<Date> as_of_date,
                                              StockInStatements stock) {
    BalanceSheet bs;
    bs.as_of_date = as_of_date.value_or(Clock::current()->today());
    bs.total_assets = bs.total_liabilities = bs.total_equity = bs.current_period_profit = zero();
    bs.opening_difference = zero();
    const auto sums = posted_sums_by_account(session_, company_id, std::nullopt, bs.as_of_date);
    for (const auto& a : ledger_accounts(session_, company_id)) {
        Decimal debit, credit;
        if (const auto it = sums.find(a.id); it != sums.end()) {
            debit = it->second.debit;
            credit = it->second.credit;
        }
        // Income and expense accounts give no rows; their posted sums, without any opening
        // balance, go into the period's profit.
        if (a.nature == QLatin1String("Income")) {
            bs.current_period_profit += credit - debit;
            continue;
        }
        if (a.nature == QLatin1String("Expense")) {
            bs.current_period_profit -= debit - credit;
            continue;
        }
        const bool asset = a.nature == QLatin1String("Asset");
        // Only Asset, Liability and Equity openings count toward opening_difference, matching the
        // rows shown.
        if (asset || a.nature == QLatin1String("Liability") ||
            a.nature == QLatin1String("Equity")) {
            bs.opening_difference += a.opening_debit - a.opening_credit;
        }
        // Assets are measured debit-positive; liabilities and equity credit-positive. For example,
        // a liability with opening credit 500 and posted debit 200 shows 300.
        const Decimal amount = asset ? (a.opening_debit - a.opening_credit) + (debit - credit)
                                     : (a.opening_credit - a.opening_debit) + (credit - debit);
        if (amount.is_zero()) continue;
        StatementRow row{a.id, a.code, a.name, a.group, amount};
        if (asset) {
            bs.asset_rows.push_back(row);
            bs.total_assets += amount;
        } else if (a.nature == QLatin1String("Liability")) {
            bs.liability_rows.push_back(row);
            bs.total_liabilities += amount;
        } else if (a.nature == QLatin1String("Equity")) {
            bs.equity_rows.push_back(row);
            bs.total_equity += amount;
        }
    }
    // Example: closing stock 1500 and opening rows 400 add 1500 to assets, 1100 to the profit and
    // 400 to opening_difference.
    if (stock == StockInStatements::INCLUDED) {
        // Goods on hand are an asset, and what they add to the profit is their
        // value less that of the opening stock entered with products: that
        // entry has no counterpart in the books, like an opening balance.
        const Decimal closing = inventory_.stock_value_at(company_id, bs.as_of_date);
        const Decimal opening_rows =
            opening_stock_rows_value(session_, company_id, std::nullopt, bs.as_of_date);
        bs.closing_stock = closing;
        bs.total_assets += closing;
        bs.current_period_profit += closing - opening_rows;
        bs.opening_difference += opening_rows;
    }
    bs.total_equity_and_liabilities =
        bs.total_liabilities + bs.total_equity + bs.current_period_profit;
    // The comparison is exact, including the period's profit on the liabilities side.
    bs.is_balanced = bs.total_assets == bs.total_equity_and_liabilities;
    return bs;
}

StockValuationReport ReportService::get_stock_valuation_report(std::int64_t company_id,
                                                               std::optional<Date> as_of_date) {
    StockValuationReport r;
    r.as_of_date = as_of_date;
    r.total_valuation = zero();
    const auto units = unit_symbols(session_, company_id);
    // At a date: the statements' own figures (deleted products may have held
    // stock then). Otherwise every movement counts, future-dated ones too.
    const auto kept = as_of_date ? inventory_.states_at(company_id, *as_of_date)
                                 : inventory_.kept_states(company_id);
    for (const auto& product : stocked_products(session_, company_id, as_of_date.has_value())) {
        const auto it = kept.find(product.id);
        // A product with no kept state counts as empty at a date. Without a date, its average is
        // rebuilt from its whole history.
        const WeightedAverage state =
            it != kept.end() ? it->second
            : as_of_date     ? WeightedAverage{}
                             : inventory_.full_weighted_average(company_id, product.id);
        const StockValuation v = state.result();
        // The quantity is rounded to four places before the sign test, so only a shortfall visible
        // at that scale is listed. The list holds the shortfall as a positive figure: -2.5 becomes
        // 2.5.
        if (as_of_date && state.quantity.quantize(4).sign() < 0) {
            const auto unit = units.find(product.unit_id);
            r.sold_beyond_stock.push_back({product.id,
                                           product.sku,
                                           product.name,
                                           unit != units.end() ? unit->second : QString(),
                                           -state.quantity.quantize(4),
                                           {},
                                           std::nullopt});
        }
        // A product with neither a positive quantity nor a positive value gets no row, so an
        // oversold product can appear in sold_beyond_stock but not in rows.
        if (!(v.quantity.sign() > 0 || v.total_value.sign() > 0)) continue;
        const auto unit = units.find(product.unit_id);
        r.rows.push_back({product.id, product.sku, product.name,
                          unit != units.end() ? unit->second : QString(), v.quantity, v.unit_rate,
                          v.total_value, product.selling_price,
                          (v.quantity * product.selling_price).quantize(4, Rounding::HALF_UP)});
        r.total_valuation += v.total_value;
    }
    // Counts the valued rows, not every product scanned.
    r.product_count = std::int64_t(r.rows.size());
    // Without a date, the per-product list built above is replaced wholesale by the inventory's
    // own oversold list.
    if (!as_of_date) r.sold_beyond_stock = inventory_.get_oversold_products(company_id);
    return r;
}

std::vector<MonthlyTotal> ReportService::monthly_totals(std::int64_t company_id,
                                                        const Date& in_month) {
    std::vector<MonthlyTotal> out;
    const Date last = month_start(in_month);
    // Always six entries, oldest first. For example, 17 Jul 2026 gives Feb to Jul 2026, and
    // February runs from 1 Feb to 28 Feb, one month less a day.
    for (int i = 5; i >= 0; --i) {
        const Date start = last.add_months(-i);
        const Date end = start.add_months(1).add_days(-1);
        out.push_back({start, format_date(start, "%b %Y"),
                       sales_total_between(session_, company_id, start, end),
                       purchases_total_between(session_, company_id, start, end)});
    }
    return out;
}

DashboardKpis ReportService::get_dashboard_kpis(std::int64_t company_id) {
    DashboardKpis k;
    const Date today = Clock::current()->today();
    k.today_sales = sales_total_on(session_, company_id, today);
    k.today_purchases = purchases_total_on(session_, company_id, today);
    k.today_receipts = receipts_total_on(session_, company_id, today);
    k.today_payments = payments_total_on(session_, company_id, today);

    // The year the company works in (its current one), else the one holding today.
    const FinancialYearRepository years(session_);
    auto fy = years.get_current_fy(company_id);
    // When neither year is found, both year totals are zero.
    if (!fy) fy = years.get_containing(company_id, today);
    if (fy) {
        k.total_sales_fy = sales_total_between(session_, company_id, fy->start_date, fy->end_date);
        k.total_purchases_fy =
            purchases_total_between(session_, company_id, fy->start_date, fy->end_date);
    } else {
        k.total_sales_fy = k.total_purchases_fy = zero();
    }
    k.monthly = monthly_totals(company_id, today);
    // The loop always yields six entries, so back() is the month holding today.
    k.month_sales = k.monthly.back().sales;
    k.month_purchases = k.monthly.back().purchases;

    // All-time profit from the income and expense accounts.
    k.net_profit = zero();
    // Any nature other than Income is taken as an expense and subtracted as debit less credit.
    for (const auto& sums : income_and_expense_sums(session_, company_id)) {
        k.net_profit += sums.nature == QLatin1String("Income") ? sums.credit - sums.debit
                                                               : -(sums.debit - sums.credit);
    }
    k.is_profitable = k.net_profit.sign() >= 0;

    k.outstanding_receivables = open_sales_balance(session_, company_id);
    // The totals add what is left of the parties' opening balances to their open documents.
    PartyService parties(session_);
    // Receivables start from the open invoices' balances, then add each customer's opening_due.
    // Payables do the same with bills and suppliers.
    k.total_receivable = k.outstanding_receivables;
    for (const auto& entry : parties.ledger_figures_by_customer(company_id)) {
        k.total_receivable += entry.second.opening_due;
    }
    k.outstanding_payables = open_purchase_balance(session_, company_id);
    k.total_payable = k.outstanding_payables;
    for (const auto& entry : parties.ledger_figures_by_supplier(company_id)) {
        k.total_payable += entry.second.opening_due;
    }

    AccountingService accounting(session_);
    // The cash balance is that of the account coded CASH01; a company without one shows zero.
    const auto cash = accounting.accounts().get_by_code(company_id, QStringLiteral("CASH01"));
    k.cash_balance = cash ? accounting.net_balance(*cash) : zero();
    k.bank_balance = bank_balance_total(session_, company_id);
    k.total_cash_and_bank = k.cash_balance + k.bank_balance;
    k.stock_valuation = inventory_.total_stock_value(company_id);
    // inventory_valuation and low_stock_items_count repeat the fields set just before them.
    k.inventory_valuation = k.stock_valuation;
    k.low_stock_count = inventory_.count_low_stock_products(company_id);
    k.low_stock_items_count = k.low_stock_count;
    k.oversold_count = inventory_.count_oversold_products(company_id);
    k.overdue_invoices_count = overdue_sales_invoice_count(session_, company_id, today);
    k.pending_bills_count = unpaid_bill_count(session_, company_id);
    return k;
}

}  // namespace orv
