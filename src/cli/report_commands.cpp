// report trial-balance | profit-and-loss | balance-sheet | stock-valuation |
// dashboard: the report service's figures, as a terminal table, CSV or JSON.
#include "app/database/repositories/financial_year_repository.h"
#include "app/services/report_service.h"
#include "app/utils/clock.h"
#include "cli/cli.h"
#include "cli/report_output.h"

namespace orv::cli {
namespace {

const QString FROM = QStringLiteral("from");
const QString TO = QStringLiteral("to");
const QString AS_OF = QStringLiteral("as-of");
const QString FORMAT = QStringLiteral("format");
const QString WITH_STOCK = QStringLiteral("with-stock");
const QString WITHOUT_STOCK = QStringLiteral("without-stock");

enum class Dates { NONE, AS_OF, RANGE };

struct Request {
    Company company;
    Format format = Format::TABLE;
    std::optional<Date> as_of;
    Date from, to;
    // The statements leave stock out unless asked: scripts rely on the figures
    // they always gave.
    StockInStatements stock = StockInStatements::EXCLUDED;
    bool table() const { return format == Format::TABLE; }
};

Json company_json(const Company& c) {
    return Json::object()
        .set(QStringLiteral("id"), Json::integer(c.id))
        .set(QStringLiteral("name"), Json::string(c.name));
}

QString company_line(const Company& c) {
    return QStringLiteral("Company: %1 (id %2)").arg(c.name).arg(c.id);
}

Report start(const Request& q, const QString& title, const QString& key) {
    Report r;
    r.title = title;
    r.heading << company_line(q.company);
    r.json = Json::object();
    r.json.set(QStringLiteral("report"), Json::string(key));
    r.json.set(QStringLiteral("company"), company_json(q.company));
    return r;
}

Json statement_rows(const std::vector<StatementRow>& rows) {
    Json out = Json::array();
    for (const auto& row : rows) {
        out.append(Json::object()
                       .set(QStringLiteral("account_id"), Json::integer(row.account_id))
                       .set(QStringLiteral("code"), Json::string(row.code))
                       .set(QStringLiteral("name"), Json::string(row.name))
                       .set(QStringLiteral("group"), Json::string(row.group))
                       .set(QStringLiteral("amount"), Json::amount(row.amount)));
    }
    return out;
}

// Statement sections share one layout: a section column, then the account.
void add_statement_rows(Report& r, const Request& q, const QString& section,
                        const std::vector<StatementRow>& rows) {
    for (const auto& row : rows) {
        if (q.table()) {
            r.rows.push_back({{section, row.code, row.name, row.group, Cell::amount(row.amount)}});
        } else {
            r.rows.push_back({{section, Cell::integer(row.account_id), row.code, row.name,
                               row.group, Cell::amount(row.amount)}});
        }
    }
}

void add_statement_total(Report& r, const Request& q, const QString& label, const Decimal& amount) {
    if (q.table()) {
        r.rows.push_back({{label, {}, {}, {}, Cell::amount(amount)}, true});
    } else {
        r.rows.push_back({{label, {}, {}, {}, {}, Cell::amount(amount)}, true});
    }
}

const QString OPENING_DIFFERENCE = QStringLiteral("Difference in opening balances");

// A book whose totals differ by exactly its opening balances is sound: say so
// rather than "not balanced".
QString balance_note(bool balanced, bool apart_from_openings, const QString& not_balanced,
                     const Decimal& opening_difference) {
    if (balanced) return QStringLiteral("Balanced.");
    if (apart_from_openings) {
        return QStringLiteral("Balanced apart from the difference in opening balances (%1).")
            .arg(Cell::amount(opening_difference.abs()).table_text());
    }
    if (opening_difference.is_zero()) return not_balanced;
    return not_balanced.chopped(1) +
           QStringLiteral("; the difference in opening balances explains %1 of it.")
               .arg(Cell::amount(opening_difference.abs()).table_text());
}

QStringList statement_columns(const Request& q) {
    if (q.table()) {
        return {QStringLiteral("Section"), QStringLiteral("Code"), QStringLiteral("Account"),
                QStringLiteral("Group"), QStringLiteral("Amount")};
    }
    return {QStringLiteral("section"), QStringLiteral("account_id"), QStringLiteral("code"),
            QStringLiteral("name"),    QStringLiteral("group"),      QStringLiteral("amount")};
}

Report trial_balance(Session& s, const Request& q) {
    const TrialBalance tb = ReportService(s).get_trial_balance(q.company.id, q.as_of);
    Report r = start(q, QStringLiteral("Trial Balance"), QStringLiteral("trial_balance"));
    r.heading << QStringLiteral("As of: %1").arg(tb.as_of_date.to_qstring());
    r.empty_text = QStringLiteral("No account has a balance on this date.");
    if (q.table()) {
        r.columns = {QStringLiteral("Code"),   QStringLiteral("Account"), QStringLiteral("Group"),
                     QStringLiteral("Nature"), QStringLiteral("Debit"),   QStringLiteral("Credit")};
    } else {
        r.columns = {QStringLiteral("account_id"), QStringLiteral("code"),
                     QStringLiteral("name"),       QStringLiteral("group_name"),
                     QStringLiteral("nature"),     QStringLiteral("debit"),
                     QStringLiteral("credit")};
    }
    Json rows = Json::array();
    for (const auto& row : tb.rows) {
        if (q.table()) {
            r.rows.push_back({{row.code, row.name, row.group_name, row.nature,
                               Cell::amount(row.debit), Cell::amount(row.credit)}});
        } else {
            r.rows.push_back({{Cell::integer(row.account_id), row.code, row.name, row.group_name,
                               row.nature, Cell::amount(row.debit), Cell::amount(row.credit)}});
        }
        rows.append(Json::object()
                        .set(QStringLiteral("account_id"), Json::integer(row.account_id))
                        .set(QStringLiteral("code"), Json::string(row.code))
                        .set(QStringLiteral("name"), Json::string(row.name))
                        .set(QStringLiteral("group_name"), Json::string(row.group_name))
                        .set(QStringLiteral("nature"), Json::string(row.nature))
                        .set(QStringLiteral("debit"), Json::amount(row.debit))
                        .set(QStringLiteral("credit"), Json::amount(row.credit)));
    }
    // Opening balances have no counterpart: their net is shown on the short side,
    // so that the shown totals agree on a sound book.
    Decimal shown_debit = tb.total_debit, shown_credit = tb.total_credit;
    if (!tb.opening_difference.is_zero()) {
        const Decimal to_credit =
            tb.opening_difference.sign() > 0 ? tb.opening_difference : Decimal();
        const Decimal to_debit =
            tb.opening_difference.sign() < 0 ? -tb.opening_difference : Decimal();
        std::vector<Cell> row(r.columns.size());
        row[q.table() ? 1 : 2] = OPENING_DIFFERENCE;
        row[row.size() - 2] = Cell::amount(to_debit.quantize(4));
        row[row.size() - 1] = Cell::amount(to_credit.quantize(4));
        r.rows.push_back({row});
        shown_debit += to_debit;
        shown_credit += to_credit;
    }
    std::vector<Cell> total(r.columns.size());
    total[q.table() ? 1 : 2] = QStringLiteral("Total");
    total[total.size() - 2] = Cell::amount(shown_debit);
    total[total.size() - 1] = Cell::amount(shown_credit);
    r.rows.push_back({total, true});
    r.notes << balance_note(tb.is_balanced, tb.balanced_apart_from_openings(),
                            QStringLiteral("Not balanced: the difference is %1.")
                                .arg(Cell::amount(tb.difference).table_text()),
                            tb.opening_difference);
    r.json.set(QStringLiteral("as_of_date"), Json::date(tb.as_of_date))
        .set(QStringLiteral("rows"), rows)
        .set(QStringLiteral("total_debit"), Json::amount(tb.total_debit))
        .set(QStringLiteral("total_credit"), Json::amount(tb.total_credit))
        .set(QStringLiteral("is_balanced"), Json::boolean(tb.is_balanced))
        .set(QStringLiteral("difference"), Json::amount(tb.difference))
        .set(QStringLiteral("opening_difference"), Json::amount(tb.opening_difference));
    return r;
}

Report profit_and_loss(Session& s, const Request& q) {
    const ProfitAndLoss pl =
        ReportService(s).get_profit_and_loss(q.company.id, q.from, q.to, q.stock);
    Report r = start(q, QStringLiteral("Profit and Loss"), QStringLiteral("profit_and_loss"));
    r.heading << QStringLiteral("From %1 to %2")
                     .arg(pl.start_date.to_qstring(), pl.end_date.to_qstring());
    r.empty_text = QStringLiteral("No income or expense in this period.");
    r.columns = statement_columns(q);
    if (pl.trading) {
        const TradingAccount& t = *pl.trading;
        r.heading << QStringLiteral("Stock at weighted average cost");
        add_statement_total(r, q, QStringLiteral("Opening Stock"), t.opening_stock);
        add_statement_rows(r, q, QStringLiteral("Purchases"), t.purchase_rows);
        add_statement_total(r, q, QStringLiteral("Total Purchases"), t.purchases);
        add_statement_total(r, q, QStringLiteral("Closing Stock"), t.closing_stock);
        add_statement_total(r, q, QStringLiteral("Cost of Goods Sold"), t.cost_of_goods_sold);
        add_statement_rows(r, q, QStringLiteral("Sales"), t.sales_rows);
        add_statement_total(r, q, QStringLiteral("Total Sales"), t.sales);
        add_statement_total(r, q, QStringLiteral("Gross Profit"), t.gross_profit);
        r.json.set(
            QStringLiteral("trading"),
            Json::object()
                .set(QStringLiteral("sales_rows"), statement_rows(t.sales_rows))
                .set(QStringLiteral("purchase_rows"), statement_rows(t.purchase_rows))
                .set(QStringLiteral("sales"), Json::amount(t.sales))
                .set(QStringLiteral("opening_stock"), Json::amount(t.opening_stock))
                .set(QStringLiteral("purchases"), Json::amount(t.purchases))
                .set(QStringLiteral("closing_stock"), Json::amount(t.closing_stock))
                .set(QStringLiteral("cost_of_goods_sold"), Json::amount(t.cost_of_goods_sold))
                .set(QStringLiteral("gross_profit"), Json::amount(t.gross_profit)));
    }
    add_statement_rows(r, q, QStringLiteral("Income"), pl.income_rows);
    add_statement_rows(r, q, QStringLiteral("Expense"), pl.expense_rows);
    add_statement_total(r, q, QStringLiteral("Total Income"), pl.total_income);
    add_statement_total(r, q, QStringLiteral("Total Expense"), pl.total_expense);
    add_statement_total(r, q, QStringLiteral("Net Profit"), pl.net_profit);
    r.notes << (pl.is_profit ? QStringLiteral("A profit.") : QStringLiteral("A loss."));
    r.json.set(QStringLiteral("start_date"), Json::date(pl.start_date))
        .set(QStringLiteral("end_date"), Json::date(pl.end_date))
        .set(QStringLiteral("income_rows"), statement_rows(pl.income_rows))
        .set(QStringLiteral("expense_rows"), statement_rows(pl.expense_rows))
        .set(QStringLiteral("total_income"), Json::amount(pl.total_income))
        .set(QStringLiteral("total_expense"), Json::amount(pl.total_expense))
        .set(QStringLiteral("net_profit"), Json::amount(pl.net_profit))
        .set(QStringLiteral("is_profit"), Json::boolean(pl.is_profit));
    return r;
}

Report balance_sheet(Session& s, const Request& q) {
    const BalanceSheet bs = ReportService(s).get_balance_sheet(q.company.id, q.as_of, q.stock);
    Report r = start(q, QStringLiteral("Balance Sheet"), QStringLiteral("balance_sheet"));
    r.heading << QStringLiteral("As of: %1").arg(bs.as_of_date.to_qstring());
    r.empty_text = QStringLiteral("No account has a balance on this date.");
    r.columns = statement_columns(q);
    add_statement_rows(r, q, QStringLiteral("Asset"), bs.asset_rows);
    if (bs.closing_stock) {
        r.heading << QStringLiteral("Stock at weighted average cost");
        add_statement_rows(r, q, QStringLiteral("Asset"),
                           {{0, {}, QStringLiteral("Closing Stock"), {}, *bs.closing_stock}});
        r.json.set(QStringLiteral("closing_stock"), Json::amount(*bs.closing_stock));
    }
    add_statement_rows(r, q, QStringLiteral("Liability"), bs.liability_rows);
    add_statement_rows(r, q, QStringLiteral("Equity"), bs.equity_rows);
    // The opening balances' net goes on the short side, just above that side's
    // total, as in the trial balance.
    if (bs.opening_difference.sign() < 0) {
        add_statement_total(r, q, OPENING_DIFFERENCE, -bs.opening_difference);
    }
    add_statement_total(r, q, QStringLiteral("Total Assets"),
                        bs.opening_difference.sign() < 0 ? bs.total_assets - bs.opening_difference
                                                         : bs.total_assets);
    add_statement_total(r, q, QStringLiteral("Total Liabilities"), bs.total_liabilities);
    add_statement_total(r, q, QStringLiteral("Total Equity"), bs.total_equity);
    add_statement_total(r, q, QStringLiteral("Current Period Profit"), bs.current_period_profit);
    if (bs.opening_difference.sign() > 0) {
        add_statement_total(r, q, OPENING_DIFFERENCE, bs.opening_difference);
    }
    add_statement_total(r, q, QStringLiteral("Total Equity and Liabilities"),
                        bs.opening_difference.sign() > 0
                            ? bs.total_equity_and_liabilities + bs.opening_difference
                            : bs.total_equity_and_liabilities);
    r.notes << balance_note(
        bs.is_balanced, bs.balanced_apart_from_openings(),
        QStringLiteral("Not balanced: assets differ from equity and "
                       "liabilities by %1.")
            .arg(Cell::amount(bs.total_assets - bs.total_equity_and_liabilities).table_text()),
        bs.opening_difference);
    r.json.set(QStringLiteral("as_of_date"), Json::date(bs.as_of_date))
        .set(QStringLiteral("asset_rows"), statement_rows(bs.asset_rows))
        .set(QStringLiteral("liability_rows"), statement_rows(bs.liability_rows))
        .set(QStringLiteral("equity_rows"), statement_rows(bs.equity_rows))
        .set(QStringLiteral("total_assets"), Json::amount(bs.total_assets))
        .set(QStringLiteral("total_liabilities"), Json::amount(bs.total_liabilities))
        .set(QStringLiteral("total_equity"), Json::amount(bs.total_equity))
        .set(QStringLiteral("current_period_profit"), Json::amount(bs.current_period_profit))
        .set(QStringLiteral("total_equity_and_liabilities"),
             Json::amount(bs.total_equity_and_liabilities))
        .set(QStringLiteral("is_balanced"), Json::boolean(bs.is_balanced))
        .set(QStringLiteral("opening_difference"), Json::amount(bs.opening_difference));
    return r;
}

QString warehouses_text(const OversoldProduct& p) {
    QStringList parts;
    for (const auto& [name, short_by] : p.warehouses) {
        parts << QStringLiteral("%1 (%2)").arg(name, Cell::quantity(short_by).table_text());
    }
    return parts.join(QStringLiteral(", "));
}

QString movement_text(const StockLedger& m) {
    QString text = m.transaction_date.to_qstring() + QLatin1Char(' ') + m.transaction_type;
    if (m.reference_number && !m.reference_number->isEmpty())
        text += QLatin1Char(' ') + *m.reference_number;
    return text;
}

Json sold_beyond_stock_json(const std::vector<OversoldProduct>& products) {
    Json out = Json::array();
    for (const auto& p : products) {
        Json warehouses = Json::array();
        for (const auto& [name, short_by] : p.warehouses) {
            warehouses.append(Json::object()
                                  .set(QStringLiteral("warehouse"), Json::string(name))
                                  .set(QStringLiteral("quantity_short"), Json::amount(short_by)));
        }
        Json last = Json::null();
        if (p.last_movement) {
            const StockLedger& m = *p.last_movement;
            last = Json::object()
                       .set(QStringLiteral("date"), Json::date(m.transaction_date))
                       .set(QStringLiteral("transaction_type"), Json::string(m.transaction_type))
                       .set(QStringLiteral("reference_number"),
                            m.reference_number ? Json::string(*m.reference_number) : Json::null());
        }
        out.append(Json::object()
                       .set(QStringLiteral("product_id"), Json::integer(p.product_id))
                       .set(QStringLiteral("sku"), Json::string(p.sku))
                       .set(QStringLiteral("name"), Json::string(p.name))
                       .set(QStringLiteral("unit"), Json::string(p.unit))
                       .set(QStringLiteral("quantity_short"), Json::amount(p.quantity_short))
                       .set(QStringLiteral("warehouses"), warehouses)
                       .set(QStringLiteral("last_movement"), last));
    }
    return out;
}

// Products below zero are valued at 0 and left out of the rows above; this
// table names them so that the shortfall is seen, not hidden.
Report sold_beyond_stock(const StockValuationReport& sv, const Request& q) {
    Report r;
    r.title = QStringLiteral("Sold beyond stock");
    r.heading << QStringLiteral("Quantity below zero, valued at 0");
    if (q.table()) {
        r.columns = {QStringLiteral("SKU"), QStringLiteral("Product"), QStringLiteral("Warehouse"),
                     QStringLiteral("Quantity Short"), QStringLiteral("Last Movement")};
    } else {
        r.columns = {QStringLiteral("product_id"),     QStringLiteral("sku"),
                     QStringLiteral("name"),           QStringLiteral("warehouse"),
                     QStringLiteral("quantity_short"), QStringLiteral("last_movement")};
    }
    for (const auto& p : sv.sold_beyond_stock) {
        std::vector<Cell> cells{p.sku, p.name, warehouses_text(p), Cell::quantity(p.quantity_short),
                                p.last_movement ? movement_text(*p.last_movement) : QString()};
        if (!q.table()) cells.insert(cells.begin(), Cell::integer(p.product_id));
        r.rows.push_back({cells});
    }
    return r;
}

Report stock_valuation(Session& s, const Request& q) {
    const StockValuationReport sv = ReportService(s).get_stock_valuation_report(q.company.id);
    Report r = start(q, QStringLiteral("Stock Valuation"), QStringLiteral("stock_valuation"));
    r.heading << QStringLiteral("Weighted average cost, all warehouses");
    r.empty_text = QStringLiteral("No product has stock.");
    if (q.table()) {
        r.columns = {QStringLiteral("SKU"),           QStringLiteral("Product"),
                     QStringLiteral("Unit"),          QStringLiteral("Quantity"),
                     QStringLiteral("Average Rate"),  QStringLiteral("Value"),
                     QStringLiteral("Selling Price"), QStringLiteral("Potential Sales")};
    } else {
        r.columns = {QStringLiteral("product_id"),
                     QStringLiteral("sku"),
                     QStringLiteral("name"),
                     QStringLiteral("unit"),
                     QStringLiteral("quantity"),
                     QStringLiteral("average_rate"),
                     QStringLiteral("total_value"),
                     QStringLiteral("selling_price"),
                     QStringLiteral("potential_sales_value")};
    }
    Json rows = Json::array();
    for (const auto& p : sv.rows) {
        std::vector<Cell> cells{p.sku,
                                p.name,
                                p.unit,
                                Cell::quantity(p.quantity),
                                Cell::amount(p.average_rate),
                                Cell::amount(p.total_value),
                                Cell::amount(p.selling_price),
                                Cell::amount(p.potential_sales_value)};
        if (!q.table()) cells.insert(cells.begin(), Cell::integer(p.product_id));
        r.rows.push_back({cells});
        rows.append(Json::object()
                        .set(QStringLiteral("product_id"), Json::integer(p.product_id))
                        .set(QStringLiteral("sku"), Json::string(p.sku))
                        .set(QStringLiteral("name"), Json::string(p.name))
                        .set(QStringLiteral("unit"), Json::string(p.unit))
                        .set(QStringLiteral("quantity"), Json::amount(p.quantity))
                        .set(QStringLiteral("average_rate"), Json::amount(p.average_rate))
                        .set(QStringLiteral("total_value"), Json::amount(p.total_value))
                        .set(QStringLiteral("selling_price"), Json::amount(p.selling_price))
                        .set(QStringLiteral("potential_sales_value"),
                             Json::amount(p.potential_sales_value)));
    }
    std::vector<Cell> total(r.columns.size());
    total[q.table() ? 1 : 2] = QStringLiteral("Total (%1 products)").arg(sv.product_count);
    total[q.table() ? 5 : 6] = Cell::amount(sv.total_valuation);
    r.rows.push_back({total, true});
    r.json.set(QStringLiteral("rows"), rows)
        .set(QStringLiteral("total_valuation"), Json::amount(sv.total_valuation))
        .set(QStringLiteral("product_count"), Json::integer(sv.product_count))
        .set(QStringLiteral("sold_beyond_stock"), sold_beyond_stock_json(sv.sold_beyond_stock));
    if (!sv.sold_beyond_stock.empty()) r.sections.push_back(sold_beyond_stock(sv, q));
    return r;
}

Report dashboard(Session& s, const Request& q) {
    const DashboardKpis k = ReportService(s).get_dashboard_kpis(q.company.id);
    Report r = start(q, QStringLiteral("Dashboard"), QStringLiteral("dashboard"));
    r.heading << QStringLiteral("Today: %1").arg(Clock::current()->today().to_qstring());
    r.columns = q.table() ? QStringList{QStringLiteral("Figure"), QStringLiteral("Value")}
                          : QStringList{QStringLiteral("figure"), QStringLiteral("value")};
    // The terminal table names each figure in words; CSV and JSON keep the
    // keys that other tools read.
    const bool table = q.table();
    auto figure = [table](const char* key, const char* label) {
        return table ? QString::fromUtf8(label) : QString::fromLatin1(key);
    };
    auto amount = [&](const char* key, const char* label, const Decimal& value) {
        r.rows.push_back({{figure(key, label), Cell::amount(value)}});
        r.json.set(QString::fromLatin1(key), Json::amount(value));
    };
    auto count = [&](const char* key, const char* label, std::int64_t value) {
        r.rows.push_back({{figure(key, label), Cell::integer(value)}});
        r.json.set(QString::fromLatin1(key), Json::integer(value));
    };
    auto flag = [&](const char* key, const char* label, bool value) {
        r.rows.push_back(
            {{figure(key, label), table ? Cell(value ? "Yes" : "No") : Cell::boolean(value)}});
        r.json.set(QString::fromLatin1(key), Json::boolean(value));
    };
    amount("today_sales", "Sales today", k.today_sales);
    amount("today_purchases", "Purchases today", k.today_purchases);
    amount("today_receipts", "Receipts today", k.today_receipts);
    amount("today_payments", "Payments today", k.today_payments);
    amount("total_sales_fy", "Sales this financial year", k.total_sales_fy);
    amount("total_purchases_fy", "Purchases this financial year", k.total_purchases_fy);
    amount("month_sales", "Sales this month", k.month_sales);
    amount("month_purchases", "Purchases this month", k.month_purchases);
    amount("net_profit", "Net profit", k.net_profit);
    flag("is_profitable", "Profitable", k.is_profitable);
    amount("outstanding_receivables", "Outstanding receivables", k.outstanding_receivables);
    amount("total_receivable", "Total receivable", k.total_receivable);
    amount("outstanding_payables", "Outstanding payables", k.outstanding_payables);
    amount("total_payable", "Total payable", k.total_payable);
    amount("cash_balance", "Cash balance", k.cash_balance);
    amount("bank_balance", "Bank balance", k.bank_balance);
    amount("total_cash_and_bank", "Cash and bank", k.total_cash_and_bank);
    amount("stock_valuation", "Stock value", k.stock_valuation);
    amount("inventory_valuation", "Inventory value", k.inventory_valuation);
    count("low_stock_count", "Products low on stock", k.low_stock_count);
    count("low_stock_items_count", "Low-stock items", k.low_stock_items_count);
    count("oversold_count", "Products below zero stock", k.oversold_count);
    count("overdue_invoices_count", "Overdue invoices", k.overdue_invoices_count);
    count("pending_bills_count", "Pending purchase bills", k.pending_bills_count);
    Json months = Json::array();
    for (const auto& m : k.monthly) {
        const QString month = m.month_start.to_qstring().left(7);
        r.rows.push_back({{table ? QStringLiteral("Sales in %1").arg(month)
                                 : QStringLiteral("monthly.%1.sales").arg(month),
                           Cell::amount(m.sales)}});
        r.rows.push_back({{table ? QStringLiteral("Purchases in %1").arg(month)
                                 : QStringLiteral("monthly.%1.purchases").arg(month),
                           Cell::amount(m.purchases)}});
        months.append(Json::object()
                          .set(QStringLiteral("month"), Json::string(month))
                          .set(QStringLiteral("label"), Json::string(m.label))
                          .set(QStringLiteral("sales"), Json::amount(m.sales))
                          .set(QStringLiteral("purchases"), Json::amount(m.purchases)));
    }
    r.json.set(QStringLiteral("monthly"), months);
    return r;
}

// The financial year that holds `day`, else the April-to-March year around it.
Date year_start(Session& s, std::int64_t company_id, const Date& day) {
    for (const auto& fy : FinancialYearRepository(s).get_by_company(company_id)) {
        if (fy.start_date <= day && day <= fy.end_date) return fy.start_date;
    }
    return Date(day.month() >= 4 ? day.year() : day.year() - 1, 4, 1);
}

using Builder = Report (*)(Session&, const Request&);

// Whether a statement carries stock: --with-stock or --without-stock (the default).
StockInStatements stock_choice(Context& ctx, const QString& name, bool offered) {
    const bool with = ctx.is_set(WITH_STOCK), without = ctx.is_set(WITHOUT_STOCK);
    if (!offered && (with || without)) {
        throw usage_error(QStringLiteral("%1 takes no --%2: only the profit and loss and the "
                                         "balance sheet carry stock")
                              .arg(name, with ? WITH_STOCK : WITHOUT_STOCK));
    }
    if (with && without) {
        throw usage_error(
            QStringLiteral("give either --%1 or --%2, not both").arg(WITH_STOCK, WITHOUT_STOCK));
    }
    return with ? StockInStatements::INCLUDED : StockInStatements::EXCLUDED;
}

int run_report(Context& ctx, const QString& name, Dates dates, bool stock_offered, Builder build) {
    const Format format = parse_format(ctx.value(FORMAT));
    auto refuse = [&](const QString& option, const QString& why) {
        if (ctx.is_set(option)) {
            throw usage_error(QStringLiteral("%1 takes no --%2: %3").arg(name, option, why));
        }
    };
    const auto company_id = chosen_company(ctx);
    const StockInStatements stock = stock_choice(ctx, name, stock_offered);
    std::optional<Date> from, to, as_of;
    if (ctx.is_set(FROM)) from = parse_date(ctx.value(FROM), FROM);
    if (ctx.is_set(TO)) to = parse_date(ctx.value(TO), TO);
    if (ctx.is_set(AS_OF)) as_of = parse_date(ctx.value(AS_OF), AS_OF);
    switch (dates) {
        case Dates::NONE:
            refuse(FROM, QStringLiteral("it shows the books as they are now"));
            refuse(TO, QStringLiteral("it shows the books as they are now"));
            refuse(AS_OF, QStringLiteral("it shows the books as they are now"));
            break;
        case Dates::AS_OF:
            refuse(FROM, QStringLiteral("it shows balances on one date (--as-of)"));
            if (as_of && to) {
                throw usage_error(QStringLiteral("give either --as-of or --to, not both"));
            }
            if (to) as_of = to;
            break;
        case Dates::RANGE:
            refuse(AS_OF, QStringLiteral("it covers a period (--from and --to)"));
            if (from && to && *from > *to) {
                throw usage_error(QStringLiteral("--from %1 is after --to %2")
                                      .arg(from->to_qstring(), to->to_qstring()));
            }
            // Without --to the period ends today: a later start is refused the same way.
            if (from && !to && *from > Clock::current()->today()) {
                throw usage_error(QStringLiteral("--from %1 is after today, the period's end "
                                                 "without --to")
                                      .arg(from->to_qstring()));
            }
            break;
    }

    OpenBooks books(OpenBooks::Access::READ);
    Session& s = books.session();
    Request q;
    q.company = resolve_company(s, company_id);
    q.format = format;
    q.as_of = as_of;
    q.stock = stock;
    if (dates == Dates::RANGE) {
        q.to = to.value_or(Clock::current()->today());
        q.from = from ? *from : year_start(s, q.company.id, q.to);
    }
    write_report(build(s, q), format, ctx.io.out);
    return EXIT_OK;
}

Command report(const QString& name, const QString& summary, Dates dates, Builder build,
               bool stock_offered = false) {
    return {
        .group = QStringLiteral("report"),
        .name = name,
        .summary = summary,
        .options =
            [dates, stock_offered](QCommandLineParser& p) {
                add_company_options(p, QStringLiteral("default: the first company, as the "
                                                      "program opens it"));
                // Date options that do not apply are still parsed (and hidden), so
                // that they are refused with a reason rather than as unknown.
                auto date_option = [&p](const QString& name, const QString& help, bool shown) {
                    QCommandLineOption o(name, help, QStringLiteral("D"));
                    if (!shown) o.setFlags(QCommandLineOption::HiddenFromHelp);
                    p.addOption(o);
                };
                const bool range = dates == Dates::RANGE;
                const bool as_of = dates == Dates::AS_OF;
                date_option(FROM,
                            QStringLiteral("First day, YYYY-MM-DD (default: the start of the "
                                           "financial year of --to)."),
                            range);
                date_option(AS_OF,
                            QStringLiteral("Balances at the end of this day, YYYY-MM-DD "
                                           "(default: today)."),
                            as_of);
                date_option(TO,
                            range ? QStringLiteral("Last day, YYYY-MM-DD (default: today).")
                                  : QStringLiteral("The same as --as-of."),
                            range || as_of);
                // Like the dates, the stock choice is parsed everywhere and
                // refused with a reason where it does not apply.
                QCommandLineOption with_stock(
                    WITH_STOCK, QStringLiteral("Carry stock at weighted average cost: a trading "
                                               "account, \"Closing Stock\" among the assets."));
                QCommandLineOption without_stock(
                    WITHOUT_STOCK,
                    QStringLiteral("Leave stock out: the ledger's accounts only (the default)."));
                if (!stock_offered) {
                    with_stock.setFlags(QCommandLineOption::HiddenFromHelp);
                    without_stock.setFlags(QCommandLineOption::HiddenFromHelp);
                }
                p.addOption(with_stock);
                p.addOption(without_stock);
                p.addOption({FORMAT,
                             QStringLiteral("table (default), csv or json; csv and json give "
                                            "amounts with four decimal places."),
                             QStringLiteral("F"), QStringLiteral("table")});
            },
        .run = [name, dates, stock_offered, build](
                   Context& ctx) { return run_report(ctx, name, dates, stock_offered, build); }};
}

}  // namespace

std::vector<Command> report_commands() {
    return {
        report(QStringLiteral("trial-balance"), QStringLiteral("trial balance on a date"),
               Dates::AS_OF, trial_balance),
        report(QStringLiteral("profit-and-loss"),
               QStringLiteral("profit and loss statement for a period"), Dates::RANGE,
               profit_and_loss, true),
        report(QStringLiteral("balance-sheet"), QStringLiteral("balance sheet on a date"),
               Dates::AS_OF, balance_sheet, true),
        report(QStringLiteral("stock-valuation"),
               QStringLiteral("stock on hand at weighted average cost"), Dates::NONE,
               stock_valuation),
        report(QStringLiteral("dashboard"), QStringLiteral("the dashboard's figures for today"),
               Dates::NONE, dashboard),
    };
}

}  // namespace orv::cli
