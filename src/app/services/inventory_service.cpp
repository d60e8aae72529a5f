#include "app/services/inventory_service.h"

#include <algorithm>

#include <deque>
#include <set>

#include <QStringList>

#include "app/database/models/company.h"
#include "app/database/models/taxation.h"
#include "app/database/queries/stock_queries.h"
#include "app/database/record_mapping.h"
#include "app/database/repositories/base_repository.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/services/audit_trail.h"
#include "app/services/financial_year_rules.h"
#include "app/services/identifier_checks.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// Valuations divide to 28 significant digits and carry 20 decimal places
// between rows: far finer than the ten-thousandths they report, and small
// enough that products of quantities and rates stay inside 128 bits.
constexpr int PRECISION = 28;
constexpr int CARRY_PLACES = 20;

// WeightedAverage::result().total_value without working out the rate.
Decimal value_of(const WeightedAverage& wa) {
    return stock_value_of(wa.quantity, wa.pool);
}

}  // namespace

ProductCategory InventoryService::create_category(std::int64_t company_id, const QString& name,
                                                  const std::optional<QString>& description) {
    ProductCategory c;
    c.company_id = company_id;
    c.name = name;
    c.description = description;
    c.is_active = true;
    WriteUnit unit(session_);
    insert_record(session_, c);
    unit.commit();
    return c;
}

Unit InventoryService::create_unit(std::int64_t company_id, const QString& name,
                                   const QString& symbol, bool allow_decimals) {
    Unit u;
    u.company_id = company_id;
    u.name = name;
    u.symbol = symbol;
    u.allow_decimals = allow_decimals;
    WriteUnit unit(session_);
    insert_record(session_, u);
    unit.commit();
    return u;
}

Warehouse InventoryService::create_warehouse(std::int64_t company_id, const QString& code,
                                             const QString& name,
                                             const std::optional<QString>& address,
                                             const std::optional<QString>& phone, bool is_default) {
    WriteUnit unit(session_);
    if (is_default) clear_default_warehouse(session_, company_id);
    Warehouse w;
    w.company_id = company_id;
    w.code = code;
    w.name = name;
    w.address = address;
    w.phone = phone;
    w.is_default = is_default;
    w.is_active = true;
    warehouses_.add(w);
    unit.commit();
    return w;
}

QString InventoryService::generate_sku(std::int64_t company_id) {
    return numbering_.get_next_number(company_id, QStringLiteral("Product"));
}

QString InventoryService::peek_sku(std::int64_t company_id) {
    return numbering_.peek_next_number(company_id, QStringLiteral("Product"));
}

template <class T>
void InventoryService::require_company_row(const char* what, std::int64_t company_id,
                                           std::int64_t id) {
    if (owning_company<T>(session_, id) != company_id) {
        throw ValidationError(QStringLiteral("%1 #%2 does not exist in this company.")
                                  .arg(QString::fromLatin1(what))
                                  .arg(id));
    }
}

Date InventoryService::opening_stock_date(const NewProduct& data) {
    const auto fy = FinancialYearRepository(session_).get_by_id(data.financial_year_id);
    if (data.opening_date) {
        if (*data.opening_date < fy->start_date || *data.opening_date > fy->end_date) {
            throw ValidationError(
                QStringLiteral("The opening stock date %1 is outside the financial year '%2' (%3 "
                               "to %4).")
                    .arg(format_date(*data.opening_date), fy->name, format_date(fy->start_date),
                         format_date(fy->end_date)));
        }
        return *data.opening_date;
    }
    // Today while the year runs; a year already over or not yet begun opens at its start.
    const Date today = Clock::current()->today();
    return today < fy->start_date || today > fy->end_date ? fy->start_date : today;
}

