/*
 * Builds StatementSheet layouts from computed reports: trial balance, profit and loss, balance
 * sheet, stock valuation and tax summary. Each builder fills the titles, period text, page and
 * workbook column titles, a per-column amount flag, the body lines, a separate totals list, and
 * notes for imbalances or left-out items. Amounts become display text here through
 * format_currency, and rows that belong to a ledger account carry its account_id.
 * StatementSheet::printed turns a sheet and the lines currently shown into a PrintedReport,
 * appending the totals and giving each column a width share.
 */
#include "app/services/statement_sheets.h"

#include "app/utils/formatters.h"

namespace orv {
namespace {

const QString DASH = QStringLiteral("-");
const QString OPENING_DIFFERENCE = QStringLiteral("Difference in opening balances");

QString money(const Decimal& amount) {
    return format_currency(amount);
}

// A zero prints as "-", so each account's balance shows on only one of the debit and credit sides.
QString money_or_dash(const Decimal& amount) {
    return amount.is_zero() ? DASH : money(amount);
}

QString as_of(const Date& day) {
    return QStringLiteral("As of %1").arg(format_date(day));
}

QString between(const Date& from, const Date& to) {
    return QStringLiteral("%1 to %2").arg(format_date(from), format_date(to));
}

// Flags every column from first_amount onward as an amount. For example, five columns with
// first_amount 3 give false, false, false, true, true.
std::vector<bool> amounts_from(const QStringList& columns, int first_amount) {
    std::vector<bool> out;
    for (int i = 0; i < columns.size(); ++i) out.push_back(i >= first_amount);
    return out;
}

ReportLine row(QStringList cells) {
    return {std::move(cells), ReportLineKind::ROW};
}

ReportLine total(QStringList cells) {
    return {std::move(cells), ReportLineKind::TOTAL};
}

// Every row fills the five statement columns (section, code, name, group, amount) and keeps its
// account id so the row can be linked to its ledger account.
void add_statement_rows(std::vector<ReportLine>& lines, const QString& section,
                        const std::vector<StatementRow>& rows) {
    for (const auto& r : rows) {
        ReportLine line = row({section, r.code, r.name, r.group, money(r.amount)});
        line.account_id = r.account_id;
        lines.push_back(line);
    }
}

// A sum under the statement's five columns: the label in the name column.
ReportLine statement_total(const QString& label, const Decimal& amount) {
    return total({QString(), QString(), label, QString(), money(amount)});
}

}  // namespace

PrintedReport StatementSheet::printed(const QString& company_name,
                                      const std::vector<ReportLine>& shown) const {
    PrintedReport r;
    r.company_name = company_name;
    r.title = title;
    r.period = period;
    // A column beyond the end of amount_columns counts as not an amount.
    for (int i = 0; i < columns.size(); ++i) {
        const bool amount =
            std::size_t(i) < amount_columns.size() && amount_columns[std::size_t(i)];
        // Names take the room; codes and figures what they need.
        const QString& c = columns[i];
        // Shares are relative widths: amounts 1.3, other columns 1.0, names and "Category" 2.4,
        // codes and "SKU" 0.9. The later test wins, so a title containing both "Name" and "Code"
        // gets 0.9. For example, "Account Code" gets 0.9, "Account Name" 2.4, and "Debit Balance
        // (₹)" 1.3.
        double share = amount ? 1.3 : 1.0;
        if (c.contains(QStringLiteral("Name")) || c == QLatin1String("Category")) share = 2.4;
        if (c.contains(QStringLiteral("Code")) || c == QLatin1String("SKU")) share = 0.9;
        r.columns.push_back({c, share, amount});
    }
    r.lines = shown;
    // Totals are appended only when at least one line is shown, so a search that hides every line
    // prints no totals either.
    if (!shown.empty()) r.lines.insert(r.lines.end(), totals.begin(), totals.end());
    r.notes = notes;
    r.empty_text = empty_text;
    return r;
}

StatementSheet trial_balance_sheet(const TrialBalance& tb) {
    StatementSheet s;
    s.title = QStringLiteral("Trial Balance");
    s.sheet_title = QStringLiteral("Trial Balance");
    s.period = as_of(tb.as_of_date);
    s.columns = {"Account Code", "Account Name", "Group", "Debit Balance (₹)",
                 "Credit Balance (₹)"};
    s.export_columns = {"Code", "Name", "Group", "Debit", "Credit"};
    s.amount_columns = amounts_from(s.columns, 3);
    s.empty_text = QStringLiteral("No account has a balance on this date.");
    for (const auto& r : tb.rows) {
        ReportLine line =
            row({r.code, r.name, r.group_name, money_or_dash(r.debit), money_or_dash(r.credit)});
        line.account_id = r.account_id;
        s.lines.push_back(line);
    }
    // Opening balances have no counterpart in the book: their net goes on the
    // short side so that the printed totals agree on a sound book.
    Decimal shown_debit = tb.total_debit, shown_credit = tb.total_credit;
    // A positive opening difference is added on the credit side and a negative one, negated, on
    // the debit side. For example, a difference of 500 prints "-" under debit and 500 under
    // credit, and raises shown_credit by 500 above tb.total_credit.
    if (!tb.opening_difference.is_zero()) {
        const Decimal to_credit =
            tb.opening_difference.sign() > 0 ? tb.opening_difference : Decimal();
        const Decimal to_debit =
            tb.opening_difference.sign() < 0 ? -tb.opening_difference : Decimal();
        s.totals.push_back(row({QString(), OPENING_DIFFERENCE, QString(), money_or_dash(to_debit),
                                money_or_dash(to_credit)}));
        shown_debit += to_debit;
        shown_credit += to_credit;
    }
    s.totals.push_back(total(
        {QString(), QStringLiteral("Total"), QString(), money(shown_debit), money(shown_credit)}));
    // The note appears only when the book is neither balanced nor balanced apart from its
    // openings; it quotes tb.difference, not the adjusted totals.
    if (!tb.is_balanced && !tb.balanced_apart_from_openings()) {
        s.notes << QStringLiteral("Not balanced: the debits and credits differ by %1.")
                       .arg(money(tb.difference));
    }
    return s;
}

StatementSheet profit_and_loss_sheet(const ProfitAndLoss& pl) {
    StatementSheet s;
    s.title = QStringLiteral("Profit & Loss");
    s.sheet_title = QStringLiteral("Profit and Loss");
    s.period = between(pl.start_date, pl.end_date);
    s.columns = {"Section", "Account Code", "Account Name", "Group", "Amount (₹)"};
    s.export_columns = {"Section", "Code", "Name", "Group", "Amount"};
    s.amount_columns = amounts_from(s.columns, 4);
    // Rows appear in trading order. The "Trading" section label goes only on the stock, cost of
    // goods sold rows; sales and purchase rows carry their own section names.
    if (pl.trading) {
        const TradingAccount& t = *pl.trading;
        const QString trading = QStringLiteral("Trading");
        add_statement_rows(s.lines, QStringLiteral("Sales"), t.sales_rows);
        s.lines.push_back(row({trading, QString(), QStringLiteral("Opening Stock"),
                               QStringLiteral("Stock"), money(t.opening_stock)}));
        add_statement_rows(s.lines, QStringLiteral("Purchases"), t.purchase_rows);
        s.lines.push_back(row({trading, QString(), QStringLiteral("Closing Stock"),
                               QStringLiteral("Stock"), money(t.closing_stock)}));
        s.lines.push_back(row({trading, QString(), QStringLiteral("Cost of Goods Sold"),
                               QStringLiteral("Summary"), money(t.cost_of_goods_sold)}));
        // The label follows the sign of gross profit, with zero counting as a profit.
        s.lines.push_back(row({QStringLiteral("GROSS PROFIT / LOSS"), QStringLiteral("TOTAL"),
                               t.gross_profit.sign() >= 0 ? QStringLiteral("Gross Profit")
                                                          : QStringLiteral("Gross Loss"),
                               QStringLiteral("Summary"), money(t.gross_profit)}));
        add_statement_rows(s.lines, QStringLiteral("Other Income"), pl.income_rows);
        add_statement_rows(s.lines, QStringLiteral("Expense"), pl.expense_rows);
        // With a trading account, sales and purchases get their own totals, and ledger income is
        // labelled as other income.
        s.totals.push_back(statement_total(QStringLiteral("Total Sales"), t.sales));
        s.totals.push_back(statement_total(QStringLiteral("Total Purchases"), t.purchases));
        s.totals.push_back(statement_total(QStringLiteral("Total Other Income"), pl.total_income));
        s.totals.push_back(statement_total(QStringLiteral("Total Expense"), pl.total_expense));
    } else {
        add_statement_rows(s.lines, QStringLiteral("Income"), pl.income_rows);
        add_statement_rows(s.lines, QStringLiteral("Expense"), pl.expense_rows);
        s.totals.push_back(statement_total(QStringLiteral("Total Income"), pl.total_income));
        s.totals.push_back(statement_total(QStringLiteral("Total Expense"), pl.total_expense));
    }
    // The net result is a body line rather than a total, so it goes through the table's search and
    // prints before the totals. Its label follows pl.is_profit, not the sign of the amount.
    s.lines.push_back(row({QStringLiteral("NET PROFIT / LOSS"), QStringLiteral("TOTAL"),
                           pl.is_profit ? QStringLiteral("Net Profit") : QStringLiteral("Net Loss"),
                           QStringLiteral("Summary"), money(pl.net_profit)}));
    return s;
}

StatementSheet balance_sheet_sheet(const BalanceSheet& bs) {
    StatementSheet s;
    s.title = QStringLiteral("Balance Sheet");
    s.sheet_title = QStringLiteral("Balance Sheet");
    s.period = as_of(bs.as_of_date);
    s.columns = {"Category", "Account Code", "Account Name", "Group", "Amount (₹)"};
    s.export_columns = {"Category", "Code", "Name", "Group", "Amount"};
    s.amount_columns = amounts_from(s.columns, 4);
    add_statement_rows(s.lines, QStringLiteral("Asset"), bs.asset_rows);
    // Closing stock appears only when the report provides it, as an asset row with no account id.
    if (bs.closing_stock) {
        s.lines.push_back(row({QStringLiteral("Asset"), QString(), QStringLiteral("Closing Stock"),
                               QStringLiteral("Stock-in-Hand"), money(*bs.closing_stock)}));
    }
    add_statement_rows(s.lines, QStringLiteral("Liability"), bs.liability_rows);
    add_statement_rows(s.lines, QStringLiteral("Equity"), bs.equity_rows);
    // This row is built directly rather than through add_statement_rows, so it carries no account
    // id.
    s.lines.push_back(row({QStringLiteral("Equity"), QStringLiteral("PL_PROFIT"),
                           QStringLiteral("Current Period Net Profit / (Loss)"),
                           QStringLiteral("Retained Earnings"), money(bs.current_period_profit)}));
    // The opening balances' net goes on the short side, as in the trial balance.
    Decimal assets = bs.total_assets, equity_and_liabilities = bs.total_equity_and_liabilities;
    // A negative difference is printed as its absolute value just before the assets total, which
    // it raises. A positive one is printed just before the equity-and-liabilities total, which it
    // raises. For example, a difference of -200 prints 200 and adds 200 to the assets shown.
    if (bs.opening_difference.sign() < 0) {
        s.totals.push_back(row(
            {QString(), QString(), OPENING_DIFFERENCE, QString(), money(-bs.opening_difference)}));
        assets -= bs.opening_difference;
    }
    s.totals.push_back(statement_total(QStringLiteral("Total Assets"), assets));
    // The separate liability and equity totals print unadjusted; only the combined total takes in
    // a positive opening difference.
    s.totals.push_back(statement_total(QStringLiteral("Total Liabilities"), bs.total_liabilities));
    s.totals.push_back(statement_total(QStringLiteral("Total Equity"), bs.total_equity));
    if (bs.opening_difference.sign() > 0) {
        s.totals.push_back(row(
            {QString(), QString(), OPENING_DIFFERENCE, QString(), money(bs.opening_difference)}));
        equity_and_liabilities += bs.opening_difference;
    }
    s.totals.push_back(
        statement_total(QStringLiteral("Total Equity and Liabilities"), equity_and_liabilities));
    if (!bs.is_balanced && !bs.balanced_apart_from_openings()) {
        // The figure quoted is the unadjusted difference between the report's own totals.
        s.notes << QStringLiteral("Not balanced: assets differ from equity and liabilities by %1.")
                       .arg(money(bs.total_assets - bs.total_equity_and_liabilities));
    }
    return s;
}

StatementSheet stock_valuation_sheet(const StockValuationReport& sv) {
    StatementSheet s;
    s.title = QStringLiteral("Stock Valuation");
    s.sheet_title = QStringLiteral("Stock Valuation");
    s.period = QStringLiteral("Current stock at weighted average cost");
    s.columns = {"SKU",
                 "Product Name",
                 "Current Stock",
                 "Average Cost (₹)",
                 "Total Valuation (₹)",
                 "Selling Price (₹)"};
    s.export_columns = {"SKU", "Name", "Stock", "Cost", "Valuation", "Price"};
    // Flags start at column 2, so the quantity column counts as an amount column although
    // format_quantity writes it to two decimals with its unit.
    s.amount_columns = amounts_from(s.columns, 2);
    s.empty_text = QStringLiteral("No product has stock.");
    for (const auto& r : sv.rows) {
        s.lines.push_back(
            row({r.sku, r.name, format_quantity(r.quantity, 2, r.unit), money(r.average_rate),
                 money(r.total_value), money(r.selling_price)}));
    }
    // Six cells for the six columns, with the valuation under "Total Valuation (₹)" and the other
    // amount cells left blank.
    s.totals.push_back(total({QString(), QStringLiteral("Total Valuation"), QString(), QString(),
                              money(sv.total_valuation), QString()}));
    // The note gives only the number of products left out, taken from the size of
    // sold_beyond_stock.
    if (!sv.sold_beyond_stock.empty()) {
        s.notes << QStringLiteral(
                       "%1 product(s) sold beyond stock are valued at zero and left out.")
                       .arg(sv.sold_beyond_stock.size());
    }
    return s;
}

StatementSheet tax_summary_sheet(const TaxLiabilitySummary& summary) {
    StatementSheet s;
    s.title = QStringLiteral("GST Liability Summary");
    s.sheet_title = QStringLiteral("Tax Liability Summary");
    s.period = between(summary.start_date, summary.end_date);
    s.columns = {"Category", "Taxable Turnover (₹)", "CGST (₹)", "SGST (₹)",
                 "IGST (₹)", "Total Tax (₹)"};
    // The workbook uses the same column titles as the page.
    s.export_columns = s.columns;
    // Every column except Category is an amount.
    s.amount_columns = amounts_from(s.columns, 1);
    const auto line = [](const QString& category, const TaxTotals& t) {
        return QStringList{category,
                           money(t.taxable_amount),
                           money(t.cgst_amount),
                           money(t.sgst_amount),
                           money(t.igst_amount),
                           money(t.total_tax)};
    };
    s.lines.push_back(row(line(QStringLiteral("Outward Supplies (Output GST)"), summary.outward)));
    s.lines.push_back(
        row(line(QStringLiteral("Inward Supplies (Input Tax Credit)"), summary.inward)));
    // The net line is a body line marked TOTAL. This sheet's totals list stays empty, so printed
    // appends nothing after it, and the net line goes through the table's search like the other
    // lines.
    s.lines.push_back(total(line(QStringLiteral("NET GST PAYABLE / (REFUNDABLE)"), summary.net)));
    return s;
}

}  // namespace orv
