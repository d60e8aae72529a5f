#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/database/models/notification.h"
#include "app/database/repositories/notification_repository.h"
#include "app/database/session.h"
#include "app/services/inventory_service.h"

namespace orv {

// In-app alerts of a company: a scan stores one for each product below its
// reorder level and each overdue sales invoice that has no unread alert yet,
// and one with the number of products sold beyond stock.
// Nothing here commits.
class NotificationService {
public:
    explicit NotificationService(Session& session)
        : session_(session), notifications_(session), inventory_(session) {}

    void generate_system_alerts(std::int64_t company_id);
    // Unread alerts, newest first (of the given categories only, when any are given).
    std::vector<Notification> get_unread_notifications(std::int64_t company_id,
                                                       const QStringList& categories = {});
    // Marks every unread alert of the company (of the given categories) read in one update.
    void mark_all_as_read(std::int64_t company_id, const QStringList& categories = {});

    // "1,234,567.50": two decimals (half to even) with commas between groups of three.
    static QString grouped_amount(const Decimal& amount);

private:
    // The goods below zero, by id, with their (negative) quantity.
    std::vector<std::pair<std::int64_t, Decimal>> oversold_products(std::int64_t company_id);
    // Reference ids of the company's unread alerts of one category.
    std::vector<QString> unread_references(std::int64_t company_id, const QString& category);
    void add(std::int64_t company_id, const QString& title, const QString& message,
             const QString& severity, const QString& category, const QString& module,
             const QString& reference_id);

    Session& session_;
    NotificationRepository notifications_;
    InventoryService inventory_;
};

}  // namespace orv
