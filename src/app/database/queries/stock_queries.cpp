#include "app/database/queries/stock_queries.h"

#include <algorithm>

#include <QStringList>

#include "app/database/column_types.h"
#include "app/database/exact_sum.h"
#include "app/database/record_mapping.h"
#include "app/utils/clock.h"

namespace orv {

std::vector<ProductCategory> company_categories(Session& session, std::int64_t company_id) {
    return select_records<ProductCategory>(session, "WHERE company_id = ? ORDER BY id",
                                           {company_id});
}

std::vector<Unit> company_units(Session& session, std::int64_t company_id) {
    return select_records<Unit>(session, "WHERE company_id = ? ORDER BY id", {company_id});
}

void clear_default_warehouse(Session& session, std::int64_t company_id) {
    session.execute(
        "UPDATE warehouses SET is_default = 0, updated_at = ? WHERE company_id = ? "
        "AND is_default = 1",
        {Clock::current()->now_utc().to_qstring(), company_id});
}

std::optional<SkuHolder> find_sku_holder(Session& session, std::int64_t company_id,
                                         const QString& sku, std::int64_t except_id) {
    const auto row = session.query_one(
        "SELECT name, is_deleted FROM products WHERE company_id = ? AND sku = ? AND id <> ? "
        "LIMIT 1",
        {company_id, sku, except_id});
    if (!row) return std::nullopt;
    return SkuHolder{row->text_at(0), row->int_at(1) != 0};
}

std::vector<std::int64_t> live_product_ids(Session& session, std::int64_t company_id) {
    std::vector<std::int64_t> out;
    session.for_each("SELECT id FROM products WHERE company_id = ? AND is_deleted = 0",
                     {company_id}, [&out](const DbRow& r) {
                         out.push_back(r.int_at(0));
                         return true;
                     });
    return out;
}

std::vector<Product> products_by_ids(Session& session, const std::vector<std::int64_t>& ids) {
    // A few hundred at a time: one statement binds only so many values.
    constexpr size_t CHUNK = 500;
    std::vector<Product> out;
    out.reserve(ids.size());
    for (size_t from = 0; from < ids.size(); from += CHUNK) {
        std::string in;
        DbParams params;
        for (size_t i = from; i < std::min(ids.size(), from + CHUNK); ++i) {
            in += params.empty() ? "?" : ", ?";
            params.push_back(ids[i]);
        }
        for (auto& p :
             select_records<Product>(session, "WHERE id IN (" + in + ") ORDER BY id", params)) {
            out.push_back(std::move(p));
        }
    }
    return out;
}

std::vector<LedgerLine> latest_ledger_lines(Session& session, std::int64_t company_id,
                                            std::int64_t limit) {
    std::vector<LedgerLine> out;
    const std::string columns = table_def<StockLedger>().column_list("l.");
    session.for_each(
        "SELECT " + columns +
            ", coalesce(p.name, ''), coalesce(w.name, '') FROM stock_ledger l LEFT JOIN "
            "products p ON p.id = l.product_id LEFT JOIN warehouses w ON w.id = l.warehouse_id "
            "WHERE l.company_id = ? ORDER BY l.transaction_date DESC, l.id DESC LIMIT ?",
        {company_id, limit}, [&out](const DbRow& r) {
            LedgerLine line;
            line.row = record_from_row<StockLedger>(r);
            const size_t n = table_def<StockLedger>().columns.size();
            line.product_name = r.text_at(n);
            line.warehouse_name = r.text_at(n + 1);
            out.push_back(std::move(line));
            return true;
        });
    return out;
}

void for_each_valuation_movement(Session& session, std::int64_t company_id, std::int64_t product_id,
                                 const std::optional<LedgerPosition>& before,
                                 const std::function<void(const ValuationMovement&)>& on_row) {
    auto step = [&on_row](const DbRow& r) {
        on_row({decimal_from_db(r[0], 4), decimal_from_db(r[1], 4), decimal_from_db(r[2], 4),
                r.text_at(3), r.text_at(4), r.int_at(5)});
        return true;
    };
    // The product's own rows, sorted here; "+company_id" keeps the planner from
    // walking the company's whole ledger in date order instead.
    const std::string rows =
        "SELECT quantity_in, total_value, quantity_out, transaction_type, transaction_date, id "
        "FROM stock_ledger WHERE product_id = ? AND +company_id = ?";
    if (!before) {
        session.for_each(rows + " ORDER BY transaction_date ASC, id ASC", {product_id, company_id},
                         step);
    } else {
        session.for_each(rows +
                             " AND (transaction_date < ? OR (transaction_date = ? AND id < ?)) "
                             "ORDER BY transaction_date ASC, id ASC",
                         {product_id, company_id, before->transaction_date,
                          before->transaction_date, before->id},
                         step);
    }
}

std::optional<LedgerPosition> last_ledger_position(Session& session, std::int64_t product_id) {
    const auto row = session.query_one(
        "SELECT transaction_date, id FROM stock_ledger WHERE product_id = ? ORDER BY "
        "transaction_date DESC, id DESC LIMIT 1",
        {product_id});
    if (!row) return std::nullopt;
    return LedgerPosition{row->text_at(0), row->int_at(1)};
}

std::optional<KeptValuationState> find_valuation_state(Session& session, std::int64_t product_id) {
    const auto row = session.query_one(
        "SELECT quantity, pool, last_date, stale, last_id FROM stock_valuation_state WHERE "
        "product_id = ?",
        {product_id});
    if (!row) return std::nullopt;
    KeptValuationState state;
    state.stale = row->int_at(3) != 0;
    if (!state.stale) {
        state.quantity = Decimal::parse(row->text_at(0));
        state.pool = Decimal::parse(row->text_at(1));
    }
    state.last_date = row->text_at(2);
    state.last_id = row->int_at(4);
    return state;
}

void store_valuation_state(Session& session, std::int64_t company_id, std::int64_t product_id,
                           const KeptValuationState& state, bool exists) {
    const DbParams values{state.quantity.to_qstring(),
                          state.pool.to_qstring(),
                          state.last_date,
                          state.last_id,
                          product_id,
                          company_id};
    if (!exists ||
        session.execute("UPDATE stock_valuation_state SET quantity = ?, pool = ?, last_date = ?, "
                        "last_id = ?, stale = 0 WHERE product_id = ? AND company_id = ?",
                        values) == 0) {
        session.execute(
            "INSERT OR REPLACE INTO stock_valuation_state (quantity, pool, last_date, last_id, "
            "product_id, company_id, stale) VALUES (?, ?, ?, ?, ?, ?, 0)",
            values);
    }
}

std::optional<KeptValuation> fresh_valuation_state(Session& session, std::int64_t company_id,
                                                   std::int64_t product_id) {
    const auto row = session.query_one(
        "SELECT quantity, pool FROM stock_valuation_state WHERE product_id = ? AND company_id = ? "
        "AND stale = 0",
        {product_id, company_id});
    if (!row) return std::nullopt;
    return KeptValuation{Decimal::parse(row->text_at(0)), Decimal::parse(row->text_at(1))};
}

std::vector<ProductKeptValuation> fresh_valuation_states(Session& session,
                                                         std::int64_t company_id) {
    std::vector<ProductKeptValuation> out;
    session.for_each(
        "SELECT product_id, quantity, pool FROM stock_valuation_state WHERE company_id = ? AND "
        "stale = 0",
        {company_id}, [&out](const DbRow& r) {
            out.push_back(
                {r.int_at(0), {Decimal::parse(r.text_at(1)), Decimal::parse(r.text_at(2))}});
            return true;
        });
    return out;
}

std::vector<GoodsValuation> goods_valuation_states(Session& session, std::int64_t company_id) {
    std::vector<GoodsValuation> out;
    session.for_each(
        "SELECT p.id, s.pool, s.stale, s.quantity FROM products p LEFT JOIN stock_valuation_state "
        "s ON "
        "s.product_id = p.id WHERE p.company_id = ? AND p.is_deleted = 0 AND p.is_service = 0",
        {company_id}, [&out](const DbRow& r) {
            GoodsValuation g{r.int_at(0), std::nullopt};
            if (!r.null_at(1) && r.int_at(2) == 0) {
                g.kept = KeptValuation{Decimal::parse(r.text_at(3)), Decimal::parse(r.text_at(1))};
            }
            out.push_back(std::move(g));
            return true;
        });
    return out;
}

void replace_month_states(Session& session, std::int64_t company_id, std::int64_t product_id,
                          const std::vector<MonthValuationState>& states) {
    session.execute("DELETE FROM stock_month_states WHERE product_id = ?", {product_id});
    for (const auto& state : states) store_month_state(session, company_id, product_id, state);
}

Decimal stock_value_of(const Decimal& quantity, const Decimal& pool) {
    if (quantity.quantize(4).sign() <= 0) return Decimal::parse("0.0000");
    return (pool.sign() < 0 ? Decimal() : pool).quantize(4, Rounding::HALF_UP);
}

namespace {

std::int64_t in_e4(const Decimal& value) {
    return std::int64_t(value.quantize(4, Rounding::HALF_UP).mantissa());
}

}  // namespace

void store_month_state(Session& session, std::int64_t company_id, std::int64_t product_id,
                       const MonthValuationState& state) {
    // An update (never a replace, which would bypass the delete trigger) keeps
    // the per-month totals in step.
    session.execute(
        "INSERT INTO stock_month_states (product_id, month, company_id, quantity, pool, "
        "value_e4, last_date, last_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (product_id, "
        "month) DO UPDATE SET company_id = excluded.company_id, quantity = excluded.quantity, "
        "pool = excluded.pool, value_e4 = excluded.value_e4, last_date = excluded.last_date, "
        "last_id = excluded.last_id",
        {product_id, state.month, company_id, state.quantity.to_qstring(), state.pool.to_qstring(),
         in_e4(stock_value_of(state.quantity, state.pool)), state.last_date, state.last_id});
}

std::optional<MonthValuationState> month_state_through(Session& session, std::int64_t product_id,
                                                       const QString& month) {
    const auto row = session.query_one(
        "SELECT month, quantity, pool, last_date, last_id, value_e4 FROM stock_month_states "
        "WHERE product_id = ? AND month <= ? ORDER BY month DESC LIMIT 1",
        {product_id, month});
    if (!row) return std::nullopt;
    return MonthValuationState{row->text_at(0),
                               Decimal::parse(row->text_at(1)),
                               Decimal::parse(row->text_at(2)),
                               row->text_at(3),
                               row->int_at(4),
                               decimal_from_e4((*row)[5])};
}

Decimal kept_stock_value_through(Session& session, std::int64_t company_id, const QString& month) {
    return decimal_from_e4(session.scalar(
        "SELECT SUM(value_e4) FROM stock_value_months WHERE company_id = ? AND month <= ?",
        {company_id, month}));
}

std::vector<StockValueException> stock_value_exceptions(Session& session, std::int64_t company_id) {
    std::vector<StockValueException> out;
    session.for_each(
        "SELECT p.id, p.is_service FROM products p LEFT JOIN stock_valuation_state k ON "
        "k.product_id = p.id WHERE p.company_id = ? AND (p.is_service != 0 OR k.product_id IS "
        "NULL OR k.stale != 0) ORDER BY p.id",
        {company_id}, [&out](const DbRow& r) {
            out.push_back({r.int_at(0), r.int_at(1) != 0});
            return true;
        });
    return out;
}

void add_month_state_values(Session& session) {
    bool has_value = false, has_table = false;
    for (const auto& row : session.query("PRAGMA table_info(stock_month_states)")) {
        has_table = true;
        if (row.text_at(1) == QLatin1String("value_e4")) has_value = true;
    }
    if (!has_table || has_value) return;
    session.exec_script(
        "ALTER TABLE stock_month_states ADD COLUMN value_e4 INTEGER NOT NULL DEFAULT 0");
    struct Keyed {
        std::int64_t product_id;
        QString month;
        std::int64_t value_e4;
    };
    std::vector<Keyed> values;
    session.for_each("SELECT product_id, month, quantity, pool FROM stock_month_states", {},
                     [&values](const DbRow& r) {
                         values.push_back({r.int_at(0), r.text_at(1),
                                           in_e4(stock_value_of(Decimal::parse(r.text_at(2)),
                                                                Decimal::parse(r.text_at(3))))});
                         return true;
                     });
    for (const auto& v : values) {
        if (v.value_e4 == 0) continue;
        session.execute(
            "UPDATE stock_month_states SET value_e4 = ? WHERE product_id = ? AND month = ?",
            {v.value_e4, v.product_id, v.month});
    }
}

std::optional<LedgerPosition> latest_month_state_end(Session& session, std::int64_t product_id) {
    const auto row = session.query_one(
        "SELECT last_date, last_id FROM stock_month_states WHERE product_id = ? ORDER BY month "
        "DESC LIMIT 1",
        {product_id});
    if (!row) return std::nullopt;
    return LedgerPosition{row->text_at(0), row->int_at(1)};
}

std::vector<DatedValuationSource> dated_valuation_sources(Session& session, std::int64_t company_id,
                                                          const Date& date,
                                                          const QString& months_through) {
    std::vector<DatedValuationSource> out;
    const QString day = date.to_qstring();
    // The month states are looked up (one seek each) only for products that
    // moved after the date; the latest one must end where the kept state does.
    session.for_each(
        "SELECT p.id, k.stale, k.last_date, k.quantity, k.pool, CASE WHEN k.stale = 0 AND "
        "k.last_date > ?1 THEN (SELECT t.last_id FROM stock_month_states t WHERE t.product_id = "
        "p.id ORDER BY t.month DESC LIMIT 1) = k.last_id END, CASE WHEN k.stale = 0 AND "
        "k.last_date > ?1 THEN (SELECT m.quantity || ' ' || m.pool FROM stock_month_states m "
        "WHERE m.product_id = p.id AND m.month <= ?2 ORDER BY m.month DESC LIMIT 1) END FROM "
        "products p LEFT JOIN stock_valuation_state k ON k.product_id = p.id WHERE p.company_id "
        "= ?3 AND p.is_service = 0 ORDER BY p.id",
        {day, months_through, company_id}, [&out, &day](const DbRow& r) {
            DatedValuationSource src;
            src.product_id = r.int_at(0);
            const bool fresh = !r.null_at(1) && r.int_at(1) == 0;
            if (fresh && r.text_at(2) <= day) {
                src.from = DatedValuationSource::From::KEPT;
                src.quantity = Decimal::parse(r.text_at(3));
                src.pool = Decimal::parse(r.text_at(4));
            } else if (fresh && !r.null_at(5) && r.int_at(5) != 0) {
                src.from = DatedValuationSource::From::MONTH;
                if (!r.null_at(6)) {
                    const QStringList parts = r.text_at(6).split(QLatin1Char(' '));
                    src.quantity = Decimal::parse(parts.value(0));
                    src.pool = Decimal::parse(parts.value(1));
                }
            }
            out.push_back(std::move(src));
            return true;
        });
    return out;
}

namespace {

ValuationMovement movement_from(const DbRow& r, size_t at) {
    return {decimal_from_db(r[at], 4), decimal_from_db(r[at + 1], 4), decimal_from_db(r[at + 2], 4),
            r.text_at(at + 3)};
}

}  // namespace

void for_each_movement_between(Session& session, std::int64_t company_id, const Date& from,
                               const Date& to,
                               const std::function<void(const DatedMovement&)>& on_row) {
    session.for_each(
        "SELECT product_id, quantity_in, total_value, quantity_out, transaction_type FROM "
        "stock_ledger WHERE company_id = ? AND transaction_date >= ? AND transaction_date <= ? "
        "ORDER BY transaction_date ASC, id ASC",
        {company_id, from.to_qstring(), to.to_qstring()}, [&on_row](const DbRow& r) {
            on_row({r.int_at(0), movement_from(r, 1)});
            return true;
        });
}

std::int64_t count_movements_between(Session& session, std::int64_t company_id, const Date& from,
                                     const Date& to) {
    return value_as_int(session.scalar("SELECT count(*) FROM stock_ledger WHERE company_id = ? AND "
                                       "transaction_date >= ? AND transaction_date <= ?",
                                       {company_id, from.to_qstring(), to.to_qstring()}))
        .value_or(0);
}

void for_each_valuation_movement_through(
    Session& session, std::int64_t company_id, std::int64_t product_id, const Date& through,
    const std::function<void(const ValuationMovement&)>& on_row) {
    session.for_each(
        "SELECT quantity_in, total_value, quantity_out, transaction_type FROM stock_ledger WHERE "
        "product_id = ? AND +company_id = ? AND transaction_date <= ? ORDER BY transaction_date "
        "ASC, id ASC",
        {product_id, company_id, through.to_qstring()}, [&on_row](const DbRow& r) {
            on_row(movement_from(r, 0));
            return true;
        });
}

Decimal opening_stock_rows_value(Session& session, std::int64_t company_id,
                                 const std::optional<Date>& from, const Date& to) {
    // Through the transaction type's index: the opening rows are few, the
    // company's rows up to a date may be all of them.
    return decimal_from_e4(session.scalar(
        "SELECT " + exact_sum_sql("total_value") +
            " FROM stock_ledger WHERE transaction_type = 'Opening Stock' AND +company_id = ? AND "
            "+transaction_date >= ? AND +transaction_date <= ?",
        {company_id, from ? from->to_qstring() : QStringLiteral("0000-00-00"), to.to_qstring()}));
}

std::vector<StockThreshold> stock_thresholds(Session& session, std::int64_t company_id) {
    std::vector<StockThreshold> out;
    session.for_each(
        "SELECT p.id, p.reorder_level, p.min_stock, s.quantity, s.stale FROM products p LEFT JOIN "
        "stock_valuation_state s ON s.product_id = p.id WHERE p.company_id = ? AND p.is_deleted = "
        "0 "
        "AND p.is_service = 0 AND (p.reorder_level > 0 OR p.min_stock > 0) ORDER BY p.id",
        {company_id}, [&out](const DbRow& r) {
            StockThreshold t{r.int_at(0), decimal_from_db(r[1], 4), decimal_from_db(r[2], 4),
                             std::nullopt};
            if (!r.null_at(3) && r.int_at(4) == 0) t.kept_quantity = Decimal::parse(r.text_at(3));
            out.push_back(std::move(t));
            return true;
        });
    return out;
}

}  // namespace orv