Product InventoryService::create_product(std::int64_t company_id, const NewProduct& data) {
    WriteUnit unit(session_);
    require_company_row<Unit>("Unit", company_id, data.unit_id);
    if (data.category_id)
        require_company_row<ProductCategory>("Category", company_id, *data.category_id);
    if (data.tax_rate_id) require_company_row<TaxRate>("Tax rate", company_id, *data.tax_rate_id);
    if (data.warehouse_id) require_warehouse(company_id, *data.warehouse_id);
    require_company_row<FinancialYear>("Financial year", company_id, data.financial_year_id);
    const Date opening_date = opening_stock_date(data);
    const auto hsn_code = require_valid(check_hsn_sac(data.hsn_code.value_or(QString())));
    // Stock below zero cannot be opened: it would be stored without its movement.
    if (data.opening_quantity.sign() < 0) {
        throw ValidationError(QStringLiteral("The opening stock cannot be negative."));
    }

    Product p;
    p.company_id = company_id;
    p.sku = (data.sku && !data.sku->trimmed().isEmpty()) ? data.sku->trimmed()
                                                         : generate_sku(company_id);
    p.name = data.name;
    p.unit_id = data.unit_id;
    p.category_id = data.category_id;
    p.tax_rate_id = data.tax_rate_id;
    p.barcode = (data.barcode && !data.barcode->isEmpty()) ? *data.barcode : p.sku;
    p.hsn_code = hsn_code;
    p.purchase_price = data.purchase_price.quantize(4);
    p.selling_price = data.selling_price.quantize(4);
    p.mrp = data.mrp.quantize(4);
    p.min_stock = data.min_stock.quantize(4);
    p.reorder_level = data.reorder_level.quantize(4);
    p.opening_quantity = data.opening_quantity.quantize(4);
    p.opening_rate = data.opening_rate.quantize(4);
    p.opening_value = (data.opening_quantity * data.opening_rate).quantize(4, Rounding::HALF_UP);
    p.is_service = data.is_service;
    p.is_active = true;
    products_.add(p);

    if (p.opening_quantity.sign() > 0 && !p.is_service) {
        std::optional<Warehouse> wh;
        if (data.warehouse_id) wh = warehouses_.get_by_id(*data.warehouse_id);
        if (!wh) wh = warehouses_.get_default_warehouse(company_id);
        if (wh) {
            record_stock_movement(company_id,
                                  {.financial_year_id = data.financial_year_id,
                                   .product_id = p.id,
                                   .warehouse_id = wh->id,
                                   .transaction_date = opening_date,
                                   .transaction_type = QStringLiteral("Opening Stock"),
                                   .voucher_type = QStringLiteral("Opening Stock"),
                                   .quantity_in = p.opening_quantity,
                                   .unit_rate = p.opening_rate,
                                   .voucher_id = p.id,
                                   .reference_number = QStringLiteral("OPENING"),
                                   .narration = QStringLiteral("Opening stock balance")});
        }
    }
    log_audit(session_,
              {.action = "Create",
               .module = "Inventory",
               .record_id = QString::number(p.id),
               .details = QStringLiteral("Created Product '%1' (SKU: %2)").arg(p.name, p.sku),
               .user = QStringLiteral("System")});
    unit.commit();
    return p;
}

void InventoryService::require_free_sku(std::int64_t company_id, const QString& sku,
                                        std::int64_t except_id) {
    const auto holder = find_sku_holder(session_, company_id, sku, except_id);
    if (!holder) return;
    // A deleted product keeps its SKU; say so, since the lists no longer show it.
    throw ValidationError(
        QStringLiteral("The SKU '%1' is already used by product '%2'%3.")
            .arg(sku, holder->name, holder->is_deleted ? QStringLiteral(" (deleted)") : QString()));
}

