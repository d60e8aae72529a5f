#include "app/services/report_service.h"

#include "app/database/column_types.h"
#include "app/database/models/company.h"
#include "app/database/record_mapping.h"
#include "app/services/accounting_service.h"
#include "app/services/book_check_service.h"
#include "app/services/party_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

Decimal zero() {
    return Decimal::parse("0.0000");
}

Decimal e4(const DbValue& v) {
    return Decimal::from_parts(value_as_int(v).value_or(0), 4);
}

Date month_start(const Date& d) {
    return Date(d.year(), d.month(), 1);
}

}  // namespace

Decimal ReportService::sum_of(const std::string& sql, const DbParams& params) {
    return e4(session_.scalar(sql, params));
}

std::int64_t ReportService::count_of(const std::string& sql, const DbParams& params) {
    return value_as_int(session_.scalar(sql, params)).value_or(0);
}

std::vector<ReportService::AccountInfo> ReportService::accounts(std::int64_t company_id) {
    std::vector<AccountInfo> out;
    session_.for_each(
        "SELECT a.id, a.code, a.name, g.name, g.nature, a.opening_debit, a.opening_credit FROM "
        "accounts a LEFT JOIN account_groups g ON g.id = a.group_id WHERE a.company_id = ? AND "
        "a.is_deleted = 0 ORDER BY a.id",
        {company_id}, [&](const DbRow& r) {
            out.push_back({r.int_at(0), r.text_at(1), r.text_at(2), r.text_at(3), r.text_at(4),
                           decimal_from_db(r[5], 4), decimal_from_db(r[6], 4)});
            return true;
        });
    return out;
}

std::map<std::int64_t, std::pair<Decimal, Decimal>> ReportService::line_sums(
    std::int64_t company_id, std::optional<Date> from, std::optional<Date> to) {
    std::map<std::int64_t, std::pair<Decimal, Decimal>> out;
    auto add = [&out](const DbRow& r) {
        auto& [debit, credit] = out[r.int_at(0)];
        debit += e4(r[1]);
        credit += e4(r[2]);
        return true;
    };
    // Journal lines of live, posted vouchers dated within [a, b].
    auto lines = [&](const Date& a, const Date& b) {
        session_.for_each("SELECT l.account_id, " + exact_sum_sql("l.debit") + ", " +
                              exact_sum_sql("l.credit") +
                              " FROM journal_entries e JOIN journal_lines l ON l.entry_id = e.id "
                              "WHERE e.company_id = ? AND e.is_deleted = 0 AND e.is_posted = 1 AND "
                              "e.entry_date >= ? AND e.entry_date <= ? GROUP BY l.account_id",
                          {company_id, a.to_qstring(), b.to_qstring()}, add);
    };
    auto month_key = [](const Date& d) { return d.to_qstring().left(7); };
    auto last_day = [](const Date& d) {
        return Date(d.year(), d.month(), 1).add_months(1).add_days(-1);
    };

    if (from && to && from->year() == to->year() && from->month() == to->month() &&
        !(from->day() == 1 && *to == last_day(*to))) {
        if (*from <= *to) lines(*from, *to);
        return out;
    }
    // Whole months come from the monthly summary; the ragged ends from the lines.
    std::optional<QString> first_month, last_month;
    if (from) {
        if (from->day() == 1) {
            first_month = month_key(*from);
        } else {
            lines(*from, last_day(*from));
            first_month = month_key(Date(from->year(), from->month(), 1).add_months(1));
        }
    }
    if (to) {
        if (*to == last_day(*to)) {
            last_month = month_key(*to);
        } else {
            lines(Date(to->year(), to->month(), 1), *to);
            last_month = month_key(Date(to->year(), to->month(), 1).add_months(-1));
        }
    }
    std::string sql =
        "SELECT t.account_id, SUM(t.debit_e4), SUM(t.credit_e4) FROM accounts a JOIN "
        "ledger_month_totals t ON t.account_id = a.id WHERE a.company_id = ?";
    DbParams params{company_id};
    if (first_month) {
        sql += " AND t.month >= ?";
        params.push_back(*first_month);
    }
    if (last_month) {
        sql += " AND t.month <= ?";
        params.push_back(*last_month);
    }
    if (!(first_month && last_month && *first_month > *last_month)) {
        session_.for_each(sql + " GROUP BY t.account_id", params, add);
    }
    return out;
}

