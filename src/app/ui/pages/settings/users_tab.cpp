#include "app/ui/pages/settings/users_tab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/auth_service.h"
#include "app/services/validation_error.h"
#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/user_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const QString MANAGE = QStringLiteral("users.manage");

const QString ID = QStringLiteral("id");
const QString USERNAME = QStringLiteral("Username");
const QString STATUS = QStringLiteral("Account Status");

}  // namespace

UsersTab::UsersTab(Session& session, const AccessControl& access, QWidget* parent)
    : QWidget(parent), session_(session), access_(access) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(12);
    if (!access_.can(MANAGE)) {
        notice =
            new QLabel(QStringLiteral("🔒 User & Access Control Management is restricted to Super "
                                      "Administrators."));
        notice->setObjectName(QStringLiteral("restrictedNotice"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        layout->addWidget(notice, 1);
        return;
    }
    auto* bar = new QHBoxLayout();
    auto* line = new QLabel(QStringLiteral(
        "Manage system users, login credentials, and assign granular RBAC profiles."));
    line->setObjectName(QStringLiteral("subtitleLabel"));
    bar->addWidget(line);
    bar->addStretch();
    toggle_button = new QPushButton(QStringLiteral("⚡ Toggle Active / Deactive"));
    connect(toggle_button, &QPushButton::clicked, this, &UsersTab::toggle_selected);
    bar->addWidget(toggle_button);
    delete_button = new QPushButton(QStringLiteral("🗑️ Delete User"));
    delete_button->setObjectName(QStringLiteral("dangerBtn"));
    connect(delete_button, &QPushButton::clicked, this, &UsersTab::delete_selected);
    bar->addWidget(delete_button);
    new_button = new QPushButton(QStringLiteral("+ New User"));
    new_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(new_button, &QPushButton::clicked, this, &UsersTab::open_new_user);
    bar->addWidget(new_button);
    layout->addLayout(bar);

    table = new DataTable({USERNAME, QStringLiteral("Full Name"), QStringLiteral("Email"),
                           QStringLiteral("Role / Profile"), QStringLiteral("Super Admin"), STATUS,
                           QStringLiteral("Last Active")});
    table->add_bulk_action(
        QStringLiteral("Toggle Status"), [this](const QList<Record>& r) { bulk_toggle(r); },
        QStringLiteral("⚡"), QStringLiteral("action_neutral"),
        [this] { return access_.can(MANAGE); });
    table->set_bulk_delete_permission([this] { return access_.can(MANAGE); });
    connect(table, &DataTable::bulk_delete_requested, this, &UsersTab::bulk_delete);
    connect(table, &DataTable::row_double_clicked, this, [this](qint64 id) { edit_user(id); });
    layout->addWidget(table, 1);
}

QString UsersTab::acting_user() const {
    const QString name = access_.user().username;
    return name.isEmpty() ? QStringLiteral("Admin") : name;
}

void UsersTab::refresh_data() {
    if (table == nullptr) return;
    AuthService auth(session_);
    QList<Record> rows;
    for (const auto& user : auth.list_users()) {
        const QStringList roles = auth.role_names(user.id);
        Record row;
        row[ID] = qint64(user.id);
        row[USERNAME] = user.username;
        row[QStringLiteral("Full Name")] = user.full_name;
        row[QStringLiteral("Email")] = user.email;
        row[QStringLiteral("Role / Profile")] =
            roles.isEmpty() ? QStringLiteral("No Role") : roles.join(QStringLiteral(", "));
        row[QStringLiteral("Super Admin")] =
            user.is_superuser ? QStringLiteral("Yes") : QStringLiteral("No");
        row[STATUS] = user.is_active ? QStringLiteral("Active") : QStringLiteral("Disabled");
        row[QStringLiteral("Last Active")] =
            user.last_login ? format_datetime(user.last_login) : QStringLiteral("Never");
        rows << row;
    }
    table->set_data(rows);
    stretch_columns(*table, {QStringLiteral("Full Name"), QStringLiteral("Email")});
}

void UsersTab::open_new_user() {
    if (!access_.require(this, MANAGE)) return;
    std::unique_ptr<UserDialog> dialog;
    if (!guard_action(this, &session_, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the user form: %1"), [&] {
                          dialog = std::make_unique<UserDialog>(session_, std::nullopt,
                                                                access_.user(), this);
                      })) {
        return;
    }
    if (dialog->exec() != QDialog::Accepted) return;
    refresh_data();
    show_toast(window(), QStringLiteral("User account created successfully!"),
               QStringLiteral("success"));
}