Product InventoryService::update_product(std::int64_t company_id, std::int64_t product_id,
                                         const ProductChanges& changes) {
    WriteUnit unit(session_);
    Product p = require_product(company_id, product_id);
    const QString sku = changes.sku.trimmed();
    const QString name = changes.name.trimmed();
    if (sku.isEmpty() || name.isEmpty() || changes.unit_id <= 0) {
        throw ValidationError(QStringLiteral("Please fill in SKU, Product Name, and Unit."));
    }
    require_company_row<Unit>("Unit", company_id, changes.unit_id);
    if (changes.category_id) {
        require_company_row<ProductCategory>("Category", company_id, *changes.category_id);
    }
    if (changes.tax_rate_id) {
        require_company_row<TaxRate>("Tax rate", company_id, *changes.tax_rate_id);
    }
    require_free_sku(company_id, sku, p.id);
    p.sku = sku;
    p.name = name;
    p.unit_id = changes.unit_id;
    p.category_id = changes.category_id;
    p.tax_rate_id = changes.tax_rate_id;
    p.hsn_code = require_valid(check_hsn_sac(changes.hsn_code.value_or(QString())));
    p.purchase_price = changes.purchase_price.quantize(4);
    p.selling_price = changes.selling_price.quantize(4);
    p.reorder_level = changes.reorder_level.quantize(4);
    products_.update(p);
    unit.commit();
    return p;
}

QString InventoryService::deletion_refusal(std::int64_t company_id, const Product& p) {
    QStringList reasons;
    const Decimal on_hand = ledger_.get_product_stock_quantity(company_id, p.id, std::nullopt);
    if (!on_hand.is_zero()) {
        const auto unit = BaseRepository<Unit>(session_).get_by_id(p.unit_id);
        const QString quantity = format_quantity(on_hand, 2, unit ? unit->symbol : QString());
        reasons << (on_hand.sign() > 0
                        ? QStringLiteral("it holds %1 in stock worth %2")
                              .arg(quantity, format_currency(calculate_valuation_weighted_average(
                                                                 company_id, p.id)
                                                                 .total_value))
                        : QStringLiteral("its stock stands at %1").arg(quantity));
    }
    if (const auto open = products_.count_open_documents(p.id); open > 0) {
        reasons << QStringLiteral("it is on %1 open document(s)").arg(open);
    }
    if (reasons.isEmpty()) return {};
    return QStringLiteral("Product '%1' cannot be deleted: %2.")
        .arg(p.name, reasons.join(QStringLiteral(" and ")));
}

void InventoryService::delete_product(std::int64_t company_id, std::int64_t product_id) {
    WriteUnit unit(session_);
    const auto p = products_.get_by_id(product_id);
    if (!p || p->company_id != company_id) return;
    // Deleting would drop its stock from the valuation and its lines from open documents.
    if (const QString refusal = deletion_refusal(company_id, *p); !refusal.isEmpty()) {
        throw ValidationError(refusal);
    }
    products_.soft_delete(product_id);
    unit.commit();
}

void InventoryService::set_product_active(std::int64_t company_id, std::int64_t product_id,
                                          bool active) {
    WriteUnit unit(session_);
    Product p = require_product(company_id, product_id);
    if (p.is_active == active) return;
    p.is_active = active;
    products_.update(p);
    log_audit(
        session_,
        {.action = "Update",
         .module = "Inventory",
         .record_id = QString::number(p.id),
         .details =
             QStringLiteral("%1 Product '%2'")
                 .arg(active ? QStringLiteral("Activated") : QStringLiteral("Deactivated"), p.name),
         .user = QStringLiteral("System")});
    unit.commit();
}