TrialBalance ReportService::get_trial_balance(std::int64_t company_id,
                                              std::optional<Date> as_of_date) {
    TrialBalance tb;
    tb.as_of_date = as_of_date.value_or(Clock::current()->today());
    tb.total_debit = zero();
    tb.total_credit = zero();
    tb.opening_difference = zero();
    const auto sums = line_sums(company_id, std::nullopt, tb.as_of_date);
    for (const auto& a : accounts(company_id)) {
        Decimal debit = a.opening_debit, credit = a.opening_credit;
        tb.opening_difference += a.opening_debit - a.opening_credit;
        if (const auto it = sums.find(a.id); it != sums.end()) {
            debit += it->second.first;
            credit += it->second.second;
        }
        TrialBalanceRow row{
            a.id, a.code, a.name, a.group, a.nature.isEmpty() ? "Asset" : a.nature, zero(), zero()};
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
    tb.is_balanced = tb.total_debit == tb.total_credit;
    tb.difference = (tb.total_debit - tb.total_credit).abs();
    return tb;
}

ProfitAndLoss ReportService::get_profit_and_loss(std::int64_t company_id, const Date& start_date,
                                                 const Date& end_date) {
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
    const auto sums = line_sums(company_id, start_date, end_date);
    for (const auto& a : accounts(company_id)) {
        const bool income = a.nature == QLatin1String("Income");
        if (!income && a.nature != QLatin1String("Expense")) continue;
        const auto it = sums.find(a.id);
        if (it == sums.end()) continue;
        const Decimal amount =
            income ? it->second.second - it->second.first : it->second.first - it->second.second;
        if (amount.is_zero()) continue;
        StatementRow row{a.id, a.code, a.name, a.group, amount};
        if (income) {
            pl.income_rows.push_back(row);
            pl.total_income += amount;
        } else {
            pl.expense_rows.push_back(row);
            pl.total_expense += amount;
        }
    }
    pl.net_profit = pl.total_income - pl.total_expense;
    pl.is_profit = pl.net_profit.sign() >= 0;
    return pl;
}

BalanceSheet ReportService::get_balance_sheet(std::int64_t company_id,
                                              std::optional<Date> as_of_date) {
    BalanceSheet bs;
    bs.as_of_date = as_of_date.value_or(Clock::current()->today());
    bs.total_assets = bs.total_liabilities = bs.total_equity = bs.current_period_profit = zero();
    bs.opening_difference = zero();
    const auto sums = line_sums(company_id, std::nullopt, bs.as_of_date);
    for (const auto& a : accounts(company_id)) {
        Decimal debit, credit;
        if (const auto it = sums.find(a.id); it != sums.end()) {
            debit = it->second.first;
            credit = it->second.second;
        }
        if (a.nature == QLatin1String("Income")) {
            bs.current_period_profit += credit - debit;
            continue;
        }
        if (a.nature == QLatin1String("Expense")) {
            bs.current_period_profit -= debit - credit;
            continue;
        }
        const bool asset = a.nature == QLatin1String("Asset");
        if (asset || a.nature == QLatin1String("Liability") ||
            a.nature == QLatin1String("Equity")) {
            bs.opening_difference += a.opening_debit - a.opening_credit;
        }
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
    bs.total_equity_and_liabilities =
        bs.total_liabilities + bs.total_equity + bs.current_period_profit;
    bs.is_balanced = bs.total_assets == bs.total_equity_and_liabilities;
    return bs;
}

StockValuationReport ReportService::get_stock_valuation_report(std::int64_t company_id) {
    StockValuationReport r;
    r.total_valuation = zero();
    std::map<std::int64_t, QString> units;
    session_.for_each("SELECT id, symbol FROM units WHERE company_id = ?", {company_id},
                      [&](const DbRow& row) {
                          units[row.int_at(0)] = row.text_at(1);
                          return true;
                      });
    const auto kept = inventory_.kept_states(company_id);
    // Only the columns the report shows: a product row is wide.
    session_.for_each(
        "SELECT id, sku, name, unit_id, selling_price FROM products WHERE company_id = ? AND "
        "is_deleted = 0 AND is_service = 0 ORDER BY id",
        {company_id}, [&](const DbRow& row) {
            const std::int64_t id = row.int_at(0);
            const auto it = kept.find(id);
            const StockValuation v =
                it != kept.end() ? it->second.result()
                                 : inventory_.full_weighted_average(company_id, id).result();
            if (!(v.quantity.sign() > 0 || v.total_value.sign() > 0)) return true;
            const auto unit = units.find(row.int_at(3));
            const Decimal selling_price = decimal_from_db(row[4], 4);
            r.rows.push_back({id, row.text_at(1), row.text_at(2),
                              unit != units.end() ? unit->second : QString(), v.quantity,
                              v.unit_rate, v.total_value, selling_price,
                              (v.quantity * selling_price).quantize(4, Rounding::HALF_UP)});
            r.total_valuation += v.total_value;
            return true;
        });
    r.product_count = std::int64_t(r.rows.size());
    r.sold_beyond_stock = inventory_.get_oversold_products(company_id);
    return r;
}

std::vector<MonthlyTotal> ReportService::monthly_totals(std::int64_t company_id,
                                                        const Date& in_month) {
    std::vector<MonthlyTotal> out;
    const Date last = month_start(in_month);
    for (int i = 5; i >= 0; --i) {
        const Date start = last.add_months(-i);
        const Date end = start.add_months(1).add_days(-1);
        const DbParams params{company_id, start.to_qstring(), end.to_qstring()};
        out.push_back(
            {start, format_date(start, "%b %Y"),
             sum_of("SELECT " + exact_sum_sql("total_amount") +
                        " FROM sales_invoices WHERE company_id = ? AND is_deleted = 0 AND "
                        "invoice_date >= ? AND invoice_date <= ?",
                    params),
             sum_of("SELECT " + exact_sum_sql("total_amount") +
                        " FROM purchase_invoices WHERE company_id = ? AND is_deleted = 0 "
                        "AND bill_date >= ? AND bill_date <= ?",
                    params)});
    }
    return out;
}

DashboardKpis ReportService::get_dashboard_kpis(std::int64_t company_id) {
    DashboardKpis k;
    const Date today = Clock::current()->today();
    const QString t = today.to_qstring();
    const std::string sales_sum = "SELECT " + exact_sum_sql("total_amount") +
                                  " FROM sales_invoices WHERE company_id = ? AND is_deleted = 0";
    const std::string purchase_sum =
        "SELECT " + exact_sum_sql("total_amount") +
        " FROM purchase_invoices WHERE company_id = ? AND is_deleted = 0";
    const std::string pay_sum = "SELECT " + exact_sum_sql("amount") +
                                " FROM payments WHERE company_id = ? AND is_deleted = 0";
    k.today_sales = sum_of(sales_sum + " AND invoice_date = ?", {company_id, t});
    k.today_purchases = sum_of(purchase_sum + " AND bill_date = ?", {company_id, t});
    k.today_receipts =
        sum_of(pay_sum + " AND payment_type = 'Receipt' AND payment_date = ?", {company_id, t});
    k.today_payments =
        sum_of(pay_sum + " AND payment_type = 'Payment' AND payment_date = ?", {company_id, t});

    // The year the company works in (its current one), else the one holding today.
    auto fy = select_first<FinancialYear>(
        session_, "WHERE company_id = ? AND is_current = 1 ORDER BY id LIMIT 1", {company_id});
    if (!fy) {
        fy = select_first<FinancialYear>(
            session_,
            "WHERE company_id = ? AND start_date <= ? AND end_date >= ? ORDER BY id LIMIT 1",
            {company_id, t, t});
    }
    if (fy) {
        const DbParams range{company_id, fy->start_date.to_qstring(), fy->end_date.to_qstring()};
        k.total_sales_fy =
            sum_of(sales_sum + " AND invoice_date >= ? AND invoice_date <= ?", range);
        k.total_purchases_fy =
            sum_of(purchase_sum + " AND bill_date >= ? AND bill_date <= ?", range);
    } else {
        k.total_sales_fy = k.total_purchases_fy = zero();
    }
    k.monthly = monthly_totals(company_id, today);
    k.month_sales = k.monthly.back().sales;
    k.month_purchases = k.monthly.back().purchases;

    // All-time profit: only the income and expense accounts' summary rows are read.
    k.net_profit = zero();
    session_.for_each(
        "SELECT g.nature, SUM(t.debit_e4), SUM(t.credit_e4) FROM accounts a JOIN account_groups g "
        "ON g.id = a.group_id JOIN ledger_month_totals t ON t.account_id = a.id WHERE a.company_id "
        "= ? AND a.is_deleted = 0 AND g.nature IN ('Income', 'Expense') GROUP BY g.nature",
        {company_id}, [&](const DbRow& r) {
            const Decimal debit = e4(r[1]), credit = e4(r[2]);
            k.net_profit +=
                r.text_at(0) == QLatin1String("Income") ? credit - debit : -(debit - credit);
            return true;
        });
    k.is_profitable = k.net_profit.sign() >= 0;

    // Summed per party first, so the database reads the open documents' own index.
    const std::string open =
        " AND balance_due > 0 AND status IN ('Confirmed', 'Partially Paid', 'Overdue')";
    k.outstanding_receivables =
        sum_of("SELECT SUM(t) FROM (SELECT " + exact_sum_sql("balance_due") +
                   " AS t FROM sales_invoices WHERE company_id = ? AND "
                   "is_deleted = 0" +
                   open + " GROUP BY customer_id)",
               {company_id});
    // The totals add what is left of the parties' opening balances to their open documents.
    PartyService parties(session_);
    k.total_receivable = k.outstanding_receivables;
    for (const auto& entry : parties.ledger_figures_by_customer(company_id)) {
        k.total_receivable += entry.second.opening_due;
    }
    k.outstanding_payables = sum_of("SELECT SUM(t) FROM (SELECT " + exact_sum_sql("balance_due") +
                                        " AS t FROM purchase_invoices WHERE company_id = ? AND "
                                        "is_deleted = 0" +
                                        open + " GROUP BY supplier_id)",
                                    {company_id});
    k.total_payable = k.outstanding_payables;
    for (const auto& entry : parties.ledger_figures_by_supplier(company_id)) {
        k.total_payable += entry.second.opening_due;
    }

    AccountingService accounting(session_);
    const auto cash = accounting.accounts().get_by_code(company_id, QStringLiteral("CASH01"));
    k.cash_balance = cash ? accounting.net_balance(*cash) : zero();
    k.bank_balance = sum_of("SELECT " + exact_sum_sql("current_balance") +
                                " FROM bank_accounts WHERE company_id = ? AND is_deleted = 0",
                            {company_id});
    k.total_cash_and_bank = k.cash_balance + k.bank_balance;
    k.stock_valuation = inventory_.total_stock_value(company_id);
    k.inventory_valuation = k.stock_valuation;
    k.low_stock_count = inventory_.count_low_stock_products(company_id);
    k.low_stock_items_count = k.low_stock_count;
    k.oversold_count = inventory_.count_oversold_products(company_id);
    k.overdue_invoices_count = count_of(
        "SELECT count(*) FROM sales_invoices WHERE company_id = ? AND is_deleted = 0 AND "
        "balance_due > 0 AND due_date < ?",
        {company_id, t});
    // Every bill has a due date: the range on it steers the database to the
    // unpaid bills' own index instead of a scan of all bills.
    k.pending_bills_count = count_of(
        "SELECT count(*) FROM purchase_invoices WHERE company_id = ? AND is_deleted = 0 AND "
        "balance_due > 0 AND due_date >= ''",
        {company_id});
    return k;
}

}  // namespace orv
