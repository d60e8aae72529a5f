#pragma once

#include <cstdint>

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QWidget>

#include "app/ui/widgets/data_table.h"

namespace orv {

class AccessControl;
class Session;

// The "Users & Roles (RBAC)" tab: the user accounts for those who may manage
// users (users.manage), else a notice. Which of the two is decided once.
class UsersTab : public QWidget {
    Q_OBJECT
public:
    UsersTab(Session& session, const AccessControl& access, QWidget* parent = nullptr);

    bool manages_users() const { return table != nullptr; }

    void refresh_data();
    void open_new_user();
    void edit_user(std::int64_t user_id);
    // On the selected row: flips its status / deletes it after a question.
    void toggle_selected();
    void delete_selected();
    // Every selected user but the logged-in one, in one unit.
    void bulk_delete(const QList<Record>& records);
    // Every selected user, the logged-in one too, in one unit.
    void bulk_toggle(const QList<Record>& records);

    // Null when the notice is shown instead.
    DataTable* table = nullptr;
    QPushButton* toggle_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* new_button = nullptr;
    QLabel* notice = nullptr;

private:
    QString acting_user() const;
    bool selected_user(std::int64_t& user_id, QString& username);

    Session& session_;
    const AccessControl& access_;
};

}  // namespace orv