StockLedger InventoryService::record_stock_movement(std::int64_t company_id,
                                                    const StockMovement& m) {
    // Goods never move in a closed year, whichever document moves them.
    if (const auto fy = FinancialYearRepository(session_).get_by_id(m.financial_year_id)) {
        require_open_year(*fy, m.transaction_date);
    }
    StockLedger row;
    row.company_id = company_id;
    row.financial_year_id = m.financial_year_id;
    row.product_id = m.product_id;
    row.warehouse_id = m.warehouse_id;
    row.transaction_date = m.transaction_date;
    row.transaction_type = m.transaction_type;
    row.voucher_type = m.voucher_type;
    row.voucher_id = m.voucher_id;
    row.reference_number = m.reference_number;
    row.quantity_in = m.quantity_in.quantize(4);
    row.quantity_out = m.quantity_out.quantize(4);
    row.unit_rate = m.unit_rate.quantize(4);
    const Decimal moved = m.quantity_in.sign() > 0 ? m.quantity_in : m.quantity_out;
    row.total_value =
        (m.total_value ? *m.total_value : moved * m.unit_rate).quantize(4, Rounding::HALF_UP);
    row.narration = m.narration;
    row.created_by_user_id = m.user_id;

    // The product's valuation state (and that of the row's month) moves on with
    // the row: one step when the row comes after everything before it, a fresh
    // computation when it is back-dated or what is kept cannot be trusted.
    WriteUnit unit(session_);
    const auto kept = find_valuation_state(session_, row.product_id);
    const bool fresh = kept && !kept->stale;
    std::optional<LedgerPosition> months_end;
    if (fresh) months_end = latest_month_state_end(session_, row.product_id);
    const bool months_kept = months_end && months_end->transaction_date == kept->last_date &&
                             months_end->id == kept->last_id;
    insert_record(session_, row);
    const Date kept_date =
        fresh ? Date::parse_iso(kept->last_date).value_or(Date(9999, 12, 31)) : Date();
    WeightedAverage wa;
    KeptValuationState next;
    next.last_date = row.transaction_date.to_qstring();
    next.last_id = row.id;
    if (months_kept && kept_date <= row.transaction_date) {
        wa = {kept->quantity, kept->pool};
        wa.apply(row.quantity_in, row.total_value, row.quantity_out,
                 leaves_at_own_value(row.transaction_type));
        store_month_state(session_, company_id, row.product_id,
                          {next.last_date.left(7), wa.quantity, wa.pool, next.last_date, row.id});
    } else {
        LedgerPosition last;
        wa = replay_keeping_months(company_id, row.product_id, last);
        next.last_date = last.transaction_date;
        next.last_id = last.id;
    }
    next.quantity = wa.quantity;
    next.pool = wa.pool;
    store_valuation_state(session_, company_id, row.product_id, next, kept.has_value());
    unit.commit();
    return row;
}

Decimal InventoryService::get_product_stock(std::int64_t company_id, std::int64_t product_id,
                                            std::optional<std::int64_t> warehouse_id) {
    return ledger_.get_product_stock_quantity(company_id, product_id, warehouse_id);
}

bool leaves_at_own_value(const QString& transaction_type) {
    return transaction_type == QLatin1String("Purchase Return Out");
}

Decimal WeightedAverage::average() const {
    if (quantity.sign() <= 0) return Decimal();
    return pool.divide(quantity, PRECISION).quantize(CARRY_PLACES, Rounding::HALF_EVEN);
}

void WeightedAverage::apply(const Decimal& quantity_in, const Decimal& total_value,
                            const Decimal& quantity_out, bool out_at_own_value) {
    if (quantity_in.sign() > 0) {
        quantity += quantity_in;
        pool += total_value;
    }
    if (quantity_out.sign() > 0) {
        const Decimal avg = average();
        if (out_at_own_value) {
            // Goods returned take out the value they brought in, but never more
            // than the pool holds: what stays keeps a value of at least zero, and
            // a shortfall no more than an ordinary out movement would leave.
            const Decimal left = quantity - quantity_out;
            const Decimal floor = left.sign() < 0
                                      ? (left * avg).quantize(CARRY_PLACES, Rounding::HALF_EVEN)
                                      : Decimal();
            const Decimal after = std::max(pool - total_value, floor);
            if (after < pool) pool = after;
        } else if (quantity.sign() > 0) {
            pool = (pool - quantity_out * avg).quantize(CARRY_PLACES, Rounding::HALF_EVEN);
        }
        quantity -= quantity_out;
    }
}

