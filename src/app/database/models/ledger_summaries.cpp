// Summaries of the books that keep reports fast on large files. They are
// derived data: triggers keep them in step with every write to the file, by
// this program or any other, and the books' self-check compares them with the
// full computation.
#include "app/database/models/ledger_summaries.h"

#include "app/database/schema_registry.h"

namespace orv {
namespace {

// Debit and credit of journal lines per account and calendar month, in whole
// ten-thousandths, counting only live, posted vouchers.
DerivedStructure ledger_month_totals() {
    auto amount = [](const char* side, const char* row) {
        return std::string("CAST(ROUND(") + row + "." + side + " * 10000) AS INTEGER)";
    };
    const std::string upsert =
        " ON CONFLICT (account_id, month) DO UPDATE SET debit_e4 = debit_e4 + excluded.debit_e4, "
        "credit_e4 = credit_e4 + excluded.credit_e4;";
    // Adds (sign +) or removes (sign -) one line under its entry's state.
    auto line_change = [&](const char* row, const char* sign) {
        return std::string(
                   "INSERT INTO ledger_month_totals (account_id, month, debit_e4, credit_e4) "
                   "SELECT ") +
               row + ".account_id, substr(e.entry_date, 1, 7), " + sign + amount("debit", row) +
               ", " + sign + amount("credit", row) + " FROM journal_entries e WHERE e.id = " + row +
               ".entry_id AND e.is_deleted = 0 AND e.is_posted = 1" + upsert;
    };
    // Adds or removes all lines of an entry under the entry state `row` (OLD or NEW).
    auto entry_change = [&](const char* row, const char* sign) {
        return std::string(
                   "INSERT INTO ledger_month_totals (account_id, month, debit_e4, credit_e4) "
                   "SELECT l.account_id, substr(") +
               row + ".entry_date, 1, 7), " + sign + "SUM(" + amount("debit", "l") + "), " + sign +
               "SUM(" + amount("credit", "l") + ") FROM journal_lines l WHERE l.entry_id = " + row +
               ".id AND " + row + ".is_deleted = 0 AND " + row +
               ".is_posted = 1 GROUP BY l.account_id" + upsert;
    };
    DerivedStructure d;
    d.table = "ledger_month_totals";
    d.create_sql = {
        "CREATE TABLE IF NOT EXISTS ledger_month_totals (account_id INTEGER NOT NULL, month "
        "VARCHAR(7) NOT NULL, debit_e4 INTEGER NOT NULL, credit_e4 INTEGER NOT NULL, PRIMARY KEY "
        "(account_id, month)) WITHOUT ROWID",
        "CREATE TRIGGER IF NOT EXISTS trg_ledger_totals_line_insert AFTER INSERT ON journal_lines "
        "BEGIN " +
            line_change("NEW", "") + " END",
        "CREATE TRIGGER IF NOT EXISTS trg_ledger_totals_line_delete AFTER DELETE ON journal_lines "
        "BEGIN " +
            line_change("OLD", "-") + " END",
        "CREATE TRIGGER IF NOT EXISTS trg_ledger_totals_line_update AFTER UPDATE OF account_id, "
        "entry_id, debit, credit ON journal_lines BEGIN " +
            line_change("OLD", "-") + line_change("NEW", "") + " END",
        // Before the entry goes, its lines still exist; the cascade then finds no entry.
        "CREATE TRIGGER IF NOT EXISTS trg_ledger_totals_entry_delete BEFORE DELETE ON "
        "journal_entries BEGIN " +
            entry_change("OLD", "-") + " END",
        "CREATE TRIGGER IF NOT EXISTS trg_ledger_totals_entry_update AFTER UPDATE OF entry_date, "
        "is_deleted, is_posted ON journal_entries BEGIN " +
            entry_change("OLD", "-") + entry_change("NEW", "") + " END",
    };
    // One exact pass over the lines at start-up: a line replaced by another
    // program (INSERT OR REPLACE fires no delete trigger) is counted twice.
    d.drift_sql =
        "SELECT t.d IS NOT j.d OR t.c IS NOT j.c FROM (SELECT coalesce(SUM(debit_e4), 0) AS d, "
        "coalesce(SUM(credit_e4), 0) AS c FROM ledger_month_totals) t, (SELECT "
        "coalesce(SUM(" +
        amount("debit", "l") + "), 0) AS d, coalesce(SUM(" + amount("credit", "l") +
        "), 0) AS c FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id WHERE "
        "e.is_deleted = 0 AND e.is_posted = 1) j";
    d.rebuild_sql = {
        "DELETE FROM ledger_month_totals",
        "INSERT INTO ledger_month_totals (account_id, month, debit_e4, credit_e4) SELECT "
        "l.account_id, substr(e.entry_date, 1, 7), SUM(CAST(ROUND(l.debit * 10000) AS INTEGER)), "
        "SUM(CAST(ROUND(l.credit * 10000) AS INTEGER)) FROM journal_lines l JOIN journal_entries e "
        "ON e.id = l.entry_id WHERE e.is_deleted = 0 AND e.is_posted = 1 GROUP BY 1, 2",
    };
    return d;
}

// Each product's weighted-average state after its last movement (exact
// decimals as text). The stock services keep it current; any other change to
// a product's movements marks it stale, and stale or missing states are
// recomputed from the ledger when read.
DerivedStructure stock_valuation_state() {
    auto mark = [](const char* row) {
        return std::string("UPDATE stock_valuation_state SET stale = 1 WHERE product_id = ") + row +
               ".product_id;";
    };
    DerivedStructure d;
    d.table = "stock_valuation_state";
    d.create_sql = {
        // Files of earlier builds carry a second index on the product's movements.
        "DROP INDEX IF EXISTS ix_stock_ledger_product_date",
        "CREATE TABLE IF NOT EXISTS stock_valuation_state (product_id INTEGER NOT NULL, company_id "
        "INTEGER NOT NULL, quantity TEXT NOT NULL, pool TEXT NOT NULL, last_date DATE NOT NULL, "
        "last_id INTEGER NOT NULL, stale BOOLEAN NOT NULL, PRIMARY KEY (product_id))",
        "CREATE INDEX IF NOT EXISTS ix_stock_valuation_state_company_id ON stock_valuation_state "
        "(company_id)",
        "CREATE TRIGGER IF NOT EXISTS trg_stock_state_insert AFTER INSERT ON stock_ledger BEGIN " +
            mark("NEW") + " END",
        "CREATE TRIGGER IF NOT EXISTS trg_stock_state_delete AFTER DELETE ON stock_ledger BEGIN " +
            mark("OLD") + " END",
        "CREATE TRIGGER IF NOT EXISTS trg_stock_state_update AFTER UPDATE ON stock_ledger BEGIN " +
            mark("OLD") + mark("NEW") + " END",
        // Earlier builds took returned purchases out at the average rather than at
        // their own value: states of products with such rows are recomputed.
        "UPDATE stock_valuation_state SET stale = 1 WHERE stale = 0 AND product_id IN (SELECT "
        "product_id FROM stock_ledger WHERE transaction_type = 'Purchase Return Out')",
    };
    d.rebuild_sql = {"DELETE FROM stock_valuation_state"};
    return d;
}

// Each product's weighted-average state after its last movement of every
// calendar month in which it moved, so that the value of stock at a past date
// needs at most the movements of one month. They are trusted only while the
// product's kept state is fresh and the latest month ends at the same movement
// (the stock services rewrite them whenever that does not hold); otherwise the
// value is computed from the ledger.
// Each state also carries the value of the goods it leaves (value_e4, whole
// ten-thousandths). The states are trusted exactly while the product's kept
// state is fresh: the stock services write both in one unit, and a file that
// gains the month states marks its kept states stale.
DerivedStructure stock_month_states() {
    DerivedStructure d;
    d.table = "stock_month_states";
    d.create_sql = {
        "CREATE TABLE IF NOT EXISTS stock_month_states (product_id INTEGER NOT NULL, month "
        "VARCHAR(7) NOT NULL, company_id INTEGER NOT NULL, quantity TEXT NOT NULL, pool TEXT NOT "
        "NULL, last_date DATE NOT NULL, last_id INTEGER NOT NULL, value_e4 INTEGER NOT NULL "
        "DEFAULT 0, PRIMARY KEY (product_id, month)) WITHOUT ROWID",
    };
    d.rebuild_sql = {"DELETE FROM stock_month_states",
                     "UPDATE stock_valuation_state SET stale = 1 WHERE stale = 0"};
    return d;
}

// The value of a company's goods at the end of any month in one short sum:
// per company and month, the change that month's states bring to the value of
// stock (each state's value less that of the product's state before it).
// Summed through a month, they give every product's latest value by then.
DerivedStructure stock_value_months() {
    // The product's state before and after month `m` of row `r` (OLD or NEW).
    auto before = [](const char* r) {
        return std::string(
                   "coalesce((SELECT b.value_e4 FROM stock_month_states b WHERE "
                   "b.product_id = ") +
               r + ".product_id AND b.month < " + r + ".month ORDER BY b.month DESC LIMIT 1), 0)";
    };
    auto next_month = [](const char* r) {
        return std::string("(SELECT a.month FROM stock_month_states a WHERE a.product_id = ") + r +
               ".product_id AND a.month > " + r + ".month ORDER BY a.month LIMIT 1)";
    };
    const std::string upsert =
        " ON CONFLICT (company_id, month) DO UPDATE SET value_e4 = value_e4 + excluded.value_e4;";
    // Adds (sign "") or takes away (sign "-") the state of row `r` while it is
    // the only change: its own month gains its step from the state before it,
    // and the next state's step, measured from it, is measured from that one again.
    auto change = [&](const char* r, const char* sign) {
        const std::string step = std::string("(") + r + ".value_e4 - " + before(r) + ")";
        return std::string(
                   "INSERT INTO stock_value_months (company_id, month, value_e4) VALUES (") +
               r + ".company_id, " + r + ".month, " + sign + step + ")" + upsert +
               "INSERT INTO stock_value_months (company_id, month, value_e4) SELECT " + r +
               ".company_id, n.month, " + (sign[0] == '-' ? "" : "-") + step + " FROM (SELECT " +
               next_month(r) + " AS month) n WHERE n.month IS NOT NULL" + upsert;
    };
    DerivedStructure d;
    d.table = "stock_value_months";
    d.create_sql = {
        "CREATE TABLE IF NOT EXISTS stock_value_months (company_id INTEGER NOT NULL, month "
        "VARCHAR(7) NOT NULL, value_e4 INTEGER NOT NULL, PRIMARY KEY (company_id, month)) "
        "WITHOUT ROWID",
        "CREATE TRIGGER IF NOT EXISTS trg_stock_value_month_insert AFTER INSERT ON "
        "stock_month_states BEGIN " +
            change("NEW", "") + " END",
        "CREATE TRIGGER IF NOT EXISTS trg_stock_value_month_delete AFTER DELETE ON "
        "stock_month_states BEGIN " +
            change("OLD", "-") + " END",
        // A state rewritten in place (the stock services never move one to another month).
        "CREATE TRIGGER IF NOT EXISTS trg_stock_value_month_update AFTER UPDATE ON "
        "stock_month_states BEGIN " +
            change("OLD", "-") + change("NEW", "") + " END",
    };
    d.rebuild_sql = {
        "DELETE FROM stock_value_months",
        "INSERT INTO stock_value_months (company_id, month, value_e4) SELECT company_id, month, "
        "SUM(step) FROM (SELECT company_id, month, value_e4 - coalesce(lag(value_e4) OVER "
        "(PARTITION BY product_id ORDER BY month), 0) AS step FROM stock_month_states) GROUP BY "
        "company_id, month",
    };
    return d;
}

}  // namespace

void register_ledger_summaries() {
    SchemaRegistry::instance().add_derived(ledger_month_totals());
    SchemaRegistry::instance().add_derived(stock_valuation_state());
    SchemaRegistry::instance().add_derived(stock_month_states());
    SchemaRegistry::instance().add_derived(stock_value_months());
}

}  // namespace orv
