#pragma once

#include <QStringList>

#include "app/database/models/notification.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class NotificationRepository : public BaseRepository<Notification> {
public:
    using BaseRepository::BaseRepository;
    // The reference ids of the company's unread alerts of a category, unordered.
    std::vector<QString> unread_references(std::int64_t company_id, const QString& category) const;
    // The company's unread alerts of the given categories (all when empty), newest first.
    std::vector<Notification> get_unread(std::int64_t company_id,
                                         const QStringList& categories) const;
    // Marks the company's unread alerts of the given categories (all when empty) read.
    void mark_all_read(std::int64_t company_id, const QStringList& categories);
};

}  // namespace orv