StockValuation WeightedAverage::result() const {
    // Nothing on hand has no value: what the pool still holds then belongs to
    // goods sold beyond stock, not to an asset.
    if (quantity.quantize(4).sign() <= 0) {
        const Decimal zero = Decimal::parse("0.0000");
        return {zero, zero, zero};
    }
    const Decimal p = pool.sign() < 0 ? Decimal() : pool;
    const Decimal rate = p.divide(quantity, PRECISION);
    return {quantity.quantize(4), rate.quantize(4, Rounding::HALF_UP),
            stock_value_of(quantity, pool)};
}

WeightedAverage InventoryService::replay(std::int64_t company_id, std::int64_t product_id,
                                         const StockLedger* before) {
    WeightedAverage wa;
    std::optional<LedgerPosition> until;
    if (before != nullptr)
        until = LedgerPosition{before->transaction_date.to_qstring(), before->id};
    for_each_valuation_movement(session_, company_id, product_id, until,
                                [&wa](const ValuationMovement& m) {
                                    wa.apply(m.quantity_in, m.total_value, m.quantity_out,
                                             leaves_at_own_value(m.transaction_type));
                                });
    return wa;
}

WeightedAverage InventoryService::replay_keeping_months(std::int64_t company_id,
                                                        std::int64_t product_id,
                                                        LedgerPosition& last) {
    WeightedAverage wa;
    std::vector<MonthValuationState> months;
    for_each_valuation_movement(
        session_, company_id, product_id, std::nullopt, [&](const ValuationMovement& m) {
            wa.apply(m.quantity_in, m.total_value, m.quantity_out,
                     leaves_at_own_value(m.transaction_type));
            const QString month = m.transaction_date.left(7);
            if (months.empty() || months.back().month != month) months.push_back({month});
            months.back() = {month, wa.quantity, wa.pool, m.transaction_date, m.id};
            last = {m.transaction_date, m.id};
        });
    replace_month_states(session_, company_id, product_id, months);
    return wa;
}

std::map<std::int64_t, WeightedAverage> InventoryService::states_at(std::int64_t company_id,
                                                                    const Date& date) {
    const Date first(date.year(), date.month(), 1);
    const bool ends_month = date == first.add_months(1).add_days(-1);
    const QString months_through = (ends_month ? first : first.add_months(-1)).to_qstring().left(7);
    std::map<std::int64_t, WeightedAverage> out;
    // Products valued from a month state still take the movements of the
    // date's own month up to the date.
    std::map<std::int64_t, WeightedAverage*> carried;
    for (const auto& src : dated_valuation_sources(session_, company_id, date, months_through)) {
        WeightedAverage& wa = out[src.product_id];
        switch (src.from) {
            case DatedValuationSource::From::KEPT:
                wa = {src.quantity, src.pool};
                break;
            case DatedValuationSource::From::MONTH:
                wa = {src.quantity, src.pool};
                if (!ends_month) carried[src.product_id] = &wa;
                break;
            case DatedValuationSource::From::LEDGER:
                for_each_valuation_movement_through(
                    session_, company_id, src.product_id, date, [&wa](const ValuationMovement& m) {
                        wa.apply(m.quantity_in, m.total_value, m.quantity_out,
                                 leaves_at_own_value(m.transaction_type));
                    });
                break;
        }
    }
    if (!carried.empty()) {
        for_each_movement_between(
            session_, company_id, first, date, [&carried](const DatedMovement& d) {
                const auto it = carried.find(d.product_id);
                if (it == carried.end()) return;
                it->second->apply(d.movement.quantity_in, d.movement.total_value,
                                  d.movement.quantity_out,
                                  leaves_at_own_value(d.movement.transaction_type));
            });
    }
    return out;
}