void UsersTab::edit_user(std::int64_t user_id) {
    if (!access_.require(this, MANAGE)) return;
    std::unique_ptr<UserDialog> dialog;
    QString username;
    if (!guard_action(this, &session_, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the user: %1"), [&] {
                          auto user = AuthService(session_).get_user(user_id);
                          if (!user) throw ValidationError("User not found.");
                          username = user->username;
                          dialog =
                              std::make_unique<UserDialog>(session_, *user, access_.user(), this);
                      })) {
        return;
    }
    if (dialog->exec() != QDialog::Accepted) return;
    refresh_data();
    show_toast(window(), QStringLiteral("User '%1' updated successfully!").arg(username),
               QStringLiteral("success"));
}

bool UsersTab::selected_user(std::int64_t& user_id, QString& username) {
    const auto record = table->get_selected_item();
    if (!record) {
        prompts().information(this, QStringLiteral("Selection Required"),
                              QStringLiteral("Please select a user from the table."));
        return false;
    }
    user_id = record->value(ID).toLongLong();
    username = record->value(USERNAME).toString();
    return true;
}

void UsersTab::toggle_selected() {
    if (!access_.require(this, MANAGE)) return;
    std::int64_t user_id = 0;
    QString username;
    if (!selected_user(user_id, username)) return;
    bool activated = false;
    const bool ok = guard_action(this, &session_, QStringLiteral("Error"),
                                 QStringLiteral("Failed to toggle user status: %1"), [&] {
                                     WriteUnit unit(session_);
                                     AuthService auth(session_);
                                     // The state as stored now, not as the row was drawn.
                                     const auto user = auth.get_user(user_id);
                                     if (!user) throw ValidationError("User not found.");
                                     activated = !user->is_active;
                                     auth.toggle_user_status(user_id, activated, acting_user());
                                     unit.commit();
                                 });
    if (!ok) return;
    refresh_data();
    show_toast(
        window(),
        QStringLiteral("User '%1' %2 successfully!")
            .arg(username, activated ? QStringLiteral("activated") : QStringLiteral("disabled")),
        QStringLiteral("info"));
}

void UsersTab::delete_selected() {
    if (!access_.require(this, MANAGE)) return;
    std::int64_t user_id = 0;
    QString username;
    if (!selected_user(user_id, username)) return;
    if (!prompts().question(this, QStringLiteral("Confirm Delete"),
                            QStringLiteral("Are you sure you want to delete user '%1'?\n\nThis "
                                           "will revoke their access completely.")
                                .arg(username))) {
        return;
    }
    const bool ok = guard_action(this, &session_, QStringLiteral("Error"),
                                 QStringLiteral("Failed to delete user: %1"), [&] {
                                     WriteUnit unit(session_);
                                     AuthService(session_).delete_user(user_id, acting_user());
                                     unit.commit();
                                 });
    if (!ok) return;
    refresh_data();
    show_toast(window(), QStringLiteral("User '%1' deleted successfully!").arg(username),
               QStringLiteral("success"));
}

void UsersTab::bulk_delete(const QList<Record>& records) {
    if (!access_.require(this, MANAGE)) return;
    const std::int64_t me = access_.user().id;
    std::vector<std::int64_t> ids;
    for (const auto& record : records) {
        const auto id = record.value(ID).toLongLong();
        if (id != me) ids.push_back(id);  // nobody deletes their own account from here
    }
    if (ids.empty()) {
        show_toast(window(), QStringLiteral("Your own account is not deleted from here."),
                   QStringLiteral("warning"));
        return;
    }
    const bool ok =
        run_with_error_toast(this, session_, QStringLiteral("Bulk user delete failed: "), [&] {
            WriteUnit unit(session_);
            AuthService auth(session_);
            for (const auto id : ids) {
                auth.delete_user(id, acting_user());
            }
            unit.commit();
        });
    refresh_data();
    if (!ok) return;
    show_toast(window(), QStringLiteral("Successfully deleted %1 user(s)!").arg(ids.size()),
               QStringLiteral("success"));
}

void UsersTab::bulk_toggle(const QList<Record>& records) {
    if (!access_.require(this, MANAGE)) return;
    const bool ok =
        run_with_error_toast(this, session_, QStringLiteral("Bulk status toggle failed: "), [&] {
            WriteUnit unit(session_);
            AuthService auth(session_);
            for (const auto& record : records) {
                // The state as stored now, not as the row was drawn.
                const auto user = auth.get_user(record.value(ID).toLongLong());
                if (user) auth.toggle_user_status(user->id, !user->is_active, acting_user());
            }
            unit.commit();
        });
    refresh_data();
    if (!ok) return;
    show_toast(window(),
               QStringLiteral("Successfully toggled status for %1 user(s)!").arg(records.size()),
               QStringLiteral("success"));
}

}  // namespace orv
