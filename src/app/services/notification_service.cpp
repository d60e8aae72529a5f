#include "app/services/notification_service.h"

#include <algorithm>

#include "app/database/queries/catalogue_queries.h"
#include "app/database/queries/notification_queries.h"
#include "app/utils/clock.h"

namespace orv {

QString NotificationService::grouped_amount(const Decimal& amount) {
    const QString text = amount.quantize(2, Rounding::HALF_EVEN).to_qstring();
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? digits : digits.left(point);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole +
           (point < 0 ? QString() : digits.mid(point));
}

std::vector<QString> NotificationService::unread_references(std::int64_t company_id,
                                                            const QString& category) {
    auto out = notifications_.unread_references(company_id, category);
    std::sort(out.begin(), out.end());
    return out;
}

void NotificationService::add(std::int64_t company_id, const QString& title, const QString& message,
                              const QString& severity, const QString& category,
                              const QString& module, const QString& reference_id) {
    Notification n;
    n.company_id = company_id;
    n.title = title;
    n.message = message;
    n.severity = severity;
    n.category = category;
    n.reference_module = module;
    n.reference_id = reference_id;
    WriteUnit unit(session_);
    notifications_.add(n);
    unit.commit();
}

std::vector<std::pair<std::int64_t, Decimal>> NotificationService::oversold_products(
    std::int64_t company_id) {
    // The alert names a few of them and counts the rest: their quantities from
    // the kept states (a stale or missing one from the product's own rows),
    // without each one's warehouses and movements that the full list reads.
    std::vector<std::pair<std::int64_t, Decimal>> out;
    auto& ledger = inventory_.ledger();
    for (const auto& k : ledger.get_kept_quantities(company_id)) {
        const Decimal qty = k.quantity
                                ? k.quantity->quantize(4)
                                : ledger.get_product_stock_quantity(company_id, k.product_id);
        if (qty.sign() < 0) out.emplace_back(k.product_id, qty);
    }
    return out;
}

void NotificationService::generate_system_alerts(std::int64_t company_id) {
    WriteUnit unit(session_);  // the alerts of one pass are written together
    const auto has = [](const std::vector<QString>& sorted, const QString& id) {
        return std::binary_search(sorted.begin(), sorted.end(), id);
    };

    // Each kind is read narrowly first (ids, kept quantities), so that a scan
    // that finds every alert already unread reads no document or product in full.
    const QString low_stock = QStringLiteral("LowStock");
    const auto unread_products = unread_references(company_id, low_stock);
    const auto units = unit_symbols(session_, company_id);
    const auto new_low = inventory_.get_low_stock_products(
        company_id, [&](std::int64_t id) { return !has(unread_products, QString::number(id)); });
    for (const auto& item : new_low) {
        const QString id = QString::number(item.product.id);
        const auto unit = units.find(item.product.unit_id);
        // A product without a reorder level is low by its minimum stock: name the
        // level that applies rather than a reorder level of zero.
        const Decimal& level = item.reorder_level.sign() > 0 ? item.reorder_level : item.min_stock;
        add(company_id, QStringLiteral("Low Stock Alert: ") + item.product.name,
            QStringLiteral("Current stock (%1 %2) is below reorder level (%3). Shortage: %4.")
                .arg(item.current_stock.to_qstring(),
                     unit == units.end() ? QString() : unit->second, level.to_qstring(),
                     item.shortage.to_qstring()),
            QStringLiteral("Warning"), low_stock, QStringLiteral("Inventory"), id);
    }

    // Products sold beyond their stock: one alert that carries their count (the
    // stock valuation report lists them), again whenever the count changes.
    const QString oversold_category = QStringLiteral("OversoldStock");
    const auto oversold = oversold_products(company_id);
    const QString oversold_count = QString::number(oversold.size());
    if (!oversold.empty() &&
        !has(unread_references(company_id, oversold_category), oversold_count)) {
        QStringList names;
        for (const auto& [product_id, quantity] : oversold) {
            if (names.size() == 3) {
                names << QStringLiteral("…");
                break;
            }
            const auto product = inventory_.products().get_by_id(product_id);
            names << QStringLiteral("%1 (short %2)")
                         .arg(product ? product->name : QString(), (-quantity).to_qstring());
        }
        add(company_id,
            QStringLiteral("Sold Beyond Stock: %1 %2")
                .arg(oversold.size())
                .arg(oversold.size() == 1 ? QStringLiteral("product") : QStringLiteral("products")),
            QStringLiteral("Stock is below zero and valued at 0 for: %1. See the stock valuation "
                           "report.")
                .arg(names.join(QStringLiteral(", "))),
            QStringLiteral("Warning"), oversold_category, QStringLiteral("Inventory"),
            oversold_count);
    }

    const QString overdue = QStringLiteral("OverdueInvoice");
    const auto unread_invoices = unread_references(company_id, overdue);
    const Date today = Clock::current()->today();
    std::vector<std::int64_t> new_overdue;
    for (const auto id : overdue_sales_invoice_ids(session_, company_id, today)) {
        if (!has(unread_invoices, QString::number(id))) new_overdue.push_back(id);
    }
    for (const auto& f : overdue_sales_invoices(session_, company_id, today, new_overdue)) {
        const QString id = QString::number(f.id);
        // An invoice whose customer row is gone still gets its alert.
        const QString customer =
            f.customer_name.isEmpty() ? QStringLiteral("Walk-in Customer") : f.customer_name;
        add(company_id, QStringLiteral("Overdue Invoice: ") + f.invoice_number,
            QStringLiteral("Invoice %1 for %2 is %3 days overdue. Balance due: ₹%4.")
                .arg(f.invoice_number, customer)
                .arg(f.due_date.value_or(today).days_until(today))
                .arg(grouped_amount(f.balance_due)),
            QStringLiteral("Critical"), overdue, QStringLiteral("Sales"), id);
    }
    session_.flush();
    unit.commit();
}

std::vector<Notification> NotificationService::get_unread_notifications(
    std::int64_t company_id, const QStringList& categories) {
    return notifications_.get_unread(company_id, categories);
}

void NotificationService::mark_all_as_read(std::int64_t company_id, const QStringList& categories) {
    WriteUnit unit(session_);
    notifications_.mark_all_read(company_id, categories);
    session_.flush();
    unit.commit();
}

}  // namespace orv