Decimal InventoryService::stock_value_at(std::int64_t company_id, const Date& date) {
    // The kept per-month totals give the value at the end of a month: the
    // date's own when nothing moved after the date in its month (a month's
    // end, or today), else the month before, carried forward through the
    // month's movements up to the date. The products the totals cannot speak
    // for are taken out and valued from their movements.
    const Date first(date.year(), date.month(), 1);
    const Date last = first.add_months(1).add_days(-1);
    const bool at_month_end =
        date == last || count_movements_between(session_, company_id, date.add_days(1), last) == 0;
    const QString month_before = first.add_months(-1).to_qstring().left(7);
    const QString through = at_month_end ? first.to_qstring().left(7) : month_before;
    Decimal total =
        Decimal::parse("0.0000") + kept_stock_value_through(session_, company_id, through);
    std::set<std::int64_t> excepted;
    for (const auto& e : stock_value_exceptions(session_, company_id)) {
        excepted.insert(e.product_id);
        if (const auto month = month_state_through(session_, e.product_id, through)) {
            total -= month->value;
        }
        if (e.is_service) continue;
        WeightedAverage wa;
        for_each_valuation_movement_through(
            session_, company_id, e.product_id, date, [&wa](const ValuationMovement& m) {
                wa.apply(m.quantity_in, m.total_value, m.quantity_out,
                         leaves_at_own_value(m.transaction_type));
            });
        total += value_of(wa);
    }
    if (at_month_end) return total;
    std::map<std::int64_t, WeightedAverage> carried;
    for_each_movement_between(session_, company_id, first, date, [&](const DatedMovement& d) {
        if (excepted.count(d.product_id)) return;
        auto it = carried.find(d.product_id);
        if (it == carried.end()) {
            WeightedAverage start;
            if (const auto month = month_state_through(session_, d.product_id, month_before)) {
                start = {month->quantity, month->pool};
                total -= month->value;
            }
            it = carried.emplace(d.product_id, start).first;
        }
        it->second.apply(d.movement.quantity_in, d.movement.total_value, d.movement.quantity_out,
                         leaves_at_own_value(d.movement.transaction_type));
    });
    for (const auto& [id, wa] : carried) total += value_of(wa);
    return total;
}

WeightedAverage InventoryService::full_weighted_average(std::int64_t company_id,
                                                        std::int64_t product_id) {
    return replay(company_id, product_id, nullptr);
}

Decimal InventoryService::average_cost_before(std::int64_t company_id, const StockLedger& row) {
    return replay(company_id, row.product_id, &row).average();
}

std::map<std::int64_t, WeightedAverage> InventoryService::kept_states(std::int64_t company_id) {
    std::map<std::int64_t, WeightedAverage> out;
    for (const auto& s : fresh_valuation_states(session_, company_id)) {
        out[s.product_id] = {s.kept.quantity, s.kept.pool};
    }
    return out;
}

std::map<std::int64_t, Decimal> InventoryService::quantities_on_hand(std::int64_t company_id) {
    auto kept = kept_states(company_id);
    std::map<std::int64_t, Decimal> out;
    for (const auto& [id, wa] : kept) out[id] = wa.quantity.quantize(4);
    // Products without a fresh state (or without movements) are read from the ledger.
    for (const auto id : live_product_ids(session_, company_id)) {
        if (!kept.count(id)) out[id] = ledger_.get_product_stock_quantity(company_id, id);
    }
    return out;
}

Decimal InventoryService::total_stock_value(std::int64_t company_id) {
    Decimal total = Decimal::parse("0.0000");
    for (const auto& g : goods_valuation_states(session_, company_id)) {
        total += g.kept ? WeightedAverage{g.kept->quantity, g.kept->pool}.result().total_value
                        : full_weighted_average(company_id, g.product_id).result().total_value;
    }
    return total;
}

