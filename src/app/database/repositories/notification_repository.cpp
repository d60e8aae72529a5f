#include "app/database/repositories/notification_repository.h"

namespace orv {
namespace {

// " AND category IN (?, ?)" for a non-empty list, and its values.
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

std::vector<QString> NotificationRepository::unread_references(std::int64_t company_id,
                                                               const QString& category) const {
    std::vector<QString> out;
    session_.for_each(
        "SELECT reference_id FROM notifications WHERE company_id = ? AND category = ? AND "
        "is_read = 0",
        {company_id, category}, [&out](const DbRow& r) {
            out.push_back(r.text_at(0));
            return true;
        });
    return out;
}

std::vector<Notification> NotificationRepository::get_unread(std::int64_t company_id,
                                                             const QStringList& categories) const {
    DbParams params{company_id};
    const std::string filter = category_filter(categories, params);
    return find_where(
        "WHERE company_id = ? AND is_read = 0" + filter + " ORDER BY created_at DESC, id DESC",
        params);
}

void NotificationRepository::mark_all_read(std::int64_t company_id, const QStringList& categories) {
    DbParams params{company_id};
    const std::string filter = category_filter(categories, params);
    session_.execute(
        "UPDATE notifications SET is_read = 1 WHERE company_id = ? AND is_read = 0" + filter,
        params);
}

}  // namespace orv
