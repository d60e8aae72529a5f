#include "app/services/notification_service.h"

#include <algorithm>
#include <map>

#include "app/database/column_types.h"
#include "app/database/record_mapping.h"
#include "app/utils/clock.h"

namespace orv {
namespace {

// "category IN (?, ?)" for a non-empty list, and its values.
std::string category_filter(const QStringList& categories, DbParams& params) {
    if (categories.isEmpty()) return {};
    std::string marks;
    for (const auto& c : categories) {
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(c);
    }
    return " AND category IN (" + marks + ")";
}

}  // namespace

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
    std::vector<QString> out;
    session_.for_each(
        "SELECT reference_id FROM notifications WHERE company_id = ? AND category = ? AND "
        "is_read = 0",
        {company_id, category}, [&out](const DbRow& r) {
            out.push_back(r.text_at(0));
            return true;
        });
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
    insert_record(session_, n);
    unit.commit();
}

void NotificationService::generate_system_alerts(std::int64_t company_id) {
    WriteUnit unit(session_);  // the alerts of one pass are written together
    const auto has = [](const std::vector<QString>& sorted, const QString& id) {
        return std::binary_search(sorted.begin(), sorted.end(), id);
    };

    const QString low_stock = QStringLiteral("LowStock");
    const auto unread_products = unread_references(company_id, low_stock);
    std::map<std::int64_t, QString> units;
    session_.for_each("SELECT id, symbol FROM units WHERE company_id = ?", {company_id},
                      [&units](const DbRow& r) {
                          units[r.int_at(0)] = r.text_at(1);
                          return true;
                      });
    for (const auto& item : inventory_.get_low_stock_products(company_id)) {
        const QString id = QString::number(item.product.id);
        if (has(unread_products, id)) continue;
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
    const auto oversold = inventory_.get_oversold_products(company_id);
    const QString oversold_count = QString::number(oversold.size());
    if (!oversold.empty() &&
        !has(unread_references(company_id, oversold_category), oversold_count)) {
        QStringList names;
        for (const auto& p : oversold) {
            if (names.size() == 3) {
                names << QStringLiteral("…");
                break;
            }
            names << QStringLiteral("%1 (short %2)").arg(p.name, p.quantity_short.to_qstring());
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
    struct Finding {
        std::int64_t id;
        QString number, customer;
        Date due;
        Decimal balance;
    };
    std::vector<Finding> findings;
    session_.for_each(
        "SELECT i.id, i.invoice_number, c.name, i.due_date, i.balance_due FROM sales_invoices i "
        "LEFT JOIN customers c ON c.id = i.customer_id WHERE i.company_id = ? AND i.is_deleted = 0 "
        "AND i.balance_due > 0 AND i.due_date < ? ORDER BY i.id",
        {company_id, today.to_qstring()}, [&](const DbRow& r) {
            findings.push_back({r.int_at(0), r.text_at(1), r.text_at(2),
                                Date::parse_iso(r.text_at(3)).value_or(today),
                                decimal_from_db(r[4], 4)});
            return true;
        });
    for (const auto& f : findings) {
        const QString id = QString::number(f.id);
        if (has(unread_invoices, id)) continue;
        // An invoice whose customer row is gone still gets its alert.
        const QString customer =
            f.customer.isEmpty() ? QStringLiteral("Walk-in Customer") : f.customer;
        add(company_id, QStringLiteral("Overdue Invoice: ") + f.number,
            QStringLiteral("Invoice %1 for %2 is %3 days overdue. Balance due: ₹%4.")
                .arg(f.number, customer)
                .arg(f.due.days_until(today))
                .arg(grouped_amount(f.balance)),
            QStringLiteral("Critical"), overdue, QStringLiteral("Sales"), id);
    }
    session_.flush();
    unit.commit();
}

std::vector<Notification> NotificationService::get_unread_notifications(
    std::int64_t company_id, const QStringList& categories) {
    DbParams params{company_id};
    const std::string filter = category_filter(categories, params);
    return select_records<Notification>(
        session_,
        "WHERE company_id = ? AND is_read = 0" + filter + " ORDER BY created_at DESC, id DESC",
        params);
}

void NotificationService::mark_all_as_read(std::int64_t company_id, const QStringList& categories) {
    DbParams params{company_id};
    const std::string filter = category_filter(categories, params);
    WriteUnit unit(session_);
    session_.execute(
        "UPDATE notifications SET is_read = 1 WHERE company_id = ? AND is_read = 0" + filter,
        params);
    session_.flush();
    unit.commit();
}

}  // namespace orv