std::vector<std::pair<std::int64_t, Decimal>> InventoryService::oversold_quantities(
    std::int64_t company_id) {
    std::vector<std::pair<std::int64_t, Decimal>> out;
    for (const auto& k : ledger_.get_kept_quantities(company_id)) {
        const Decimal qty = k.quantity
                                ? k.quantity->quantize(4)
                                : ledger_.get_product_stock_quantity(company_id, k.product_id);
        if (qty.sign() < 0) out.emplace_back(k.product_id, qty);
    }
    return out;
}

std::int64_t InventoryService::count_oversold_products(std::int64_t company_id) {
    return std::int64_t(oversold_quantities(company_id).size());
}

std::vector<OversoldProduct> InventoryService::get_oversold_products(std::int64_t company_id) {
    std::vector<OversoldProduct> out;
    std::map<std::int64_t, QString> warehouse_names, unit_symbols;
    for (const auto& [product_id, qty] : oversold_quantities(company_id)) {
        const auto product = products_.get_by_id(product_id);
        if (!product) continue;
        if (warehouse_names.empty()) {
            for (const auto& w : warehouses_.get_all(company_id, 0, -1))
                warehouse_names[w.id] = w.name;
            for (const auto& u : list_units(company_id)) unit_symbols[u.id] = u.symbol;
        }
        OversoldProduct o;
        o.product_id = product_id;
        o.sku = product->sku;
        o.name = product->name;
        const auto unit = unit_symbols.find(product->unit_id);
        if (unit != unit_symbols.end()) o.unit = unit->second;
        o.quantity_short = -qty;
        for (const auto& [warehouse_id, wqty] :
             ledger_.get_product_warehouse_quantities(company_id, product_id)) {
            if (wqty.sign() >= 0) continue;
            const auto name = warehouse_names.find(warehouse_id);
            o.warehouses.emplace_back(name != warehouse_names.end()
                                          ? name->second
                                          : QStringLiteral("#%1").arg(warehouse_id),
                                      -wqty);
        }
        o.last_movement = ledger_.get_last_movement(company_id, product_id);
        out.push_back(std::move(o));
    }
    return out;
}

std::vector<InventoryService::LowLevel> InventoryService::low_stock_levels(
    std::int64_t company_id) {
    // One narrow pass over the products that have a threshold, with their kept
    // quantity; a stale or missing state is read from the ledger.
    std::vector<LowLevel> out;
    for (const auto& t : stock_thresholds(session_, company_id)) {
        const Decimal threshold = t.reorder_level.sign() > 0 ? t.reorder_level : t.min_stock;
        const Decimal qty = t.kept_quantity
                                ? t.kept_quantity->quantize(4)
                                : ledger_.get_product_stock_quantity(company_id, t.product_id);
        if (threshold.sign() > 0 && qty <= threshold) out.push_back({t.product_id, qty, threshold});
    }
    return out;
}

std::int64_t InventoryService::count_low_stock_products(std::int64_t company_id) {
    return std::int64_t(low_stock_levels(company_id).size());
}

StockValuation InventoryService::calculate_valuation_weighted_average(std::int64_t company_id,
                                                                      std::int64_t product_id) {
    if (const auto kept = fresh_valuation_state(session_, company_id, product_id))
        return WeightedAverage{kept->quantity, kept->pool}.result();
    return full_weighted_average(company_id, product_id).result();
}

StockValuation InventoryService::calculate_valuation_fifo(std::int64_t company_id,
                                                          std::int64_t product_id) {
    std::deque<std::pair<Decimal, Decimal>> batches;  // remaining quantity, rate
    for (const auto& row : ledger_.get_stock_ledger_entries(company_id, product_id)) {
        if (row.quantity_in.sign() > 0) batches.emplace_back(row.quantity_in, row.unit_rate);
        if (row.quantity_out.sign() > 0) {
            Decimal remaining = row.quantity_out;
            while (remaining.sign() > 0 && !batches.empty()) {
                auto& [qty, rate] = batches.front();
                if (qty >= remaining) {
                    qty -= remaining;
                    remaining = Decimal();
                    if (qty.is_zero()) batches.pop_front();
                } else {
                    remaining -= qty;
                    batches.pop_front();
                }
            }
            // Whatever exceeds the batches is dropped: no negative stock is carried.
        }
    }
    Decimal quantity;
    Decimal value;
    for (const auto& [qty, rate] : batches) {
        quantity += qty;
        value += qty * rate;
    }
    const Decimal rate = quantity.sign() > 0 ? value.divide(quantity, PRECISION) : Decimal();
    return {quantity.quantize(4), rate.quantize(4, Rounding::HALF_UP),
            value.quantize(4, Rounding::HALF_UP)};
}

std::vector<LowStockItem> InventoryService::get_low_stock_products(std::int64_t company_id) {
    return get_low_stock_products(company_id, [](std::int64_t) { return true; });
}

std::vector<LowStockItem> InventoryService::get_low_stock_products(
    std::int64_t company_id, const std::function<bool(std::int64_t)>& wanted) {
    // Whole records only for the products that are low (and wanted).
    const auto levels = low_stock_levels(company_id);
    std::map<std::int64_t, const LowLevel*> by_id;
    std::vector<std::int64_t> ids;
    ids.reserve(levels.size());
    for (const auto& low : levels) {
        if (!wanted(low.product_id)) continue;
        by_id[low.product_id] = &low;
        ids.push_back(low.product_id);
    }
    std::vector<LowStockItem> out;
    out.reserve(levels.size());
    for (auto& p : products_by_ids(session_, ids)) {
        const LowLevel& low = *by_id.at(p.id);
        out.push_back({p, low.quantity, p.reorder_level, p.min_stock,
                       (low.threshold - low.quantity).quantize(4)});
    }
    return out;
}

std::vector<ProductCategory> InventoryService::list_categories(std::int64_t company_id) {
    return company_categories(session_, company_id);
}

std::vector<Unit> InventoryService::list_units(std::int64_t company_id) {
    return company_units(session_, company_id);
}

std::vector<LedgerLine> InventoryService::latest_ledger_entries(std::int64_t company_id,
                                                                std::int64_t limit) {
    return latest_ledger_lines(session_, company_id, limit);
}

std::optional<Product> InventoryService::resolve_barcode(std::int64_t company_id,
                                                         const QString& code) {
    const QString c = code.trimmed();
    if (c.isEmpty()) return std::nullopt;
    if (auto p = products_.get_by_barcode(company_id, c)) return p;
    return products_.get_by_sku(company_id, c);
}

Product InventoryService::require_product(std::int64_t company_id, std::int64_t product_id) {
    auto p = products_.get_by_id(product_id);
    if (!p || p->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Product #%1 not found in this company.").arg(product_id));
    }
    return *p;
}

Warehouse InventoryService::require_warehouse(std::int64_t company_id, std::int64_t warehouse_id) {
    auto w = warehouses_.get_by_id(warehouse_id);
    if (!w || w->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Warehouse #%1 not found in this company.").arg(warehouse_id));
    }
    return *w;
}

std::optional<Product> InventoryService::find_product(std::int64_t company_id,
                                                      std::int64_t product_id) {
    auto p = products_.get_by_id(product_id);
    if (!p || p->company_id != company_id) return std::nullopt;
    return p;
}

std::vector<Product> InventoryService::list_products(std::int64_t company_id) {
    return products_.get_all(company_id, 0, -1, QStringLiteral("name"));
}

std::vector<Warehouse> InventoryService::list_warehouses(std::int64_t company_id) {
    return warehouses_.get_all(company_id, 0, -1, QStringLiteral("name"));
}

std::optional<Warehouse> InventoryService::get_default_warehouse(std::int64_t company_id) {
    return warehouses_.get_default_warehouse(company_id);
}

}  // namespace orv
